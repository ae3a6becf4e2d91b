/*
 * Builds a shareable card for either an anniversary or a mini-game score, renders it to a picture,
 * and sends it to the social space screen or to the messaging app's share SDK. loadView builds the
 * two card variants and the two share buttons. launchWithObject then sets shareType_ and the share
 * texts, and attaches only the matching card to sharedContentView_. Both tap handlers read that
 * state and do nothing while shareType_ is still 0. The messaging app id and the game page host
 * are process-wide settings held in file-level globals.
 */
#include "app/anniversary/screens/THAnniversaryShareViewController.h"

#include <fmt/format.h>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/screens/THAnniversaryKestrelSharedViewController.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Immortal.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "share/PYApi.h"
#include "share/PYImageObject.h"
#include "share/PYMediaMessage.h"
#include "share/PYWebpageObject.h"
#include "share/SendMessageToPYReq.h"

namespace {

using platform::Value;

// Process-wide settings, shared by every instance. They start at the defaults, are overwritten by
// the setters below, and are restored by resetSettingsForTesting.
platform::Immortal<std::string> gShareParleyAppId{THAppDelegate::kShareAppId};
platform::Immortal<std::string> gShareGameHost{THAnniversaryShareViewController::kDefaultGameShareHost};

// Makes a card label with a clear background so the theme image behind it shows through. The font
// is bold or regular system font at the given point size.
std::shared_ptr<platform::Label> shareCardLabel(const platform::Rect& frame, double size, bool bold,
                                                platform::Color color) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(bold ? platform::Font::boldSystemFont(size) : platform::Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(platform::Color::clear());
  return label;
}

// Makes a flat share button: white title on a solid background colour, set for the normal state
// only.
std::shared_ptr<platform::Button> shareButton(const platform::Rect& frame, const std::string& title,
                                              platform::Color color) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlState::Normal);
  b->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  b->setBackgroundColor(color);
  return b;
}

}  // namespace

void THAnniversaryShareViewController::setParleyAppId(const std::string& appId) { *gShareParleyAppId = appId; }
std::string THAnniversaryShareViewController::parleyAppId() { return *gShareParleyAppId; }
void THAnniversaryShareViewController::setGameShareHost(const std::string& host) { *gShareGameHost = host; }
std::string THAnniversaryShareViewController::gameShareHost() { return *gShareGameHost; }
void THAnniversaryShareViewController::resetSettingsForTesting() {
  *gShareParleyAppId = THAppDelegate::kShareAppId;
  *gShareGameHost = kDefaultGameShareHost;
}

THAnniversaryShareViewController::THAnniversaryShareViewController()
    : platform::ViewController("THAnniversaryShareViewController") {}

// Builds both card variants but attaches neither one; launchWithObject adds the one it needs.
// Closures capture a weak pointer so the bar and buttons do not keep the controller alive.
// shared_from_this requires the controller to be owned by a shared_ptr.
void THAnniversaryShareViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THAnniversaryTextRuns::rgb(253, 243, 245));
  std::weak_ptr<THAnniversaryShareViewController> weak =
      std::static_pointer_cast<THAnniversaryShareViewController>(shared_from_this());
  auto bar = THAnniversaryBar::addTo(root, "分享纪念日", [weak] { if (auto s = weak.lock()) s->handleReturn(); });
  // Kept so each card type can retitle the bar; its text also becomes the "title" argument of the
  // space share.
  navBarTitle_ = bar.title;
  // The 300×300 view that cardPicture renders. Clipping keeps anything outside the card out of the
  // picture.
  sharedContentView_ = std::make_shared<platform::View>(platform::Rect{10, 60, 300, 300});
  sharedContentView_->setBackgroundColor(platform::Color::whiteColor());
  sharedContentView_->setClipsToBounds(true);
  root->addSubview(sharedContentView_);

  anniversarySharedView_ = std::make_shared<platform::View>(sharedContentView_->bounds());
  anniversaryThemeImageView_ = std::make_shared<platform::ImageView>(sharedContentView_->bounds());
  anniversaryThemeImageView_->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 236, 241));
  anniversaryTitleLabel_ = shareCardLabel({20, 15, 260, 24}, 15, false, THAnniversaryTextRuns::rgb(143, 143, 143));
  anniversaryNameLabel_ = shareCardLabel({20, 90, 260, 34}, 26, true, THAnniversaryTextRuns::rgb(254, 108, 140));
  anniversaryDateLabel_ = shareCardLabel({20, 130, 260, 20}, 14, false, THAnniversaryTextRuns::rgb(143, 143, 143));
  anniversaryDescriptionLabel_ = shareCardLabel({20, 190, 260, 60}, 18, true, THAnniversaryTextRuns::rgb(47, 145, 213));
  // Zero lines lets the description wrap to as many lines as fit the 60-point-high frame.
  anniversaryDescriptionLabel_->setNumberOfLines(0);
  // Order matters: the theme image is added first so the labels draw above it.
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           anniversaryThemeImageView_, anniversaryTitleLabel_, anniversaryNameLabel_, anniversaryDateLabel_,
           anniversaryDescriptionLabel_}) {
    anniversarySharedView_->addSubview(v);
  }
  moatkeepShareView_ = std::make_shared<platform::View>(sharedContentView_->bounds());
  moatkeepThemeImageView_ = std::make_shared<platform::ImageView>(sharedContentView_->bounds());
  moatkeepThemeImageView_->setBackgroundColor(THAnniversaryTextRuns::rgb(226, 240, 250));
  auto scoreTitle = shareCardLabel({20, 80, 260, 30}, 18, true, THAnniversaryTextRuns::rgb(143, 143, 143));
  scoreTitle->setText("本局得分");
  scoreTitle->setTextAlignment(platform::TextAlignment::Center);
  moatkeepScore_ = shareCardLabel({20, 120, 260, 60}, 48, true, THAnniversaryTextRuns::rgb(254, 108, 140));
  moatkeepScore_->setTextAlignment(platform::TextAlignment::Center);
  moatkeepShareView_->addSubview(moatkeepThemeImageView_);
  moatkeepShareView_->addSubview(scoreTitle);
  moatkeepShareView_->addSubview(moatkeepScore_);

  // Two 145-point buttons side by side below the card, at x 10–155 and 165–310.
  auto kestrel = shareButton({10, 380, 145, 44}, "分享到空间", THAnniversaryTextRuns::rgb(255, 116, 147));
  kestrel->addTarget(this, [weak](const auto&) { if (auto s = weak.lock()) s->handleKestrelBtnTapped(); },
                     platform::ControlEvents::TouchUpInside);
  auto parley = shareButton({165, 380, 145, 44}, "分享给好友", THAnniversaryTextRuns::rgb(34, 136, 161));
  parley->addTarget(this, [weak](const auto&) { if (auto s = weak.lock()) s->handleParleyBtnTapped(); },
                    platform::ControlEvents::TouchUpInside);
  root->addSubview(kestrel);
  root->addSubview(parley);
}

// Drops only the two card containers; loadView builds new ones if the view is loaded again.
void THAnniversaryShareViewController::viewDidUnload() {
  anniversarySharedView_ = nullptr;
  moatkeepShareView_ = nullptr;
}

// An anniversary object takes precedence over a dictionary. Any other value leaves shareType_ at
// 0, so both share buttons stay inert. view() forces loadView first, so the labels exist before
// they are filled.
void THAnniversaryShareViewController::launchWithObject(const Value& object) {
  if (auto a = object.objectAs<THAnniversaryData>()) {
    view();
    anniversary_ = a;
    shareType_ = kShareTypeAnniversary;
    shareTitle_ = "Twynhome纪念日";
    shareContent_ = "与爱相随，记录属于我们的纪念日";
    showAnniversary();
  } else if (object.isDictionary()) {
    view();
    shareType_ = kShareTypeGameScore;
    shareTitle_ = "LumoMoatkeep(iPhone版)";
    shareContent_ = "赶走狐狸精和色狼，情侣们都爱玩的小游戏，你也来下载吧！";
    hint_ = "向朋友炫耀一下";
    // A missing or non-numeric score or rank becomes 0; numeric values are narrowed from int64 to
    // int32 by the cast.
    score_ = object["score"].isNumber() ? static_cast<int32_t>(object["score"].int64Value()) : 0;
    rank_ = object["rank"].isNumber() ? static_cast<int32_t>(object["rank"].int64Value()) : 0;
    setupMoatkeepShareViewsWithScore();
  }
}

// Returns 0 when there is no owner. Elsewhere in this file, 1 picks the boy images and 2 picks the
// female variants.
int32_t THAnniversaryShareViewController::ownerSex() {
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  return owner ? owner->sex() : 0;
}

// Returns the first extended love day whose day count is at least the days already past, in the
// order the database returns them. An entry without a count is treated as 0. Example: 95 days past
// with entries 99 and 100 returns the 99 entry. Returns null when there is no anniversary, no
// list, or no entry that reaches the count.
std::shared_ptr<THAnniversaryLoveExtendData> THAnniversaryShareViewController::nextExtendLoveDayWithAnniversary(
    const std::shared_ptr<THAnniversaryData>& a) {
  if (!a) return nullptr;
  const int32_t past = a->numDaysPast();
  auto extends = THAnniversaryDataBase::sharedDataBase()->allExtendLoveAnns();
  if (!extends) return nullptr;
  for (const auto& e : *extends) {
    if (e->numDays().value_or(0) >= past) return e;
  }
  return nullptr;
}

// The love-card test uses the screen's own anniversary_, not the argument. For a love card that is
// not on its day, or that is under a year old, the next milestone wins. Years and days are then
// recalculated for the date n−1 days after the anniversary date. The milestone's description is
// shown as "n represents …" when present, otherwise the years line. Example: a love card 95 days
// in with a described 99-day milestone yields the 99 line. Without a milestone the switch below
// decides.
std::string THAnniversaryShareViewController::todayDescriptionWithAnniversary(
    const std::shared_ptr<THAnniversaryData>& a) {
  if (!a) return "";
  const int32_t kind = a->type();
  // Birthdays never count years, so the birthday case always gets its fixed greeting.
  int32_t years = kind == kTHAnniversaryBirthday ? 0 : a->pastYears();
  int32_t days = a->numDaysToFire();
  const bool loveCard = anniversary_ && anniversary_->type() == kTHAnniversaryLove;
  if (loveCard && (days != 0 || years == 0)) {
    if (auto milestone = nextExtendLoveDayWithAnniversary(a)) {
      const int32_t n = milestone->numDays().value_or(0);
      if (auto date = a->date()) {
        THAnniversaryData::calculateFireYearsAndDaysWithDate(SLDateUtil::dateWithDistance(n - 1, SLDateUtil::kUnitDay, *date),
                                                             a->isLunarDate(), years, days);
      }
      if (n > 0 && milestone->desc()) return fmt::format("{}代表 “{}”", n, *milestone->desc());
      return fmt::format("今天{}周年啦", years);
    }
  }
  switch (kind) {
    case kTHAnniversaryLove:
    case kTHAnniversaryLoveMilestone:
      // Love kinds always get the years line, even at 0 years. Wedding and other kinds switch to a
      // fixed text at 0 years.
      return fmt::format("今天{}周年啦", years);
    case kTHAnniversaryBirthday:
      return "生日快乐";
    case kTHAnniversaryWedding:
      return years > 0 ? fmt::format("今天{}周年啦", years) : "新婚快乐";
    default:
      return years > 0 ? fmt::format("今天{}周年啦", years) : "记录今天的美好";
  }
}

// Requires anniversary_ to be set; launchWithObject assigns it just before calling. Only a
// birthday sets its own hint; every other type falls back to the default hint below while hint_ is
// empty.
void THAnniversaryShareViewController::showAnniversary() {
  const auto& a = anniversary_;
  switch (a->type()) {
    case kTHAnniversaryBirthday:
      themeImageName_ = "anniversaryDetailTodayCellBgBirthday.png";
      hint_ = "分享我们的生日";
      break;
    case kTHAnniversaryLove:
      themeImageName_ = "anniversaryDetailTodayCellBgLove.png";
      break;
    case kTHAnniversaryWedding:
      themeImageName_ = "anniversaryDetailTodayCellBgMerry.png";
      break;
    default:
      themeImageName_ = "anniversaryDetailTodayCellBgNormal.png";
      break;
  }
  anniversaryThemeImageView_->setImage(platform::Image::imageNamed(themeImageName_));
  if (a->type() == kTHAnniversaryLove) {
    using namespace THAnniversaryTextRuns;
    // Created once and reused on later calls. Its frame starts 0 high and is sized to the text
    // after the runs are set.
    if (!dayDescText_) {
      dayDescText_ = THAnniversaryTextRuns::makeTextView({170, 50, 133, 0}, {});
      dayDescText_->alignType = 3;
    }
    // Three runs: a grey prefix, the number of days past in larger blue type, and a grey suffix.
    dayDescText_->setTextViewComponents(SNSTextView::ComponentList{
        run("已经", "Helvetica-Bold", 16, rgb(143, 143, 143)),
        run(fmt::format("{}", a->numDaysPast()), "Helvetica-Bold", 17, rgb(47, 145, 213)),
        run("天", "Helvetica-Bold", 16, rgb(143, 143, 143))});
    platform::Rect f = dayDescText_->frame();
    f.size.height = dayDescText_->textHeight();
    dayDescText_->setFrame(f);
  }
  if (hint_.empty()) hint_ = "今天是我们的纪念日";
  anniversaryDateLabel_->setText(a->date() ? SLDateUtil::defaultDateStringWithDate(*a->date()) : std::string());
  anniversaryNameLabel_->setText(a->name().value_or(""));
  anniversaryDescriptionLabel_->setText(todayDescriptionWithAnniversary(a));
  auto center = THDataCenter::defaultDataCenter();
  auto nick = [](const std::shared_ptr<THUserInfo>& u) { return u && u->nickname() ? *u->nickname() : std::string(); };
  // Shows "owner & lover"; a missing user or nickname leaves that side empty.
  anniversaryTitleLabel_->setText(fmt::format("{} & {}", nick(center->ownerInfo()), nick(center->loverInfo())));
  navBarTitle_->setText("分享纪念日");
  sharedContentView_->addSubview(anniversarySharedView_);
  // The days line lies over the card.
  if (dayDescText_) {
    // Drawn after it is attached so the days line appears in the rendered picture.
    sharedContentView_->addSubview(dayDescText_);
    dayDescText_->draw();
  }
}

void THAnniversaryShareViewController::setupMoatkeepShareViewsWithScore() {
  // Only sex 1 gets the boy artwork; 0 (no owner) and 2 both get the girl artwork.
  themeImageName_ = ownerSex() == 1 ? "img_share_moatkeep_boy.png" : "img_share_moatkeep_girl.png";
  moatkeepThemeImageView_->setImage(platform::Image::imageNamed(themeImageName_));
  moatkeepScore_->setText(fmt::format("{}", score_));
  navBarTitle_->setText("LumoMoatkeep");
  sharedContentView_->addSubview(moatkeepShareView_);
}

// view() guarantees the card exists even if the screen was never shown. The 300-point card at
// scale 2 gives a 600×600 pixel opaque image.
std::shared_ptr<platform::Image> THAnniversaryShareViewController::cardPicture() {
  view();
  const double scale = platform::Screen::mainScreen()->scale();
  return platform::ViewRenderer::imageOfView(*sharedContentView_, scale, true);
}

std::string THAnniversaryShareViewController::gameShareUrl(int32_t sex, int32_t score, int32_t rank) {
  return fmt::format("http://{}{}?sex={}&num={}&rank={}", gameShareHost(), kGameSharePath, sex == 2 ? "F" : "M", score,
                     rank);
}

// Does nothing without a navigator, before a launch, or when rendering yields no picture.
// Otherwise it passes the picture, the bar title, the hint, the type and the share texts to the
// space screen, which opens animated.
void THAnniversaryShareViewController::handleKestrelBtnTapped() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator || shareType_ == 0) return;
  auto picture = cardPicture();
  if (!picture) return;
  Value args = Value::emptyDictionary();
  args.set("image", Value(std::make_shared<THAnniversarySharePicture>(picture)));
  args.set("title", navBarTitle_->text());
  args.set("hint", hint_);
  args.set("shareType", static_cast<int64_t>(shareType_));
  args.set("shareTitle", shareTitle_);
  args.set("shareContent", shareContent_);
  navigator->navigateWithIdentifier("anniversarySharedToKestrel", args, true);
}

// The app id is registered on every tap, so a changed setting takes effect on the next share. A
// game score is sent as a link to the game page; an anniversary is sent as the card picture at
// full JPEG quality. If there is no picture, the image object gets no data.
void THAnniversaryShareViewController::handleParleyBtnTapped() {
  if (shareType_ == 0) return;
  auto picture = cardPicture();
  PYApi::registerApp(parleyAppId());
  auto message = PYMediaMessage::message();
  const int32_t sex = ownerSex();
  if (shareType_ == kShareTypeGameScore) {
    auto page = PYWebpageObject::object();
    const std::string url = gameShareUrl(sex, score_, rank_);
    page->setWebpageUrl(url);
    KYN_LOG(3, "Share to URL :: {}", url);
    message->setMediaObject(page);
  } else {
    auto image = PYImageObject::object();
    if (picture) image->setImageData(picture->jpegData(1.0).value_or(platform::Data{}));
    message->setMediaObject(image);
  }
  message->setDescription(shareContent_);
  std::shared_ptr<platform::Image> thumb;
  if (shareType_ == kShareTypeGameScore) {
    // For a game score the title is rebuilt from the owner's sex, score and rank, and stored back
    // into shareTitle_, replacing the title set at launch.
    shareTitle_ = sex == 2 ? fmt::format("我赶跑了{}个狐狸精，好友排名第{}！你也快来守卫爱情吧！", score_, rank_)
                           : fmt::format("我赶跑了{}个色狼，好友排名第{}！你也快来守卫爱情吧！", score_, rank_);
    thumb = platform::Image::imageNamed(sex == 2 ? "ic_parley_share_girl" : "ic_parley_share_boy");
  } else if (picture) {
    // An anniversary thumbnail is the card fitted into 150×150. Without a picture, thumb stays
    // null and no thumb data is set.
    thumb = SNSBitmapDataUtil::thumbnailFromImage(picture, {150, 150}, SNSBitmapDataUtil::kThumbnailModeFit);
  }
  message->setTitle(shareTitle_);
  if (thumb) message->setThumbData(thumb->jpegData(0.8).value_or(platform::Data{}));
  auto req = std::make_shared<SendMessageToPYReq>();
  req->setBText(false);
  req->setMessage(message);
  req->setScene(1);
  // The alert appears only when the SDK refuses the request; nothing else reports the outcome
  // here.
  if (!PYApi::sendReq(req)) {
    auto alert = std::make_shared<platform::AlertView>("提示", kShareFailedText, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       std::string("确定"));
    alert->show();
  }
}

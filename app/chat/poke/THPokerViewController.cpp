/*
 * The poke screen. loadView builds the views from the screen bounds, and viewDidLoad fills the
 * prompt and time range from the period config in force and adds the stars. viewDidAppear starts
 * the looping star and cloud animation and arms the shake manager. During a shake gesture the
 * controller counts shakes and plays bouncing hearts through the shared THHeartRainAnimation. At
 * the end of the gesture it builds a poke message, sends it after kSendDelay and adds the shakes
 * to the per-account totals. Send-state notifications then either switch the screen to its
 * after-poke look and navigate to the chat, or show a failure tip and re-arm shaking.
 */
#include "app/chat/poke/THPokerViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Config/THBizConfigLoader.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/poke/THHeartRainAnimation.h"
#include "app/chat/poke/THPokeInfoService.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponent.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

using platform::Value;

struct PokerStar {
  double x, y, side, degrees;
};
// Each star: x and y as fractions of the screen width and height, side length in points, and
// rotation in degrees.
constexpr PokerStar kPokerStars[] = {
    {0.07, 0.50, 6.75, 20}, {0.11, 0.31, 12.15, 60}, {0.14, 0.66, 5.4, 80},  {0.24, 0.41, 6.75, 45},
    {0.32, 0.20, 5.4, 30},  {0.55, 0.18, 10.8, 75},  {0.74, 0.62, 5.4, 120}, {0.68, 0.12, 3.51, 66},
    {0.80, 0.76, 13.5, 90}, {0.87, 0.30, 4.05, 54},  {0.93, 0.46, 8.1, 0},
};

// The three {} placeholders are filled in order by setPokeInfoText.
constexpr const char* kPokerInfoFormat =
    "[img]poke_info_line1.png[/img]\n[img]poke_info_line2a.png[/img] {} [img]poke_info_line2b.png[/img]\n"
    "[img]poke_info_line3a.png[/img] {} [img]poke_info_line3b.png[/img]\n[img]poke_info_line4a.png[/img] {} "
    "[img]poke_info_line2b.png[/img]";

void pokerLogInvalid(const std::string& key) {
  KynLogger::instance()->log(2, __FILE__, __func__, __LINE__, "Invalid Poke_Period_Config item <{}>", key);
}

// The whole number a count key stands for; nothing for other keys.
std::optional<int64_t> pokerThreshold(const std::string& key) {
  // Only 1 to 9 decimal digits are accepted, so the value always fits in std::stoll's range.
  // Leading zeros are allowed: "007" gives 7.
  if (key.empty() || key.size() > 9) return std::nullopt;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(key);
}

std::optional<platform::Date> pokerParse(const std::string& text) {
  return SLDateUtil::convertToDateFromString(text, "yyyy-MM-dd HH:mm");
}

}  // namespace

THPokerViewController::THPokerViewController() {
  auto textFormat = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), platform::Color::hex(0xFE7493), 0);
  componentsProvider_ =
      std::make_shared<SNSTextViewComponentsProvider>(textFormat, SNSTextFormat::defaultLinkTextFormat());
  shakeManager_ = SNSShakeGestureManager::defaultShakeManager();
  // Every message state-change notification is routed to handleMessageStateChanged, with the
  // message taken from the notification's object.
  stateObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      THMessageSendService::kStateChangedNotification, Value(),
      [this](const platform::Notification& n) { handleMessageStateChanged(n.object.objectAs<THMessage>()); });
}

std::shared_ptr<THPokerViewController> THPokerViewController::self() {
  // Requires the controller to be owned by a shared_ptr; callbacks use this to hold weak
  // references to the screen.
  return std::static_pointer_cast<THPokerViewController>(shared_from_this());
}

bool THPokerViewController::isOwnerBoy() const {
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  return owner && owner->sex() == 2;
}

std::shared_ptr<platform::ImageView> THPokerViewController::imageView(const std::string& image,
                                                                      const platform::Rect& frame, int64_t tag) {
  auto v = std::make_shared<platform::ImageView>(frame);
  v->setImage(platform::Image::imageNamed(image));
  v->setTag(tag);
  return v;
}

void THPokerViewController::loadView() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::hex(0x2a2054));
  setView(root);
  const double w = screen.width(), h = screen.height();
  bgImageView_ = imageView("bg_poke_a.png", Rect(0, 0, w, h), kTagBackground);
  root->addSubview(bgImageView_);
  // Cloud frames depend on the screen height; the second cloud sits 120 points from the right
  // edge.
  const Rect clouds[3] = {Rect(18, h * 0.16, 90, 48), Rect(w - 120, h * 0.26, 90, 48),
                          Rect(w * 0.35, h * 0.44, 72, 38)};
  for (int i = 0; i < 3; ++i) {
    cloudViews_[i] = imageView("img_cloud.png", clouds[i], kTagCloudBase + i);
    root->addSubview(cloudViews_[i]);
  }
  // Centred horizontally, 190 points above the bottom: on a 375×667 screen the origin is (127.5,
  // 477).
  avatarView_ = imageView("poker_girl1.png", Rect((w - 120) / 2, h - 190, 120, 140), kTagAvatar);
  root->addSubview(avatarView_);
  returnBtn_ = std::make_shared<Button>(Rect(10, 10, 36, 36));
  returnBtn_->setImage(Image::imageNamed("btn_poke_back.png"), ControlState::Normal);
  returnBtn_->setTag(kTagReturn);
  root->addSubview(returnBtn_);
  infoBtn_ = std::make_shared<Button>(Rect(w - 46, 10, 36, 36));
  infoBtn_->setImage(Image::imageNamed("btn_poke_info.png"), ControlState::Normal);
  infoBtn_->setTag(kTagInfo);
  root->addSubview(infoBtn_);
  promptLabel_ = std::make_shared<Label>(Rect(20, 60, w - 40, 24));
  promptLabel_->setTag(kTagPrompt);
  promptLabel_->setBackgroundColor(Color::clear());
  promptLabel_->setTextColor(Color::whiteColor());
  promptLabel_->setFont(Font::boldSystemFont(17));
  promptLabel_->setTextAlignment(TextAlignment::Center);
  promptLabel_->setText("摇一摇，告诉TA你想TA了");
  root->addSubview(promptLabel_);
  timeImage_ = imageView("img_poke_time.png", Rect(w / 2 - 60, 92, 20, 20), kTagTimeImage);
  root->addSubview(timeImage_);
  timeRangeLabel_ = std::make_shared<Label>(Rect(w / 2 - 36, 90, 110, 24));
  timeRangeLabel_->setTag(kTagTimeRange);
  timeRangeLabel_->setBackgroundColor(Color::clear());
  timeRangeLabel_->setTextColor(Color::hex(0xFFE0EA));
  timeRangeLabel_->setFont(Font::systemFont(14));
  root->addSubview(timeRangeLabel_);
  infoPane_ = std::make_shared<View>(Rect(w - 250, 50, 240, 120));
  infoPane_->setTag(kTagInfoPane);
  infoPane_->setHidden(true);
  infoPaneBgView_ = std::make_shared<ImageView>(Rect(0, 0, 240, 120));
  infoPaneBgView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  infoPane_->addSubview(infoPaneBgView_);
  root->addSubview(infoPane_);

  // The button handlers hold the screen weakly, so the buttons do not keep the controller alive.
  std::weak_ptr<THPokerViewController> weak = self();
  returnBtn_->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto screen = weak.lock()) screen->handleReturn();
      },
      ControlEvents::TouchUpInside);
  infoBtn_->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto screen = weak.lock()) screen->handleInfoBtn();
      },
      ControlEvents::TouchUpInside);
}

void THPokerViewController::viewDidLoad() {
  using namespace platform;
  avatarView_->setImage(Image::imageNamed(isOwnerBoy() ? "poker_boy1.png" : "poker_girl1.png"));
  if (auto bubble = Image::imageNamed("poke_count_tips.png"))
    infoPaneBgView_->setImage(bubble->stretchableImage(20, 20));

  infoTextView_ = std::make_shared<SNSTextView>(Rect(0, 0, 300, 0));
  infoTextView_->maxTextWidth = 300;
  infoTextView_->leftPadding = 16;
  infoTextView_->rightPadding = 16;
  infoTextView_->topPadding = 20;
  infoTextView_->bottomPadding = 16;
  infoTextView_->setBackgroundColor(Color::clear());
  setPokeInfoText();
  // The text is first laid out at up to 300 points wide; the view is then shrunk to the measured
  // text size.
  const double textWidth = infoTextView_->textWidth(), textHeight = infoTextView_->textHeight();
  infoTextView_->setFrame(Rect(0, 0, textWidth, textHeight));
  infoPane_->addSubview(infoTextView_);
  const Rect pane = infoPane_->frame();
  // The pane is resized while keeping its right edge. With w = 375 and a text width of 200, x =
  // 125 + 240 − 200 = 165, and the right edge stays at 365.
  infoPane_->setFrame(Rect(pane.origin.x + pane.width() - textWidth, pane.origin.y, textWidth, textHeight));

  enterDate_ = THDateUtil::serverDate();
  configInfo_ = getPokePeriodConfig(*enterDate_);
  if (configInfo_.isDictionary()) {
    const Value& prompt = configInfo_["prompt"];
    if (prompt.isString()) promptLabel_->setText(prompt.string());
    const std::string start = configInfo_["startTime"].string();
    // A start time shorter than 6 characters is a daily time of day and is shown as "start-end"; a
    // full date and time hides the range and its icon.
    if (start.size() < 6) {
      timeRangeLabel_->setText(start + "-" + configInfo_["endTime"].string());
      timeRangeLabel_->setHidden(false);
      timeImage_->setHidden(false);
    } else {
      timeRangeLabel_->setHidden(true);
      timeImage_->setHidden(true);
    }
  } else {
    timeRangeLabel_->setHidden(true);
    promptLabel_->setHidden(true);
    timeImage_->setHidden(true);
  }
  setupStars();
}

void THPokerViewController::setupStars() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  int64_t tag = kTagStarBase;
  for (const auto& star : kPokerStars) {
    auto v =
        imageView("img_star.png", Rect(screen.width() * star.x, screen.height() * star.y, star.side, star.side), tag++);
    // Degrees are converted to radians: 75° gives about 1.309.
    v->setTransform(AffineTransform::rotation(star.degrees * std::numbers::pi / 180));
    // Stars are added after loadView, so they lie above the avatar and pane until viewDidAppear
    // brings those to the front.
    view()->addSubview(v);
    starViews_.push_back(v);
  }
}

void THPokerViewController::setPokeInfoText() {
  if (!infoTextView_) return;
  const auto s = SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kShakeCountKey));
  const auto m = SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kMaxCountKey));
  // Integer division: with s = 100 and m = 12, the placeholders read 100, 3 and 12.
  const std::string text = fmt::format(fmt::runtime(kPokerInfoFormat), s, s / 32, m);
  infoTextView_->setTextViewComponents(
      componentsProvider_->componentsWithContentText(text, SNSTextViewComponentsProvider::kImage));
  infoTextView_->draw();
}

void THPokerViewController::viewWillAppear(bool) {
  std::weak_ptr<THPokerViewController> weak = self();
  // A refresh from the server on each appearance; the text is redrawn only if the screen still
  // exists and the reply succeeded.
  THPokeInfoService::sharedService()->getPokeInfoWithBlock([weak](const auto& response) {
    auto screen = weak.lock();
    if (screen && response && response->success()) screen->setPokeInfoText();
  });
}

void THPokerViewController::viewDidAppear(bool) {
  view()->bringSubviewToFront(avatarView_);
  view()->bringSubviewToFront(infoPane_);
  startLoopAnimation();
  // The delegate is set and the manager started on each appearance, because viewWillDisappear
  // stops it.
  shakeManager_->setDelegate(std::static_pointer_cast<SNSShakeGestureManagerDelegate>(self()));
  shakeManager_->start();
  EVR::trackPageViewBegin("poker");
}

void THPokerViewController::viewWillDisappear(bool) {
  shakeManager_->stop();
  // Leaving in the middle of a shake ends it: its hearts and their frame timer go with the screen
  // (the gesture's end, which would stop them, no longer comes).
  if (shaking_) {
    shaking_ = false;
    auto rain = THHeartRainAnimation::sharedAnimation();
    rain->timerInvalidate();
    rain->removeAllHeart();
  }
}

void THPokerViewController::viewDidDisappear(bool) {
  EVR::trackPageViewEnd("poker");
}

void THPokerViewController::viewDidUnload() {
  returnBtn_.reset();
  bgImageView_.reset();
  avatarView_.reset();
  for (auto& c : cloudViews_) c.reset();
  infoBtn_.reset();
  infoPane_.reset();
  infoPaneBgView_.reset();
  promptLabel_.reset();
  timeRangeLabel_.reset();
  timeImage_.reset();
  infoTextView_.reset();
  starViews_.clear();
}

void THPokerViewController::startLoopAnimation() {
  using namespace platform;
  // Copies of the view lists are captured, so the animation block does not reference the
  // controller.
  auto stars = starViews_;
  std::vector<std::shared_ptr<ImageView>> clouds(std::begin(cloudViews_), std::end(cloudViews_));
  // Repeat with autoreverse: every 0.3 s each star scales by 1.3 and back, and each cloud rises 3
  // points and back.
  View::animateWithDuration(
      0.3, 0, ViewAnimationOptions::Repeat | ViewAnimationOptions::Autoreverse,
      [stars, clouds] {
        for (const auto& s : stars) s->setTransform(s->transform().concat(AffineTransform::scale(1.3, 1.3)));
        for (const auto& c : clouds) {
          if (!c) continue;
          Rect f = c->frame();
          c->setFrame(Rect(f.origin.x, f.origin.y - 3, f.width(), f.height()));
        }
      },
      nullptr);
}

void THPokerViewController::stopLoopAnimation() {
  for (const auto& s : starViews_) {
    // Removing the layer animations ends the repeating loop started by startLoopAnimation.
    s->layer()->removeAllAnimations();
    s->setHidden(true);
  }
  for (const auto& c : cloudViews_) {
    if (c) c->layer()->removeAllAnimations();
  }
  if (cloudViews_[0]) cloudViews_[0]->setImage(platform::Image::imageNamed("img_cloud_pinned.png"));
  if (cloudViews_[1]) cloudViews_[1]->setImage(platform::Image::imageNamed("img_cloud_pinned.png"));
  if (cloudViews_[2]) cloudViews_[2]->setHidden(true);
}

void THPokerViewController::beginShakeWithManager(SNSShakeGestureManager&) {
  shaking_ = true;
  // The count restarts with each gesture; it becomes the message count and is added to the totals
  // at the gesture's end.
  numShaked_ = 0;
  THHeartRainAnimation::sharedAnimation()->startTimer();
}

void THPokerViewController::shakedWithManager(SNSShakeGestureManager&) {
  // Count 1 is below the rain threshold, so each shake plays a burst of bouncing hearts. The shake
  // is counted even when no hearts are played.
  if (isViewLoaded()) THHeartRainAnimation::sharedAnimation()->playAnimationInView(view(), 1);
  ++numShaked_;
}

void THPokerViewController::endShakeWithManager(SNSShakeGestureManager&) {
  shaking_ = false;
  shakeManager_->stop();
  // The message is built now, so its count and greeting are fixed at the gesture's end, before the
  // delayed send.
  auto message = createMessage(numShaked_);
  platform::AudioServices::playSystemSound(kVibrate);
  THHeartRainAnimation::sharedAnimation()->stopTimer();
  // The poke is made: it goes out even when the user leaves the screen before the delay ends (a
  // stored message is always sent or failed, never left unsent).
  platform::Timer::scheduledSeconds(kSendDelay, false, [message] {
    if (message) THMessageSendService::sharedService()->sendMessage(message);
  });
  EVR::trackCustomEvent(std::string("missu.send"), Value());
  const std::string shakeKey = THPokeInfoService::accountKey(THPokeInfoService::kShakeCountKey);
  const std::string maxKey = THPokeInfoService::accountKey(THPokeInfoService::kMaxCountKey);
  // The stored total plus this gesture's shakes, capped at INT32_MAX before storing.
  const auto total = SNSUserDefaultsUtil::intValueForKey(shakeKey) + numShaked_;
  SNSUserDefaultsUtil::setIntValue(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), shakeKey);
  // The stored maximum is raised only when this gesture had more shakes.
  const auto most = std::max<int64_t>(SNSUserDefaultsUtil::intValueForKey(maxKey), numShaked_);
  SNSUserDefaultsUtil::setIntValue(static_cast<int32_t>(std::min<int64_t>(most, INT32_MAX)), maxKey);
  SNSUserDefaultsUtil::flush();
}

std::shared_ptr<THMessage> THPokerViewController::createMessage(int32_t count) {
  auto message = THMessageDataBase::sharedDataBase()->newMessage();
  if (!message) return nullptr;
  message->setType(kTHMessageTypePoke);
  message->setDate(THDateUtil::serverDate());
  message->setHasReadFlag(true);
  // The count config is looked up only while configInfo_ is still null; once a dictionary is
  // found, later gestures on this screen reuse it.
  if (configInfo_.isNull()) configInfo_ = getPokeCountConfig(count);
  std::string greeting = kDefaultGreeting;
  std::string picture;
  if (configInfo_.isDictionary()) {
    const Value& text = configInfo_["text"];
    // An empty or oversized text, or one that is not a string, keeps kDefaultGreeting.
    if (text.isString() && !text.string().empty() && text.string().size() <= kMaxGreetingBytes) {
      std::vector<std::string> parts;
      size_t start = 0;
      const std::string& all = text.string();
      // Splits on '|', keeping empty parts: "Hi|Hello" gives {"Hi", "Hello"}, and "Hi|" gives
      // {"Hi", ""}.
      while (true) {
        const size_t bar = all.find('|', start);
        parts.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      // The part index comes from the shared random generator's uniform over the number of parts.
      greeting = parts[platform::Random::shared().uniform(static_cast<uint32_t>(parts.size()))];
    }
    const Value& url = configInfo_["imgUrl"];
    if (url.isString() && url.string().size() <= kMaxGreetingBytes) picture = url.string();
  }
  // The message content is "count|greeting|picture"; for example, 12 shakes with greeting Hi and
  // no picture give "12|Hi|".
  message->setContent(fmt::format("{}|{}|{}", count, greeting, picture));
  return message;
}

void THPokerViewController::shakeResultHandle(const std::shared_ptr<THMessage>& message) {
  THMessageSendService::sharedService()->sendMessage(message);
}

Value THPokerViewController::getPokePeriodConfig(platform::Date date) {
  const Value items = THBizConfigLoader::getBizConfig(kPeriodConfig);
  if (!items.isDictionary()) return Value();
  struct Candidate {
    std::string key;
    int64_t priority;
    const Value* item;
  };
  std::vector<Candidate> order;
  for (const auto& [key, item] : items.dictionary()) {
    // Only the first kMaxConfigItems items, in dictionary order, become candidates; each further
    // item is logged as invalid and skipped.
    if (order.size() >= kMaxConfigItems) {
      pokerLogInvalid(key.description());
      continue;
    }
    const Value& priority = item["priority"];
    // A missing priority counts as 0.
    order.push_back({key.description(), priority.isNull() ? 0 : priority.int64Value(), &item});
  }
  // Higher priority is tried first; the stable sort keeps dictionary order among equal priorities.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.priority > b.priority; });
  auto pattern = platform::Regex::create(kPeriodPattern);
  const std::string day = SLDateUtil::convertToStringFromDate(date, std::string("yyyy-MM-dd"));
  for (const auto& c : order) {
    const Value& startValue = (*c.item)["startTime"];
    const Value& endValue = (*c.item)["endTime"];
    // A time text must be a string within kMaxTimeTextBytes that matches kPeriodPattern.
    auto valid = [&](const Value& v) {
      return v.isString() && v.string().size() <= kMaxTimeTextBytes && pattern &&
             pattern->firstMatch(v.string()).has_value();
    };
    if (!valid(startValue) || !valid(endValue)) {
      pokerLogInvalid(c.key);
      continue;
    }
    const std::string& startText = startValue.string();
    const std::string& endText = endValue.string();
    std::optional<platform::Date> start, end;
    // A short text such as "22:00" is a time of day and is combined with the given date's
    // "yyyy-MM-dd"; a longer text is parsed as a full date and time.
    const bool daily = startText.size() < 6;
    if (daily) {
      start = pokerParse(day + " " + startText);
      end = pokerParse(day + " " + endText);
    } else {
      start = pokerParse(startText);
      end = pokerParse(endText);
    }
    if (!start || !end) {
      pokerLogInvalid(c.key);
      continue;
    }
    bool inForce = false;
    if (daily && *start > *end) {
      // Over midnight: from the start to the end of the next day, and the part after midnight of
      // the period that began the day before.
      const double s = start->timeIntervalSince1970(), e = end->timeIntervalSince1970() + 86400;
      const double t = date.timeIntervalSince1970();
      // For 22:00–02:00 on day D: at D 23:00 the first range (D 22:00 to D+1 02:00) holds. At D
      // 01:00 the shifted range (D−1 22:00 to D 02:00) holds. The bounds are strict, so exactly
      // 22:00 is not in force.
      inForce = (t > s && t < e) || (t > s - 86400 && t < e - 86400);
    } else {
      // Strict bounds: a date equal to the start or the end is not in force.
      inForce = date > *start && date < *end;
    }
    if (!inForce) continue;
    // The key is set before the used-today check, so when a candidate is returned the key names
    // it. onShakeEnd then stamps it with the enter date.
    lastPokeDateKey_ = fmt::format("{}, {}", THPokeInfoService::accountKey(kPeriodKeyPrefix), c.key);
    auto used = SNSUserDefaultsUtil::dateValueForKey(*lastPokeDateKey_);
    // A period already used on this date, per SLDateUtil::isDate, is skipped, and the next
    // candidate is tried.
    if (used && SLDateUtil::isDate(*used, date)) continue;
    return *c.item;
  }
  return Value();
}

Value THPokerViewController::getPokeCountConfig(int32_t count) const {
  const Value items = THBizConfigLoader::getBizConfig(kCountConfig);
  if (!items.isDictionary()) return Value();
  std::vector<std::pair<int64_t, const Value*>> order;
  for (const auto& [key, item] : items.dictionary()) {
    auto threshold = pokerThreshold(key.description());
    if (!threshold || !item.isDictionary()) continue;
    order.emplace_back(*threshold, &item);
    // Collection stops at kMaxConfigItems accepted items, in dictionary order, before sorting.
    if (order.size() >= kMaxConfigItems) break;
  }
  // Thresholds are sorted in descending order. With keys "0", "10" and "30" and a count of 12, the
  // item for "10" is returned; with only "30", nothing is returned.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [threshold, item] : order) {
    if (threshold <= count) return *item;
  }
  return Value();
}

void THPokerViewController::handleMessageStateChanged(const std::shared_ptr<THMessage>& message) {
  if (!message || message->type() != kTHMessageTypePoke) return;
  // Only the final states are acted on; a message that is still sending changes nothing.
  if (message->state() == kTHMessageStateSending) return;
  std::weak_ptr<THPokerViewController> weak = self();
  if (message->state() == kTHMessageStateSent) {
    if (returnBtn_) returnBtn_->setHidden(true);
    onShakeEnd();
    // The chat opens after kChatDelay, and only if the screen still exists.
    platform::Timer::scheduledSeconds(kChatDelay, false, [weak] {
      if (auto screen = weak.lock()) screen->gotoMessageViewController();
    });
    return;
  }
  auto navigator = THViewControllerNavigator::sharedNavigator();
  auto current = navigator ? navigator->currentViewController() : nullptr;
  // Any state other than sending or sent is shown as a failure, and only while this screen is the
  // navigator's current one.
  if (current.get() != this) return;
  // The tip is created once and moved to the current view each time it is shown.
  if (!tipView_) {
    tipView_ = SLTipView::create(std::string(kFailedTip), false, current->view(), true);
    tipView_->setCenterPoint(platform::Point{160, 180});
  }
  tipView_->setParentView(current->view());
  tipView_->show();
  THHeartRainAnimation::sharedAnimation()->removeAllHeart();
  if (returnBtn_) returnBtn_->setHidden(false);
  // Shaking is re-armed so the user can poke again after a failure.
  shakeManager_->setDelegate(std::static_pointer_cast<SNSShakeGestureManagerDelegate>(self()));
  shakeManager_->start();
}

void THPokerViewController::onShakeEnd() {
  stopLoopAnimation();
  if (bgImageView_) bgImageView_->setImage(platform::Image::imageNamed("bg_poke_b.png"));
  if (avatarView_)
    avatarView_->setImage(platform::Image::imageNamed(isOwnerBoy() ? "poker_boy2.png" : "poker_girl2.png"));
  // The enter date, not the send time, is stored, so the period is skipped on the day the screen
  // was opened.
  if (lastPokeDateKey_ && enterDate_) {
    SNSUserDefaultsUtil::setDateValue(*enterDate_, *lastPokeDateKey_);
    SNSUserDefaultsUtil::flush();
  }
}

void THPokerViewController::gotoMessageViewController() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return;
  // When the poke screen is on top, the stack is first popped to home without animation, so the
  // chat is pushed above home instead of above this screen.
  if (navigator->currentViewControllerIdentifier() == "poker") {
    navigator->popToViewControllerWithIdentifier("home", Value(), false);
  }
  navigator->navigateWithIdentifier("message", Value(), true);
}

void THPokerViewController::handleReturn() {
  EVR::trackCustomEvent(std::string("missu.back"), Value());
  platform::ViewController::handleReturn();
}

void THPokerViewController::handleInfoBtn() {
  EVR::trackCustomEvent(std::string("missu.info"), Value());
  if (!infoPane_) return;
  // Toggles the pane; a shown pane is brought above the stars and other views.
  infoPane_->setHidden(!infoPane_->isHidden());
  if (!infoPane_->isHidden()) view()->bringSubviewToFront(infoPane_);
}

/*
 * Builds and shows the card for one anniversary. showAnniversaryInfo turns the anniversary into
 * groups of lines of text segments. initialInfo picks the background and draws those lines as
 * centred text views. The three buttons wired in loadView go through weak references: close and
 * write-record call the delegate, and share removes the card and opens the share screen through
 * the navigator. ann_ must be set before the view loads, because viewDidLoad draws from it once.
 */
#include "app/anniversary/screens/THFireAnniversaryController.h"

#include <fmt/format.h>

#include <cmath>

#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

namespace {

using platform::Value;

// Segment keys match what initialInfo reads back. Colours are stored as 0–255 integers and divided
// by 255 when drawn. The highlight is pink (254, 108, 140); plain text is black.
Value fireSegment(const std::string& text, bool pink) {
  Value s = Value::emptyDictionary();
  s.set("Info", text);
  s.set("FontName", THFireAnniversaryController::kFontName);
  s.set("FontSize", static_cast<int64_t>(THFireAnniversaryController::kFontSize));
  s.set("RedColor", static_cast<int64_t>(pink ? 254 : 0));
  s.set("GreenColor", static_cast<int64_t>(pink ? 108 : 0));
  s.set("BlueColor", static_cast<int64_t>(pink ? 140 : 0));
  return s;
}

Value fireLine(std::initializer_list<Value> segments) {
  Value line = Value::emptyArray();
  for (const auto& s : segments) line.push(s);
  return line;
}

// Buttons share the highlight pink, so they match the coloured text.
std::shared_ptr<platform::Button> fireButton(const platform::Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlState::Normal);
  b->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  b->setBackgroundColor(THAnniversaryTextRuns::rgb(254, 108, 140));
  return b;
}

}  // namespace

// The name passed to the base controller matches className().
THFireAnniversaryController::THFireAnniversaryController() : platform::ViewController("THFireAnniversaryController") {}

THFireAnniversaryController::~THFireAnniversaryController() { delegate_.reset(); }

// shared_from_this needs the controller to be owned by a shared_ptr before the view is loaded. The
// buttons hold only weak references, so a tap after the controller is gone does nothing.
void THFireAnniversaryController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen()->bounds());
  root->setBackgroundColor(platform::Color::rgba(1, 0.96, 0.97, 1));
  setView(root);
  bgImgView_ = std::make_shared<platform::ImageView>(root->bounds());
  root->addSubview(bgImgView_);
  const double w = root->bounds().width();
  const double h = root->bounds().height();
  std::weak_ptr<THFireAnniversaryController> weak =
      std::static_pointer_cast<THFireAnniversaryController>(shared_from_this());
  auto close = fireButton({w - 60, 20, 50, 30}, "关闭");
  close->addTarget(this, [weak](const auto&) { if (auto s = weak.lock()) s->goReturn(); },
                   platform::ControlEvents::TouchUpInside);
  auto write = fireButton({30, h - 90, 120, 40}, "写记录");
  write->addTarget(this, [weak](const auto&) { if (auto s = weak.lock()) s->goWriteLoveRecord(); },
                   platform::ControlEvents::TouchUpInside);
  auto share = fireButton({w - 150, h - 90, 120, 40}, "分享");
  share->addTarget(this, [weak](const auto&) { if (auto s = weak.lock()) s->gotoShared(); },
                   platform::ControlEvents::TouchUpInside);
  // The buttons keep to the bottom of whatever the card is laid over.
  write->setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin);
  share->setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin);
  // The background stretches with the root, while the bottom buttons keep their distance from its
  // bottom edge.
  bgImgView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleHeight | platform::ViewAutoresizing::FlexibleWidth);
  for (const auto& b : {close, write, share}) root->addSubview(b);
}

// With no ann_ set here, initialInfo returns at once and the card keeps only its buttons and an
// empty background.
void THFireAnniversaryController::viewDidLoad() { initialInfo(ann_); }

// Love and love milestone share one background; any kind not listed, custom included, gets the
// normal one.
std::string THFireAnniversaryController::backgroundImageNameForType(int32_t type) {
  switch (type) {
    case kTHAnniversaryLove:
    case kTHAnniversaryLoveMilestone:
      return "anniversaryFireBgLove.png";
    case kTHAnniversaryBirthday:
      return "anniversaryFireBgBirthday.png";
    case kTHAnniversaryWedding:
      return "anniversaryFireBgMerry.png";
    default:
      return "anniversaryFireBgNormal.png";
  }
}

// The result has two groups. The first holds a congratulations line (left out for festivals), the
// "today is …" line and, for a milestone, an optional line with its meaning. The second holds two
// closing lines. A null anniversary gives an empty array.
Value THFireAnniversaryController::showAnniversaryInfo(const std::shared_ptr<THAnniversaryData>& a) {
  using namespace THAnniversaryTextRuns;
  Value groups = Value::emptyArray();
  if (!a) return groups;
  const int32_t kind = a->type();
  const int32_t years = a->pastYears();
  const std::string name = a->name().value_or("");
  Value first = Value::emptyArray();
  if (kind != kTHAnniversaryFestival) first.push(fireLine({fireSegment("祝贺你们！", false)}));
  // Birthday and festival lines read "今天是<highlight>！". Other kinds read "今天是你们<highlight>的日子！",
  // for example "今天是你们相恋3周年的日子！" for a love anniversary 3 years past.
  const bool short_ = kind == kTHAnniversaryBirthday || kind == kTHAnniversaryFestival;
  std::string highlight;
  switch (kind) {
    case kTHAnniversaryLove:
      highlight = years < 1 ? name : fmt::format("相恋{}周年", years);
      break;
    case kTHAnniversaryFestival:
    case kTHAnniversaryLoveMilestone:
      highlight = name;
      break;
    case kTHAnniversaryBirthday: {
      // The name loses its last two characters. If what remains is longer than 9, it is cut to 8
      // plus "...". A 12-character name becomes 10, then 8 + "...".
      std::string shorter = dropLast(name, 2);
      if (length(shorter) > 9) shorter = prefix(shorter, 8) + "...";
      highlight = fmt::format("{}的生日", shorter);
      break;
    }
    case kTHAnniversaryWedding:
      highlight = years < 1 ? std::string("结婚") : fmt::format("结婚{}周年", years);
      break;
    default:
      // Names of 7 or more characters are cut to 6 plus "...", and the past years follow when
      // above 0. An 8-character name 2 years past becomes "<6 chars>...2周年".
      highlight = length(name) >= 7 ? fmt::format("{}...", prefix(name, 6)) : name;
      if (years > 0) highlight = fmt::format("{}{}周年", highlight, years);
      break;
  }
  Value line = Value::emptyArray();
  line.push(fireSegment(short_ ? "今天是" : "今天是你们", false));
  line.push(fireSegment(highlight, true));
  if (!short_) line.push(fireSegment("的日子", false));
  line.push(fireSegment("！", false));
  first.push(std::move(line));
  // The milestone's day number counts the first love anniversary's date as day 1. For a milestone
  // 99 days later, ceil(99) + 1 = 100. The line is added only if the first extension with that
  // number has a description.
  if (kind == kTHAnniversaryLoveMilestone && a->date()) {
    auto db = THAnniversaryDataBase::sharedDataBase();
    auto loves = db->loveAnniversary();
    if (loves && !loves->empty() && loves->front()->date()) {
      const double seconds = a->date()->timeIntervalSince(*loves->front()->date());
      const int64_t d = static_cast<int64_t>(std::ceil(seconds / THAnniversaryData::kSecondsPerDay)) + 1;
      if (auto extends = db->allExtendLoveAnns()) {
        for (const auto& e : *extends) {
          if (e->numDays().value_or(0) != d) continue;
          if (e->desc()) {
            first.push(fireLine({fireSegment(fmt::format("{}", *e->numDays()), true), fireSegment("代表", false),
                                 fireSegment(fmt::format("{}！", *e->desc()), true)}));
          }
          // The search stops at the first matching day count, even when that entry has no
          // description.
          break;
        }
      }
    }
  }
  groups.push(std::move(first));
  Value second = Value::emptyArray();
  second.push(fireLine({fireSegment("在这个特别的日子里，", false)}));
  second.push(fireLine(
      {fireSegment(kind == kTHAnniversaryBirthday ? "送去你真挚的祝福吧！" : "记录你特有的甜蜜心情吧～", false)}));
  groups.push(std::move(second));
  return groups;
}

// Each call first removes the line views of the previous call, so calling it again redraws the
// text instead of stacking it.
void THFireAnniversaryController::initialInfo(const std::shared_ptr<THAnniversaryData>& a) {
  if (!a) return;
  auto root = view();
  backgroundImageName_ = backgroundImageNameForType(a->type());
  bgImgView_->setImage(platform::Image::imageNamed(backgroundImageName_));
  for (const auto& v : lineViews_) v->removeFromSuperview();
  lineViews_.clear();
  infoArray_ = showAnniversaryInfo(a);
  if (infoArray_.array().empty()) return;
  // Text starts 90 points down, below the close button.
  double y = 10 + 80;  // below the close button
  bool firstGroup = true;
  for (const Value& group : infoArray_.array()) {
    bool firstLine = true;
    for (const Value& line : group.array()) {
      auto textView = std::make_shared<SNSTextView>(platform::Rect{10, y, 300, 80});
      textView->setBackgroundColor(platform::Color::clear());
      SNSTextView::ComponentList components;
      for (const Value& segment : line.array()) {
        // A segment missing a key falls back to the card's font and size. A missing colour
        // component counts as 0.
        const std::string font = segment["FontName"].isString() ? segment["FontName"].string() : kFontName;
        const double size = segment["FontSize"].isNumber() ? segment["FontSize"].doubleValue() : kFontSize;
        auto color = [&](const char* key) { return segment[key].isNumber() ? segment[key].doubleValue() / 255.0 : 0.0; };
        components.push_back(THAnniversaryTextRuns::run(
            segment["Info"].isString() ? segment["Info"].string() : std::string(), font, size,
            platform::Color::rgba(color("RedColor"), color("GreenColor"), color("BlueColor"), 1)));
      }
      // A line with no segments adds no view and leaves y unchanged.
      if (components.empty()) continue;
      textView->setTextViewComponents(components);
      // The text is drawn before its height and width are read, so the measurements come from the
      // laid-out runs.
      textView->draw();
      const double h = textView->textHeight();
      // Every group after the first starts 10 points lower, which separates the groups.
      if (firstLine && !firstGroup) y += 10;
      // The line is centred by its measured text width, while the frame stays 300 wide.
      textView->setFrame({(root->bounds().width() - textView->textWidth()) / 2, y, 300, h});
      y += h;
      root->addSubview(textView);
      lineViews_.push_back(textView);
      firstLine = false;
    }
    firstGroup = false;
  }
}

std::vector<std::string> THFireAnniversaryController::lines() const {
  std::vector<std::string> out;
  for (const auto& v : lineViews_) out.push_back(THAnniversaryTextRuns::textOf(v));
  return out;
}

// With no live delegate, the tap does nothing.
void THFireAnniversaryController::goReturn() {
  if (auto d = delegate_.lock()) d->fireCtrlDidGoReturn(*this);
}

void THFireAnniversaryController::goWriteLoveRecord() {
  if (auto d = delegate_.lock()) d->fireCtrlDidGoToWriteLoveRecord(*this);
}

// The card takes itself off the view it was laid over, then asks the navigator to open
// "anniversaryShared" animated, passing the anniversary. If there is no navigator, the card is
// still removed.
void THFireAnniversaryController::gotoShared() {
  if (isViewLoaded()) view()->removeFromSuperview();
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("anniversaryShared", Value(std::shared_ptr<platform::ValueObject>(ann_)), true);
  }
}

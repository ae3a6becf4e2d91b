#include "app/shell/home/THHomeViewController.h"

#include <fmt/format.h>

#include <cmath>

#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "analytics/EVR.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace {
platform::Immortal<std::shared_ptr<THHomeViewController::AnniversaryCard>> gHomeAnniversaryCard;
}  // namespace

void THHomeViewController::setAnniversaryCard(std::shared_ptr<AnniversaryCard> card) {
  *gHomeAnniversaryCard = std::move(card);
}

std::shared_ptr<THHomeViewController::AnniversaryCard> THHomeViewController::anniversaryCard() {
  return *gHomeAnniversaryCard;
}

void THHomeViewController::pushAnniversaryRecommendView() {
  if (!isViewLoaded()) return;
  if (auto card = anniversaryCard()) card->pushAnniversaryRecommendView(*this);
}

THHomeViewController::THHomeViewController() {
  homeObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      THHomeInfoService::kUpdateNotification, platform::Value(), [this](const platform::Notification&) { refresh(); });
  unreadObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kUnreadChangedNotification, platform::Value(), [this](const platform::Notification&) { refresh(); });
}

std::string THHomeViewController::shownNickname(const std::string& nickname) {
  if (platform::Text::utf16Length(nickname) <= kNicknameCut) return nickname;
  return platform::Text::substring(nickname, platform::TextRange{0, kNicknameCut}) + "...";
}

void THHomeViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen()->bounds());
  root->setBackgroundColor(platform::Color::hex(0xfdf3f5));
  setView(root);
}

void THHomeViewController::viewDidLoad() {
  using namespace platform;
  auto root = view();
  const double width = root->bounds().width();
  auto title = std::make_shared<Label>(Rect(20, 40, width - 40, 30));
  title->setBackgroundColor(Color::clear());
  title->setText("我们的小屋");
  title->setFont(Font::boldSystemFont(22));
  title->setTextColor(Color::hex(0xe8506e));
  title->setTextAlignment(TextAlignment::Center);
  root->addSubview(title);
  names_ = std::make_shared<Label>(Rect(20, 110, width - 40, 30));
  names_->setBackgroundColor(Color::clear());
  names_->setTag(kTagNames);
  names_->setFont(Font::systemFont(20));
  names_->setTextAlignment(TextAlignment::Center);
  root->addSubview(names_);
  days_ = std::make_shared<Label>(Rect(20, 150, width - 40, 24));
  days_->setBackgroundColor(Color::clear());
  days_->setTag(kTagDays);
  days_->setTextAlignment(TextAlignment::Center);
  days_->setTextColor(Color::hex(0x8a7a80));
  root->addSubview(days_);
  unread_ = std::make_shared<Label>(Rect(20, 190, width - 40, 24));
  unread_->setBackgroundColor(Color::clear());
  unread_->setTag(kTagUnread);
  unread_->setTextAlignment(TextAlignment::Center);
  root->addSubview(unread_);
  missuBtn_ = std::make_shared<Button>(Rect((width - 56) / 2, 240, 56, 52));
  missuBtn_->setImage(Image::imageNamed("btn_missu.png"), ControlState::Normal);
  missuBtn_->setTag(kTagMissU);
  std::weak_ptr<THHomeViewController> weak = std::static_pointer_cast<THHomeViewController>(shared_from_this());
  missuBtn_->addTarget(this, [weak](const std::shared_ptr<Control>&) {
    if (auto screen = weak.lock()) screen->handleMissUBtnTapped();
  }, ControlEvents::TouchUpInside);
  root->addSubview(missuBtn_);
  // The anniversaries: the entry to their list, and the icon of the day on it.
  anniverSettingBtn_ = std::make_shared<Button>(Rect(width / 2 - 60, 304, 120, 40));
  anniverSettingBtn_->setTag(kTagAnniversary);
  anniverSettingBtn_->setTitle(std::string("纪念日"), ControlState::Normal);
  anniverSettingBtn_->setTitleColor(Color::whiteColor(), ControlState::Normal);
  anniverSettingBtn_->setBackgroundColor(Color::hex(0xff7493));
  anniverSettingBtn_->addTarget(
      this,
      [](const auto&) {
        if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
          navigator->navigateWithIdentifier("anniversaryList", platform::Value(), true);
        }
      },
      ControlEvents::TouchUpInside);
  root->addSubview(anniverSettingBtn_);
  auto messageBtn = std::make_shared<Button>(Rect(width / 2 - 60, 354, 120, 40));
  messageBtn->setTag(kTagMessage);
  messageBtn->setTitle(std::string("悄悄话"), ControlState::Normal);
  messageBtn->setTitleColor(Color::whiteColor(), ControlState::Normal);
  messageBtn->setBackgroundColor(Color::hex(0xff7493));
  messageBtn->addTarget(this, [weak](const std::shared_ptr<Control>&) {
    if (auto screen = weak.lock()) screen->handleMessageBtnTapped();
  }, ControlEvents::TouchUpInside);
  root->addSubview(messageBtn);
  anniversaryBadge_ = std::make_shared<ImageView>(Rect(width / 2 + 50, 296, 20, 20));
  anniversaryBadge_->setBackgroundColor(Color::hex(0xe8506e));
  anniversaryBadge_->setHidden(true);
  root->addSubview(anniversaryBadge_);
  activeObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Application::kDidBecomeActiveNotification, platform::Value(),
      [this](const platform::Notification&) { pushAnniversaryRecommendView(); });
  refresh();
}

void THHomeViewController::handleMissUBtnTapped() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("poker", platform::Value(), true);
  }
  EVR::trackCustomEvent(std::string("main.missU"), platform::Value());
}

void THHomeViewController::handleMessageBtnTapped() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("message", platform::Value(), true);
  }
  EVR::trackCustomEvent(std::string("main.twynwords"), platform::Value());
}

void THHomeViewController::playHeartAnimation() {
  if (beatCount_ <= 0) {
    ++beatCount_;
  } else if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  if (!missuBtn_) return;
  using platform::AffineTransform;
  std::weak_ptr<platform::Button> weakBtn = missuBtn_;
  platform::View::animateWithDuration(
      0.1, [weakBtn] { if (auto b = weakBtn.lock()) b->setTransform(AffineTransform::scale(1.3, 1.3)); },
      [weakBtn](bool) {
        platform::View::animateWithDuration(
            0.15, [weakBtn] { if (auto b = weakBtn.lock()) b->setTransform(AffineTransform::scale(0.9, 0.9)); },
            [weakBtn](bool) {
              platform::View::animateWithDuration(0.1, [weakBtn] {
                if (auto b = weakBtn.lock()) b->setTransform(AffineTransform::identity());
              });
            });
      });
}

void THHomeViewController::viewWillDisappear(bool) {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void THHomeViewController::viewWillAppear(bool) {
  refresh();
  if (beatCount_ == 0 && !timer_) {
    std::weak_ptr<THHomeViewController> weak = std::static_pointer_cast<THHomeViewController>(shared_from_this());
    timer_ = platform::Timer::scheduledSeconds(1.0, true, [weak] {
      if (auto screen = weak.lock()) screen->playHeartAnimation();
    });
  }
  pushAnniversaryRecommendView();
  // An intro closed at start-up before anyone signed in leads into the mini game now.
  if (THIntroduceUtil::openGameOnHomeAppear()) {
    THIntroduceUtil::setOpenGameOnHomeAppear(false);
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->navigateWithIdentifier("moatkeep", platform::Value(), false);
    }
  }
}

void THHomeViewController::refresh() {
  if (!isViewLoaded()) return;
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  auto nick = [](const std::shared_ptr<THUserInfo>& user) {
    return user && user->nickname() ? shownNickname(*user->nickname()) : std::string("?");
  };
  names_->setText(home ? nick(home->userInfo) + " & " + nick(home->pairInfo) : std::string());
  if (home && home->loveDate) {
    const double days = std::floor((platform::Clock::wallTime() -
                                    home->loveDate->timeIntervalSince1970()) / 86400.0);
    days_->setText(fmt::format("在一起 {} 天", static_cast<int64_t>(days) + 1));
  } else {
    days_->setText("");
  }
  days_->setHidden(days_->text().empty());
  unread_->setText(home ? fmt::format("{} 条新消息 · {} 条新动态", home->unreadMessageNum, home->unreadSharedFeedsNum)
                        : std::string());
}

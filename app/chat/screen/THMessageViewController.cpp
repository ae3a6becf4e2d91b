/*
 * Runs the couple's chat screen: it builds the views, points the list and the input controller at
 * itself, and keeps the rows in the optional messages_, which is empty while the app is in the
 * background. Rows come from four places. The store gives the newest page behind a loading
 * placeholder. A server fetch either replaces a list that holds only that placeholder or appends
 * to it. A paging request puts older messages in front. Sent and received messages join at the
 * bottom. The flags loading_, fetchWhenPageLoaded_ and isReachFirstMessage_ order these requests.
 * loadView must run before viewDidLoad, which uses the views it creates.
 */
#include "app/chat/screen/THMessageViewController.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "SNSLib/Service/THDateUtil.h"
#include "analytics/EVR.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THInteractCellFactories.h"
#include "app/chat/cells/THLoadingCellFactory.h"
#include "app/chat/cells/THTimePointCellFactory.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/parser/THMessageListParser.h"
#include "app/chat/parser/THMessageServiceResponse.h"
#include "app/chat/poke/THHeartRainAnimation.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/chat/service/THMessageService.h"
#include "app/chat/voice/SNSAmrAudioPlayer.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDevice.h"

namespace {

using platform::Rect;
using platform::Value;

// A row counts as the loading row only when it is the very shared placeholder object, compared by
// pointer; a null row never matches.
bool messageScreenIsLoadingRow(const std::shared_ptr<platform::ValueObject>& row) {
  return row && row == std::static_pointer_cast<platform::ValueObject>(THLoadingPlaceHolder::sharedPlaceHolder());
}

}  // namespace

// The same factory list is handed to THListCellFactory for every row's height and cell, so a row
// kind without a factory here cannot be measured or drawn.
THMessageViewController::THMessageViewController() {
  receiveService_ = std::make_shared<THMessageReceiveService>();
  messageService_ = std::make_shared<THMessageService>();
  inputViewController_ = THMessageInputViewController::create();
  cellFactories_ = {std::make_shared<THEmojiMessageCellFactory>(), std::make_shared<THTextMessageCellFactory>(),
                    std::make_shared<THImageMessageCellFactory>(), std::make_shared<THAudioMessageCellFactory>(),
                    std::make_shared<THTimePointCellFactory>(),    std::make_shared<THInteractMessageCellFactory>(),
                    std::make_shared<THPokeMessageCellFactory>(),  std::make_shared<THQuickReplyMessageCellFactory>(),
                    std::make_shared<THLoadingCellFactory>()};
}

// The list was given this screen as both its data source and its delegate in viewDidLoad; both are
// cleared here so the list no longer points at the screen once the screen is gone.
THMessageViewController::~THMessageViewController() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

// Uses shared_from_this, so the screen must already be owned by a shared_ptr before loadView or
// viewDidLoad runs; otherwise std::bad_weak_ptr is thrown.
std::shared_ptr<THMessageViewController> THMessageViewController::self() {
  return std::static_pointer_cast<THMessageViewController>(shared_from_this());
}

void THMessageViewController::loadView() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::hex(0xfbf4f1));
  setView(root);
  const double w = screen.width();
  // The background and the list both start below the top bar and fill the rest of the screen;
  // viewWillAppear later shortens the list by the input bar's height.
  bgImageView_ = std::make_shared<ImageView>(Rect(0, kTopBarHeight, w, screen.height() - kTopBarHeight));
  bgImageView_->setContentMode(ViewContentMode::ScaleAspectFill);
  root->addSubview(bgImageView_);
  listView_ = std::make_shared<TableView>(Rect(0, kTopBarHeight, w, screen.height() - kTopBarHeight));
  listView_->setTag(kTagList);
  listView_->setBackgroundColor(Color::clear());
  listView_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
  root->addSubview(listView_);
  // This button covers the list's frame and is added above it, so while it is shown a tap on the
  // list hides the keyboard instead of reaching a row; viewDidLoad hides it at first.
  disableKeyboardBtn_ = std::make_shared<Button>(listView_->frame());
  disableKeyboardBtn_->setTag(kTagDisableKeyboard);
  root->addSubview(disableKeyboardBtn_);

  auto bar = std::make_shared<View>(Rect(0, 0, w, kTopBarHeight));
  bar->setBackgroundColor(Color::hex(0xFE7493));
  root->addSubview(bar);
  auto title = std::make_shared<Label>(Rect(80, 0, w - 160, kTopBarHeight));
  title->setText("悄悄话");
  title->setBackgroundColor(Color::clear());
  title->setTextColor(Color::whiteColor());
  title->setFont(Font::boldSystemFont(18));
  title->setTextAlignment(TextAlignment::Center);
  bar->addSubview(title);
  returnBtn_ = std::make_shared<Button>(Rect(6, 6, 56, 32));
  returnBtn_->setTitle("返回", ControlState::Normal);
  returnBtn_->setTag(kTagReturn);
  bar->addSubview(returnBtn_);
  favorBtn_ = std::make_shared<Button>(Rect(w - 62, 6, 56, 32));
  favorBtn_->setTitle("收藏", ControlState::Normal);
  favorBtn_->setTag(kTagFavor);
  bar->addSubview(favorBtn_);

  std::weak_ptr<THMessageViewController> weak = self();
  // Each button's action holds the screen weakly, so the button, owned by the screen, does not
  // keep the screen alive, and a tap after the screen is gone does nothing.
  auto on = [weak](void (THMessageViewController::*action)()) {
    return [weak, action](const std::shared_ptr<Control>&) {
      if (auto screenSelf = weak.lock()) (screenSelf.get()->*action)();
    };
  };
  returnBtn_->addTarget(this, on(&THMessageViewController::handleReturn), ControlEvents::TouchUpInside);
  favorBtn_->addTarget(this, on(&THMessageViewController::handleFavorBtnClick), ControlEvents::TouchUpInside);
  disableKeyboardBtn_->addTarget(this, on(&THMessageViewController::handleHideKeyboard), ControlEvents::TouchUpInside);
}

void THMessageViewController::viewDidLoad() {
  auto me = self();
  receiveService_->delegate = std::static_pointer_cast<THMessageReceiveServiceDelegate>(me);
  inputViewController_->delegate = std::static_pointer_cast<THMessageInputViewControllerDelegate>(me);
  std::weak_ptr<THMessageViewController> weak = me;
  auto& center = platform::NotificationCenter::defaultCenter();
  // Clearing first means a second viewDidLoad replaces the earlier observer tokens instead of
  // adding a second set.
  observers_.clear();
  observers_.push_back(center.addObserverForName(THMessageSendService::kStateChangedNotification, Value(),
                                                 [weak](const platform::Notification& n) {
                                                   if (auto s = weak.lock()) {
                                                     // A notification whose object is not a THMessage
                                                     // passes null, which handleMessageStateChanged
                                                     // ignores.
                                                     s->handleMessageStateChanged(n.object.objectAs<THMessage>());
                                                   }
                                                 }));
  observers_.push_back(center.addObserverForName(platform::Application::kDidBecomeActiveNotification, Value(),
                                                 [weak](const platform::Notification&) {
                                                   if (auto s = weak.lock()) s->handleAppBecomeActive();
                                                 }));
  observers_.push_back(center.addObserverForName(platform::Application::kDidEnterBackgroundNotification, Value(),
                                                 [weak](const platform::Notification&) {
                                                   if (auto s = weak.lock()) s->handleAppDidEnterBackground();
                                                 }));
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  // A sex of 1 picks the boy's background; any other value, or no owner at all, picks the girl's.
  bgImageView_->setImage(platform::Image::imageNamed(owner && owner->sex() == 1 ? "bg_boy.jpg" : "bg_girl.jpg"));
  listView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
  listView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  disableKeyboardBtn_->setHidden(true);
  setUpMessageActions();
  // Runs after the data source is set, so the reload inside it already reads these rows.
  loadLocalMessages();
}

void THMessageViewController::viewWillAppear(bool) {
  inputViewController_->addToView(view());
  const Rect list = listView_->frame();
  // The list takes the height left between the top bar and the input bar. For example, a view 568
  // high with a 50-high input bar gives 568 − 44 − 50 = 474.
  listView_->setFrame(
      Rect(list.origin.x, kTopBarHeight, list.size.width,
           view()->bounds().height() - kTopBarHeight - inputViewController_->messageInputViewFrame().size.height));
  listView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleHeight |
                                 platform::ViewAutoresizing::FlexibleBottomMargin);
  inputViewController_->refresh();
  disableKeyboardBtn_->setHidden(true);
  // Runs before the fetch below: if it starts a page load it sets loading_, and the fetch is then
  // put off until showPage.
  checkPaging();
  // What arrived meanwhile is fetched once the page being loaded has come.
  if (loading_) {
    fetchWhenPageLoaded_ = true;
  } else {
    fetchNewMessageFromServer();
  }
  EVR::trackPageViewBegin("message");
}

void THMessageViewController::viewWillDisappear(bool) {
  SNSAmrAudioPlayer::sharedPlayer()->stopAllSound();
  if (view()) THHeartRainAnimation::sharedAnimation()->stopRainInView(view());
  platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
  EVR::trackPageViewEnd("message");
}

// Only a THMessage object is sent, through the same path as typed text; any other launch object is
// ignored.
void THMessageViewController::launchWithObject(const Value& object) {
  if (auto message = object.objectAs<THMessage>()) submitMessage(message);
}

void THMessageViewController::handleReturn() {
  EVR::trackCustomEvent(std::string("twynwords.back"), Value());
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("home", Value(), true);
  }
}

void THMessageViewController::handleFavorBtnClick() {
  inputViewController_->setEnableKeyboard(false);
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("favoriteMsg", Value(), true);
  }
  EVR::trackCustomEvent(std::string("twynwords.collection"), Value());
}

void THMessageViewController::handleHideKeyboard() {
  if (inputViewController_->enableKeyboard()) inputViewController_->setEnableKeyboard(false);
}

// --- Rows

void THMessageViewController::reloadList() {
  if (listView_) listView_->reloadData();
}

// layoutIfNeeded makes the table take in the current rows before it scrolls to the last index,
// size − 1.
void THMessageViewController::scrollListViewToBottomWithAnimated(bool animated) {
  if (!listView_ || !messages_ || messages_->empty()) return;
  listView_->layoutIfNeeded();
  listView_->scrollToRowAtIndexPath(platform::IndexPath::forRow(static_cast<int64_t>(messages_->size()) - 1, 0),
                                    platform::TableViewScrollPosition::Bottom, animated);
}

void THMessageViewController::loadLocalMessages() {
  // Cleared so paging can start again on the freshly loaded rows.
  isReachFirstMessage_ = false;
  // Messages the app was still sending when it last ended show failed (the sync marks those the
  // server kept as sent).
  THMessageSendService::sharedService()->failAbandonedMessages();
  // Asks the store for at most kPageSize (10) messages.
  auto stored = THMessageDataBase::sharedDataBase()->messageWithFetchLimit(kPageSize, 0, false);
  // The rows always begin with the loading placeholder, even when the store has nothing, so the
  // first scroll to the top can ask for older messages.
  THListRows rows{THLoadingPlaceHolder::sharedPlaceHolder()};
  if (stored) {
    auto parsed = THMessageListParser::messageListWithMessages(*stored);
    rows.insert(rows.end(), parsed.begin(), parsed.end());
  }
  messages_ = std::move(rows);
  reloadList();
  scrollListViewToBottomWithAnimated(false);
}

void THMessageViewController::fetchNewMessageFromServer() {
  std::weak_ptr<THMessageViewController> weak = self();
  // The fetch reaches two seconds past the current server time.
  messageService_->loadNewMessagesToDate(
      platform::Date(THDateUtil::serverDate().timeIntervalSince1970() + 2),
      [weak](const std::shared_ptr<THMessageServiceResponse>& response) {
        auto s = weak.lock();
        // While the rows are dropped (background) the answer waits for the next load from the store.
        if (!s || !response || response->code() != 0 || !s->messages_) return;
        auto& rows = *s->messages_;
        // When the last row is the placeholder, the list shows no messages, so the answer replaces
        // everything and no hearts rain for it.
        if (!rows.empty() && messageScreenIsLoadingRow(rows.back())) {
          THListRows fresh{THLoadingPlaceHolder::sharedPlaceHolder()};
          auto parsed = THMessageListParser::messageListWithMessages(response->messages);
          fresh.insert(fresh.end(), parsed.begin(), parsed.end());
          rows = std::move(fresh);
        } else {
          std::vector<std::shared_ptr<THMessage>> counted;
          const size_t n = response->messages.size();
          for (size_t i = 0; i < n; ++i) {
            const auto& m = response->messages[i];
            // Only messages the parser really appended, and only among the last kPokesCounted (4)
            // of the answer, are counted. For example, with n = 10 these are i = 6 to 9.
            if (THMessageListParser::messageListAppendMessage(rows, m) && i + kPokesCounted >= n) counted.push_back(m);
          }
          s->rainHearts(counted);
        }
        s->reloadList();
        s->scrollListViewToBottomWithAnimated(false);
        // When the content is shorter than the list, the user cannot scroll to trigger paging, so
        // a check is scheduled 0.2 s later instead.
        if (s->listView_ && s->listView_->contentSize().height < s->listView_->bounds().height()) {
          platform::Timer::scheduledSeconds(kShortListPagingDelay, false, [weak] {
            if (auto again = weak.lock()) again->checkPaging();
          });
        }
      });
}

double THMessageViewController::rowHeight(const THListRows& rows, size_t index) {
  return THListCellFactory::heightWithFactories(cellFactories_,
                                                platform::IndexPath::forRow(static_cast<int64_t>(index), 0), rows);
}

// Asks for older messages only while the list is scrolled less than 60 points from its top, older
// messages may still exist, and no page is already on its way. loading_ stays set until showPage.
void THMessageViewController::checkPaging() {
  if (!listView_ || !messages_) return;
  if (listView_->contentOffset().y >= kPagingOffset || isReachFirstMessage_ || loading_) return;
  loading_ = true;
  // Server times are whole seconds: the page goes on from the oldest shown date itself, and the
  // messages of that date already shown are dropped from it.
  std::optional<platform::Date> reference;
  size_t shownAtDate = 0;
  // Finds the oldest dated row and counts the rows at that exact date; rows without a date are
  // skipped. For example, dates 100, 100, 105 give reference 100 and shownAtDate 2.
  for (const auto& row : *messages_) {
    auto m = std::dynamic_pointer_cast<THMessage>(row);
    if (!m || !m->date()) continue;
    if (!reference || *m->date() < *reference) {
      reference = m->date();
      shownAtDate = 0;
    }
    if (*m->date() == *reference) ++shownAtDate;
  }
  std::weak_ptr<THMessageViewController> weak = self();
  // A null response becomes an empty page, which still clears loading_ in showPage and marks the
  // first message as reached.
  auto answer = [weak](const std::shared_ptr<THMessageServiceResponse>& response) {
    auto s = weak.lock();
    if (!s) return;
    s->showPage(response ? response->messages : std::vector<std::shared_ptr<THMessage>>{});
  };
  if (reference) {
    messageService_->messagesForPageBefore(*reference, shownAtDate, kPageSize, answer);
  } else {
    // With no dated row shown, the page ends at the current server time.
    messageService_->messagesBeforeDate(THDateUtil::serverDate(), kPageSize, answer);
  }
}

void THMessageViewController::showPage(const std::vector<std::shared_ptr<THMessage>>& page) {
  loading_ = false;
  showPageRows(page);
  // std::exchange clears the flag, so a fetch put off by viewWillAppear runs exactly once.
  if (std::exchange(fetchWhenPageLoaded_, false)) fetchNewMessageFromServer();
}

void THMessageViewController::showPageRows(const std::vector<std::shared_ptr<THMessage>>& page) {
  // The rows were dropped meanwhile (background): the next load from the store shows them.
  if (!messages_ || !listView_) return;
  auto& rows = *messages_;
  // A page message counts as already shown only when the same object is already a row.
  std::unordered_set<const platform::ValueObject*> shown;
  for (const auto& row : rows) shown.insert(row.get());
  std::vector<std::shared_ptr<THMessage>> fresh;
  for (const auto& m : page) {
    if (m && !shown.count(m.get())) fresh.push_back(m);
  }
  // Fewer than 10 new messages means the oldest has been reached: no placeholder goes back in
  // front, and checkPaging stops asking.
  isReachFirstMessage_ = fresh.size() < static_cast<size_t>(kPageSize);
  THListRows front = THMessageListParser::messageListWithMessages(fresh);
  const bool hadLoadingRow = !rows.empty() && messageScreenIsLoadingRow(rows.front());
  if (hadLoadingRow) rows.erase(rows.begin());
  if (!isReachFirstMessage_) front.insert(front.begin(), THLoadingPlaceHolder::sharedPlaceHolder());
  // The count of new front rows, including the new placeholder, is taken before the old rows are
  // joined behind them.
  const size_t added = front.size();
  THListRows combined = std::move(front);
  combined.insert(combined.end(), rows.begin(), rows.end());
  rows = std::move(combined);
  platform::Point offset = listView_->contentOffset();
  if (!fresh.empty()) {
    double grown = 0;
    // The offset moves down by the height of the new front rows, less the old placeholder's 60, so
    // the rows in view stay where they were. For example, a placeholder of 60 plus rows of 40, 80
    // and 80 gives 260 − 60 = 200.
    for (size_t i = 0; i < added; ++i) grown += rowHeight(rows, i);
    if (hadLoadingRow) grown -= kLoadingRowHeight;
    offset.y += grown;
  }
  reloadList();
  listView_->scrollRectToVisible(Rect(offset.x, offset.y, listView_->bounds().width(), listView_->bounds().height()),
                                 false);
  EVR::trackCustomEvent(std::string("twynwords.getmore"), Value());
}

// Only the partner's pokes are read. The text before the first '|' (the whole content when there
// is none) must be one to six digits. Each later poke overrides the count, so a last poke that is
// not a number gives 0. For example, "12|..." gives 12.
int32_t THMessageViewController::heartRainCount(const std::vector<std::shared_ptr<THMessage>>& appended) {
  int32_t count = 0;
  for (const auto& m : appended) {
    if (!m || m->type() != kTHMessageTypePoke || m->isOwnerMessage) continue;
    const std::string content = m->content().value_or("");
    const std::string first = content.substr(0, content.find('|'));
    int32_t n = 0;
    bool digits = !first.empty() && first.size() <= 6;
    for (char c : first) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    count = digits ? n : 0;
  }
  return count;
}

void THMessageViewController::rainHearts(const std::vector<std::shared_ptr<THMessage>>& appended) {
  const int32_t count = heartRainCount(appended);
  // The count is recorded and the rain played only when it is above zero and the view exists.
  if (count > 0 && view()) {
    lastHeartRainCount_ = count;
    THHeartRainAnimation::sharedAnimation()->playAnimationInView(view(), count);
  }
}

void THMessageViewController::serviceReceviceMessages(THMessageReceiveService&,
                                                      const std::vector<std::shared_ptr<THMessage>>& messages) {
  // While the rows are dropped (background) nothing changes: the next load shows them from the store.
  if (messages.empty() || !messages_) return;
  std::vector<std::shared_ptr<THMessage>> appended;
  for (const auto& m : messages) {
    // Only messages the parser actually appended count for the hearts.
    if (THMessageListParser::messageListAppendMessage(*messages_, m)) appended.push_back(m);
  }
  rainHearts(appended);
  reloadList();
  // The list is not scrolled while the user is touching or dragging it.
  if (listView_ && !listView_->isTracking() && !listView_->isDragging()) scrollListViewToBottomWithAnimated(true);
}

void THMessageViewController::handleMessageStateChanged(const std::shared_ptr<THMessage>& message) {
  if (!message || !messages_ || !listView_) return;
  // The message's row is found by pointer identity.
  const auto it =
      std::find(messages_->begin(), messages_->end(), std::static_pointer_cast<platform::ValueObject>(message));
  if (it == messages_->end()) {
    // A poke sent from the poke screen while this chat waited beneath it: it joins the rows once
    // delivered, as the partner's chat shows it.
    if (message->type() == kTHMessageTypePoke && message->state() == kTHMessageStateSent &&
        THMessageListParser::messageListAppendMessage(*messages_, message)) {
      reloadList();
      scrollListViewToBottomWithAnimated(false);
    }
    return;
  }
  const auto path = platform::IndexPath::forRow(static_cast<int64_t>(it - messages_->begin()), 0);
  const auto visible = listView_->indexPathsForVisibleRows();
  // A row out of view is not redrawn here; it shows the new state when it is next drawn.
  if (std::find(visible.begin(), visible.end(), path) == visible.end()) return;
  listView_->beginUpdates();
  listView_->reloadRowsAtIndexPaths({path}, platform::TableViewRowAnimation::None);
  listView_->endUpdates();
}

void THMessageViewController::submitMessage(const std::shared_ptr<THMessage>& message) {
  message->setHasReadFlag(true);
  THMessageSendService::sharedService()->sendMessage(message);
  // The message is still sent and saved while the rows are dropped; it then shows on the next load
  // from the store.
  if (messages_) THMessageListParser::messageListAppendMessage(*messages_, message);
  THMessageDataBase::sharedDataBase()->save();
  reloadList();
  scrollListViewToBottomWithAnimated(false);
}

void THMessageViewController::inputViewControllerDidSubmitWithMessage(THMessageInputViewController&,
                                                                      const std::shared_ptr<THMessage>& message) {
  if (message) submitMessage(message);
}

void THMessageViewController::inputViewControllerWillChangeToFrame(THMessageInputViewController&, const Rect& frame) {
  if (!listView_ || !view()) return;
  std::weak_ptr<THMessageViewController> weak = self();
  // The list's new height is the view height less the top bar and the input bar's coming height.
  const double height = view()->bounds().height() - kTopBarHeight - frame.size.height;
  platform::View::animateWithDuration(
      THMessageInputView::kAnimationDuration, 0, platform::ViewAnimationOptions::BeginFromCurrentState,
      [weak, height] {
        if (auto s = weak.lock()) {
          const Rect f = s->listView_->frame();
          s->listView_->setFrame(Rect(f.origin.x, f.origin.y, f.size.width, height));
        }
      },
      [weak](bool) {
        auto s = weak.lock();
        if (!s || !s->listView_) return;
        const bool keyboard = s->inputViewController_->enableKeyboard();
        if (keyboard && s->messages_ && !s->messages_->empty()) s->scrollListViewToBottomWithAnimated(true);
        // After the animation, the keyboard-hiding button is fitted to the list's new frame and
        // shown only while the keyboard is on.
        s->disableKeyboardBtn_->setFrame(s->listView_->frame());
        s->disableKeyboardBtn_->setHidden(!keyboard);
      });
}

void THMessageViewController::handleAppDidEnterBackground() {
  // Dropping the rows makes every data source call answer as if the list were empty, so the reload
  // clears the list.
  messages_.reset();
  reloadList();
}

void THMessageViewController::handleAppBecomeActive() {
  // Reloads from the store only when the rows were dropped, then fetches new messages
  // kActiveFetchDelay (0.5 s) later.
  if (!messages_) loadLocalMessages();
  std::weak_ptr<THMessageViewController> weak = self();
  platform::Timer::scheduledSeconds(kActiveFetchDelay, false, [weak] {
    if (auto s = weak.lock()) s->fetchNewMessageFromServer();
  });
}

// --- List

int64_t THMessageViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return messages_ ? static_cast<int64_t>(messages_->size()) : 0;
}

std::optional<double> THMessageViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                const platform::IndexPath& path) {
  if (!messages_) return 0.0;
  return THListCellFactory::heightWithFactories(cellFactories_, path, *messages_);
}

std::shared_ptr<platform::TableViewCell> THMessageViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // A static empty list gives the factories a valid reference while the rows are dropped.
  static const THListRows kNoRows;
  return THListCellFactory::cellWithFactories(cellFactories_, table, messages_ ? *messages_ : kNoRows, path);
}

void THMessageViewController::tableViewDidDeselectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) {
  handleHideKeyboard();
}

void THMessageViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  inputViewController_->setEnableKeyboard(false);
}

void THMessageViewController::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView&, bool decelerate) {
  // When the drag ends with deceleration, the check waits for scrollViewDidEndDecelerating
  // instead.
  if (!decelerate) checkPaging();
}

void THMessageViewController::scrollViewDidEndDecelerating(platform::ScrollView&) {
  checkPaging();
}

void THMessageViewController::scrollViewDidScrollToTop(platform::ScrollView&) {
  checkPaging();
}

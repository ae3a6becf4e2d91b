/*
 * Shows the couple's favourite messages from the local store in pages of 20 and lets the user
 * refresh, page, select and remove them, play voice favourites and open pictures. The views are
 * built by hand in loadView and wired in viewDidLoad, which needs those buttons, and both use
 * self(), so the screen must be owned by a shared_ptr. messages_ is the one row list that the data
 * source, paging, edit mode and removal all read and change. While more may come, its last row is
 * the shared loading placeholder. selectedIds_ keeps the selection by id. currentPlayingMessage_
 * links a play tap, the sound fetch and the player listener.
 */
#include "app/chat/favorites/THMessageFavoriteViewController.h"

#include <fmt/format.h>

#include <algorithm>

#include "SNSLib/Foundation/SLConsole.h"
#include "analytics/EVR.h"
#include "app/chat/cells/THLoadingCellFactory.h"
#include "app/chat/favorites/THFavoriteMessageAttachment.h"
#include "app/chat/favorites/THFavoriteMessageService.h"
#include "app/chat/favorites/cells/THFavorMessageAudioView.h"
#include "app/chat/favorites/cells/THFavorMessageCell.h"
#include "app/chat/favorites/cells/THFavorMessageCellFactory.h"
#include "app/chat/favorites/cells/THFavorMessageImageView.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/voice/SNSAmrAudioPlayer.h"
#include "app/chat/voice/THMessageSoundDataService.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIDevice.h"

namespace {

using platform::IndexPath;
using platform::Value;

// Reads a cell's position from a notification object. Anything that is not a dictionary with a
// numeric "row" gives no path, so the caller ignores the notification.
std::optional<IndexPath> favoriteScreenPath(const Value& v) {
  if (!v.isDictionary() || !v["row"].isNumber()) return std::nullopt;
  return IndexPath{v["section"].int64Value(), v["row"].int64Value()};
}

// Sets the shared audio session category. A failure is only logged and is not reported to the
// caller.
void favoriteScreenSetCategory(const char* category) {
  platform::ErrorInfo error;
  if (!platform::AudioSession::sharedInstance().setCategory(category, &error)) {
    SLConsole::sllog("set audio session error: {}", error.localizedDescription);
  }
}

}  // namespace

// The screen's voice-player delegate: holds the screen weakly.
class THMessageFavoriteViewControllerListener : public SNSAmrAudioPlayerDelegate {
 public:
  explicit THMessageFavoriteViewControllerListener(std::weak_ptr<THMessageFavoriteViewController> screen)
      : screen_(std::move(screen)) {}
  // Both ways a voice can end go to playerStopped. Once the screen is gone the weak lock fails and
  // nothing happens.
  void playerDidStopAllSound(SNSAmrAudioPlayer&) override {
    if (auto s = screen_.lock()) s->playerStopped();
  }
  void playerDidFinishPlayWithAudioIdentifier(SNSAmrAudioPlayer&, int32_t, const std::optional<std::string>&) override {
    if (auto s = screen_.lock()) s->playerStopped();
  }

 private:
  std::weak_ptr<THMessageFavoriteViewController> screen_;
};

// The cell and height helpers get these factories in this order. The observers capture the raw
// screen and their tokens are kept in observers_. Play and view-image notifications carry a
// row/section dictionary, while the selection notification carries the cell itself.
THMessageFavoriteViewController::THMessageFavoriteViewController() {
  service_ = std::make_shared<THFavoriteMessageService>();
  cellFactroies_ = {std::make_shared<THTextFavorMessageCellFactroy>(),
                    std::make_shared<THAudioFavorMessageCellFactory>(),
                    std::make_shared<THImageFavorMessageCellFactory>(), std::make_shared<THLoadingCellFactory>()};
  soundDataService_ = std::make_shared<THMessageSoundDataService>();
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserverForName(
      THFavorMessageCell::kSelectedNotification, Value(),
      [this](const platform::Notification& n) { handleCellSelected(n.object.objectAs<platform::TableViewCell>()); }));
  observers_.push_back(center.addObserverForName(THFavorMessageAudioView::kRequestToPlayNotification, Value(),
                                                 [this](const platform::Notification& n) {
                                                   if (auto p = favoriteScreenPath(n.object))
                                                     handleCellRequestToPlay(*p);
                                                 }));
  observers_.push_back(center.addObserverForName(THFavorMessageImageView::kRequestToViewImageNotification, Value(),
                                                 [this](const platform::Notification& n) {
                                                   if (auto p = favoriteScreenPath(n.object))
                                                     handleCellRequestToViewImage(*p);
                                                 }));
  observers_.push_back(
      center.addObserverForName(platform::UIDevice::kProximityStateDidChangeNotification, Value(),
                                [this](const platform::Notification&) { handleProximityStateChanged(); }));
}

// Detaches the list from the screen so the list has no data source or completion delegate left
// pointing at it.
THMessageFavoriteViewController::~THMessageFavoriteViewController() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setCompleteDelegateNull();
  }
}

// Relies on shared ownership. Calling this on a screen not held by a shared_ptr fails inside
// shared_from_this.
std::shared_ptr<THMessageFavoriteViewController> THMessageFavoriteViewController::self() {
  return std::static_pointer_cast<THMessageFavoriteViewController>(shared_from_this());
}

// Lays the views out from the screen bounds: a 44-point bar, a centred title, and the list filling
// the rest below the bar. For w = 320 the title spans x 80 to 240 and the guide image sits at x
// 80. The return and delete buttons share the top-left corner, and only one of them shows at a
// time.
void THMessageFavoriteViewController::loadView() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::hex(0xFDF3F5));
  setView(root);
  const double w = screen.width();
  auto bar = std::make_shared<View>(Rect(0, 0, w, 44));
  bar->setBackgroundColor(Color::hex(0xFE7493));
  root->addSubview(bar);
  auto title = std::make_shared<Label>(Rect(80, 0, w - 160, 44));
  title->setText("收藏");
  title->setBackgroundColor(Color::clear());
  title->setTextColor(Color::whiteColor());
  title->setFont(Font::boldSystemFont(18));
  title->setTextAlignment(TextAlignment::Center);
  root->addSubview(title);
  returnBtn_ = std::make_shared<Button>(Rect(6, 6, 56, 32));
  returnBtn_->setTitle("返回", ControlState::Normal);
  returnBtn_->setTag(kTagReturn);
  root->addSubview(returnBtn_);
  deleteBtn_ = std::make_shared<Button>(Rect(6, 7, 60, 30));
  deleteBtn_->setTag(kTagDelete);
  deleteBtn_->setTitleColor(Color::whiteColor(), ControlState::Normal);
  root->addSubview(deleteBtn_);
  editBtn_ = std::make_shared<Button>(Rect(w - 62, 6, 56, 32));
  editBtn_->setTitle(kEditTitle, ControlState::Normal);
  editBtn_->setTitle(kEditTitle, ControlState::Highlighted);
  editBtn_->setTag(kTagEdit);
  root->addSubview(editBtn_);
  listView_ = std::make_shared<SLDragRefreshTableView>(Rect(0, 44, w, screen.height() - 44));
  listView_->setTag(kTagList);
  listView_->setBackgroundColor(Color::clear());
  listView_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
  root->addSubview(listView_);
  guideImgView_ = std::make_shared<ImageView>(Rect((w - 160) / 2, 160, 160, 120));
  guideImgView_->setImage(Image::imageNamed("fav_guide.png"));
  guideImgView_->setTag(kTagGuide);
  root->addSubview(guideImgView_);

  std::weak_ptr<THMessageFavoriteViewController> weak = self();
  // Wraps a member action into a button action that holds the screen weakly. A tap that comes
  // after the screen is gone does nothing, and the buttons never keep the screen alive.
  auto on = [weak](void (THMessageFavoriteViewController::*action)()) {
    return [weak, action](const std::shared_ptr<Control>&) {
      if (auto screen = weak.lock()) (screen.get()->*action)();
    };
  };
  editBtn_->addTarget(this, on(&THMessageFavoriteViewController::handleEditBtnTapped), ControlEvents::TouchUpInside);
  deleteBtn_->addTarget(this, on(&THMessageFavoriteViewController::handleDeleteBtnTapped),
                        ControlEvents::TouchUpInside);
  returnBtn_->addTarget(this, on(&THMessageFavoriteViewController::handleReturn), ControlEvents::TouchUpInside);
}

void THMessageFavoriteViewController::viewDidLoad() {
  // Made here, not in the constructor, because self() needs the shared ownership that exists only
  // after construction.
  listener_ = std::make_shared<THMessageFavoriteViewControllerListener>(self());
  deleteBtn_->setHidden(true);
  guideImgView_->setHidden(true);
  listView_->setDelegate(std::static_pointer_cast<SLDragRefreshTableDelegate>(self()));
  listView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
  // The stretchable caps keep the red background's corners intact as setDeleteTitle widens the
  // button.
  if (auto red = platform::Image::imageNamed("btn_red_delete.png")) {
    deleteBtn_->setBackgroundImage(red->stretchableImage(15, 10), platform::ControlState::Normal);
  }
  // Shows the local copy at once, before any server answer comes in.
  loadMessages();
}

void THMessageFavoriteViewController::viewDidAppear(bool) {
  EVR::trackPageViewBegin("favoriteMsg");
  std::weak_ptr<THMessageFavoriteViewController> weak = self();
  // The first page is re-read only after a successful sync, with the offset reset to 0. A failed
  // sync leaves the shown rows as they are.
  service_->syncMessagesWithBlock([weak](const std::shared_ptr<THFavorMessageServiceResponse>& response) {
    auto screen = weak.lock();
    if (!screen || !response || !response->success()) return;
    screen->fetchOffset_ = 0;
    screen->loadMessages();
  });
}

void THMessageFavoriteViewController::viewWillDisappear(bool) {
  // Leaving the screen ends playback and turns off proximity monitoring, so the sensor no longer
  // switches audio for a screen that is not shown.
  SNSAmrAudioPlayer::sharedPlayer()->stopAllSound();
  platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
}

void THMessageFavoriteViewController::viewDidDisappear(bool) {
  EVR::trackPageViewEnd("favoriteMsg");
}

// Releases every view. loadMessages and the answer blocks check listView_ first, because it can be
// null after this.
void THMessageFavoriteViewController::viewDidUnload() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setCompleteDelegateNull();
  }
  listView_.reset();
  editBtn_.reset();
  deleteBtn_.reset();
  returnBtn_.reset();
  guideImgView_.reset();
}

void THMessageFavoriteViewController::handleReturn() {
  platform::ViewController::handleReturn();
  SNSAmrAudioPlayer::sharedPlayer()->stopAllSound();
}

// Replaces the rows with one page of the not-removed favourites starting at fetchOffset_ and moves
// the offset past it. A full page means more may exist. For example, 20 favourites give 21 rows
// including the placeholder and allow paging. 7 favourites give 7 rows and mark the end.
void THMessageFavoriteViewController::loadMessages() {
  auto page = THFavoriteMessageDataBase::sharedDataBase()->messagesWithoutDeleteStateOffset(fetchOffset_, kPageSize);
  messages_.assign(page.begin(), page.end());
  fetchOffset_ += static_cast<int32_t>(page.size());
  if (page.size() == static_cast<size_t>(kPageSize)) {
    isReachFinalMessage_ = false;
    messages_.push_back(THLoadingPlaceHolder::sharedPlaceHolder());
  } else {
    isReachFinalMessage_ = true;
  }
  if (!listView_) return;
  // An empty list is hidden so the guide image behind it can be seen.
  listView_->setHidden(messages_.empty());
  listView_->reloadData();
}

// Each row count also toggles the views: an empty list shows the guide and hides the edit button.
// The placeholder counts as a row.
int64_t THMessageFavoriteViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  const bool empty = messages_.empty();
  if (guideImgView_) guideImgView_->setHidden(!empty);
  if (editBtn_) editBtn_->setHidden(empty);
  return static_cast<int64_t>(messages_.size());
}

std::optional<double> THMessageFavoriteViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                        const IndexPath& path) {
  return THListCellFactory::heightWithFactories(cellFactroies_, path, messages_);
}

std::shared_ptr<platform::TableViewCell> THMessageFavoriteViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& path) {
  auto cell = THListCellFactory::cellWithFactories(cellFactroies_, table, messages_, path);
  // Every editable cell gets the current mode without animation. While editing, it also gets its
  // mark from selectedIds_, so a reused or reloaded cell shows the right selection.
  if (auto editable = std::dynamic_pointer_cast<THMessageCellProtocol>(cell)) {
    editable->setCellEditing(isEditing_, false);
    if (isEditing_) {
      auto message = messageAt(path);
      editable->setIsDelete(message && isSelected(*message));
    }
  }
  return cell;
}

platform::TableViewCellEditingStyle THMessageFavoriteViewController::tableViewEditingStyleForRowAtIndexPath(
    platform::TableView&, const IndexPath&) {
  // Every row, the placeholder included, reports the delete style.
  return platform::TableViewCellEditingStyle::Delete;
}

void THMessageFavoriteViewController::dragRefreshTableViewRequestUpdate(SLDragRefreshTableView& table,
                                                                        std::optional<platform::Date>) {
  // Pull-to-refresh is refused while editing. The spinner is ended at once so it does not hang.
  if (isEditing_) {
    table.setLoadCompleted();
    return;
  }
  std::weak_ptr<THMessageFavoriteViewController> weak = self();
  service_->syncMessagesWithBlock([weak](const std::shared_ptr<THFavorMessageServiceResponse>& response) {
    auto screen = weak.lock();
    if (!screen) return;
    if (response && response->success()) {
      screen->fetchOffset_ = 0;
      screen->loadMessages();
    }
    // The spinner ends after both success and failure, but not when the screen is already gone.
    if (screen->listView_) screen->listView_->setLoadCompleted();
  });
}

// Paging is checked only when scrolling comes to rest, either here or when a drag ends without any
// deceleration.
void THMessageFavoriteViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  SLDragRefreshTableDelegate::scrollViewDidEndDecelerating(scrollView);
  loadMoreIfAtEnd();
}

void THMessageFavoriteViewController::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView,
                                                                             bool decelerate) {
  SLDragRefreshTableDelegate::scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
  if (!decelerate) loadMoreIfAtEnd();
}

bool THMessageFavoriteViewController::lastRowIsPlaceHolder() const {
  // The placeholder is recognised by pointer identity with the one shared instance.
  return !messages_.empty() && messages_.back() == THLoadingPlaceHolder::sharedPlaceHolder();
}

// Nothing loads while editing, because the placeholder is out of the list then.
void THMessageFavoriteViewController::loadMoreIfAtEnd() {
  if (isEditing_ || !listView_) return;
  const double offset = listView_->contentOffset().y;
  const double contentHeight = listView_->contentSize().height;
  const double visible = listView_->bounds().height();
  // Loads when the offset is within kLoadMoreMargin of the bottom, or when the content is shorter
  // than the list. For example, with content 1000 and visible 500, loading starts once the offset
  // passes 440.
  if (!(offset > contentHeight - visible - kLoadMoreMargin || contentHeight < listView_->frame().height())) return;
  if (isReachFinalMessage_) return;
  // With fewer than 2 rows, the next page is read from the local store instead of the server.
  if (messages_.size() < 2) {
    loadMessages();
    return;
  }
  std::weak_ptr<THMessageFavoriteViewController> weak = self();
  // Passes the row count with the placeholder included. The service then decides whether to ask
  // the server.
  service_->loadMoreMessagesWithLastMessages(
      messages_.size(), [weak](const std::shared_ptr<THFavorMessageServiceResponse>& response) {
        auto screen = weak.lock();
        if (!screen) return;
        // A missing response counts as an empty page, and an empty page marks the end.
        const auto& fresh = response ? response->messages : THFavorMessageServiceResponse::Messages{};
        THListRows rows = screen->messages_;
        // The new favourites are appended after the shown ones, replacing the old placeholder. A
        // new placeholder is added only when a full page of 20 or more arrived.
        if (screen->lastRowIsPlaceHolder()) rows.pop_back();
        rows.insert(rows.end(), fresh.begin(), fresh.end());
        if (fresh.size() >= static_cast<size_t>(kPageSize)) {
          screen->isReachFinalMessage_ = false;
          rows.push_back(THLoadingPlaceHolder::sharedPlaceHolder());
        } else {
          screen->isReachFinalMessage_ = true;
        }
        screen->messages_ = std::move(rows);
        if (screen->listView_) screen->listView_->reloadData();
      });
}

// Sizes the button to its title plus 26 points, keeping its origin and height. For example, a
// 40-point title gives a 66-point button. The resize is animated over 0.2 s only when asked.
void THMessageFavoriteViewController::setDeleteTitle(const std::string& title, bool animated) {
  deleteBtn_->setTitle(title, platform::ControlState::Normal);
  deleteBtn_->setTitle(title, platform::ControlState::Highlighted);
  const double width = deleteBtn_->titleLabel()->sizeThatFits(platform::Size{1000, 44}).width + 26;
  const platform::Rect f = deleteBtn_->frame();
  auto button = deleteBtn_;
  auto resize = [button, f, width] { button->setFrame(platform::Rect(f.origin.x, f.origin.y, width, f.height())); };
  if (animated) {
    platform::View::animateWithDuration(0.2, resize);
  } else {
    resize();
  }
}

// Toggles edit mode and stops any voice first. Leaving edit mode clears the needDelete flags and
// the selection and brings back the return button.
void THMessageFavoriteViewController::handleEditBtnTapped() {
  SNSAmrAudioPlayer::sharedPlayer()->stopAllSound();
  if (isEditing_) {
    for (const auto& m : selectedMessages()) m->needDelete = false;
    deleteBtn_->setHidden(true);
    returnBtn_->setHidden(false);
    selectedIds_.clear();
    editBtn_->setTitle(kEditTitle, platform::ControlState::Normal);
    editBtn_->setTitle(kEditTitle, platform::ControlState::Highlighted);
    // The placeholder goes back only when more may come and it is not already there. The inserted
    // row index is the new count minus 1.
    if (!isReachFinalMessage_ && !lastRowIsPlaceHolder()) {
      messages_.push_back(THLoadingPlaceHolder::sharedPlaceHolder());
      listView_->insertRowsAtIndexPaths({IndexPath{0, static_cast<int64_t>(messages_.size()) - 1}},
                                        platform::TableViewRowAnimation::None);
    }
  } else {
    deleteBtn_->setHidden(false);
    returnBtn_->setHidden(true);
    editBtn_->setTitle(kCancelTitle, platform::ControlState::Normal);
    editBtn_->setTitle(kCancelTitle, platform::ControlState::Highlighted);
    setDeleteTitle(kDeleteTitle, false);
    // The placeholder leaves the list while editing so it cannot be selected. After pop_back, the
    // removed index equals the new count, so 21 rows means row 20 is removed.
    if (lastRowIsPlaceHolder()) {
      messages_.pop_back();
      listView_->deleteRowsAtIndexPaths({IndexPath{0, static_cast<int64_t>(messages_.size())}},
                                        platform::TableViewRowAnimation::None);
    }
  }
  // The flag flips only after the row changes, then every visible cell animates into the new mode
  // with its mark cleared.
  isEditing_ = !isEditing_;
  for (const auto& cell : listView_->visibleCells()) {
    if (auto editable = std::dynamic_pointer_cast<THMessageCellProtocol>(cell)) {
      editable->setCellEditing(isEditing_, true);
      editable->setIsDelete(false);
    }
  }
  // After leaving edit mode the restored placeholder may be in view, so paging is checked again.
  loadMoreIfAtEnd();
  EVR::trackCustomEvent(std::string("twynwords.collection.edit"), Value());
}

std::shared_ptr<THFavoriteMessage> THMessageFavoriteViewController::messageAt(const IndexPath& path) const {
  // Gives null for a row out of range or for the placeholder, which is not a THFavoriteMessage.
  if (path.row < 0 || static_cast<size_t>(path.row) >= messages_.size()) return nullptr;
  return std::dynamic_pointer_cast<THFavoriteMessage>(messages_[static_cast<size_t>(path.row)]);
}

void THMessageFavoriteViewController::handleCellSelected(const std::shared_ptr<platform::TableViewCell>& cell) {
  // Selection works only in edit mode. A message without an identifier cannot be selected.
  if (!isEditing_ || !cell || !listView_) return;
  auto path = listView_->indexPathForCell(*cell);
  if (!path) return;
  auto message = messageAt(*path);
  if (!message || !message->identifier()) return;
  const std::string id = *message->identifier();
  auto found = std::find(selectedIds_.begin(), selectedIds_.end(), id);
  if (found == selectedIds_.end()) {
    selectedIds_.push_back(id);
    message->needDelete = true;
  } else {
    selectedIds_.erase(found);
    message->needDelete = false;
  }
  // The title shows the count, for example "删除(3)" for three ids.
  setDeleteTitle(selectedIds_.empty() ? std::string(kDeleteTitle) : fmt::format("删除({})", selectedIds_.size()), true);
  if (auto editable = std::dynamic_pointer_cast<THMessageCellProtocol>(cell)) {
    // The cell flips its own mark rather than reading the selection.
    editable->setIsDelete(!editable->isDelete());
  }
}

bool THMessageFavoriteViewController::isSelected(const THFavoriteMessage& message) const {
  const auto id = message.identifier();
  // Matched by identifier, so a refreshed object with the same id stays selected. A message
  // without an id is never selected.
  return id && std::find(selectedIds_.begin(), selectedIds_.end(), *id) != selectedIds_.end();
}

std::vector<std::shared_ptr<THFavoriteMessage>> THMessageFavoriteViewController::selectedMessages() const {
  std::vector<std::shared_ptr<THFavoriteMessage>> out;
  for (const auto& row : messages_) {
    auto m = std::dynamic_pointer_cast<THFavoriteMessage>(row);
    if (m && isSelected(*m)) out.push_back(m);
  }
  return out;
}

void THMessageFavoriteViewController::handleDeleteBtnTapped() {
  // Row indices are collected before anything is erased, so they match the rows the list still
  // shows for the animated removal.
  if (!selectedIds_.empty()) {
    // The live favourites of the selected ids: a refresh since the selection made new objects.
    std::vector<IndexPath> rows;
    for (size_t i = 0; i < messages_.size(); ++i) {
      auto m = std::dynamic_pointer_cast<THFavoriteMessage>(messages_[i]);
      if (m && isSelected(*m)) rows.push_back(IndexPath{0, static_cast<int64_t>(i)});
    }
    for (const auto& m : THFavoriteMessageDataBase::sharedDataBase()->messagesWithoutDeleteState()) {
      if (m && isSelected(*m)) m->setState(THFavoriteMessage::kStateRemoved);
    }
    std::erase_if(messages_, [&](const auto& row) {
      auto m = std::dynamic_pointer_cast<THFavoriteMessage>(row);
      return m && isSelected(*m);
    });
    // The removed state is saved before the service sends the waiting removals. The send's answer
    // is ignored.
    THFavoriteMessageDataBase::sharedDataBase()->save();
    service_->syncDeletedMessagesWithBlock([](const auto&) {});
    listView_->deleteRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Automatic);
  }
  // The delete button is visible only while editing, so this toggle leaves edit mode. With nothing
  // selected, it only does that.
  handleEditBtnTapped();
  EVR::trackCustomEvent(std::string("twynwords.collection.delete"), Value());
}

void THMessageFavoriteViewController::handleCellRequestToPlay(const IndexPath& path) {
  auto message = messageAt(path);
  if (!message) return;
  // The message playing before the tap is kept so that tapping it again only stops it.
  auto wasPlaying = currentPlayingMessage_;
  SNSAmrAudioPlayer::sharedPlayer()->stopAllSound();
  // A voice still loading has no sound for the player to stop: it stops here.
  if (currentPlayingMessage_) playerStopped();
  if (message == wasPlaying) return;
  currentPlayingMessage_ = message;
  message->isPlaying = true;
  refreshListViewWithMessage(message);
  auto attachment = message->attachment();
  // Anything without an attachment of type 1, or without a sound identifier, ends the playing
  // state it has just shown.
  if (!attachment || attachment->type() != 1) {
    playerStopped();
    return;
  }
  THSoundAttachment sound(*attachment);
  if (!sound.identifier || sound.identifier->empty()) {
    playerStopped();
    return;
  }
  std::weak_ptr<THMessageFavoriteViewController> weak = self();
  std::weak_ptr<THFavoriteMessage> weakMessage = message;
  soundDataService_->getAudioDataWithSoundIdentifier(*sound.identifier, [weak, weakMessage](const auto& response) {
    auto screen = weak.lock();
    auto playing = weakMessage.lock();
    // Only the voice still wanted plays: a stop or another tap since the request wins.
    if (!screen || !playing || screen->currentPlayingMessage_ != playing) return;
    // A clip that cannot be fetched ends the playing state it showed.
    if (!response || response->code() != 0) {
      screen->playerStopped();
      return;
    }
    platform::ErrorInfo error;
    auto& session = platform::AudioSession::sharedInstance();
    // A failed session setup is only logged, and playback is still tried.
    if (!session.setCategory(platform::AudioSession::kCategoryPlayback, &error) || !session.setActive(true, &error)) {
      SLConsole::sllog("set audio session error: {}", error.localizedDescription);
    }
    // Monitoring lets handleProximityStateChanged switch the category while the voice plays.
    platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(true);
    SNSAmrAudioPlayer::sharedPlayer()->playSoundWithData(response->data(), false, 1.0f, screen->listener_);
  });
}

void THMessageFavoriteViewController::handleProximityStateChanged() {
  // Near the ear the play-and-record category is used, and otherwise plain playback.
  if (platform::UIDevice::currentDevice()->proximityState()) {
    favoriteScreenSetCategory(platform::AudioSession::kCategoryPlayAndRecord);
  } else {
    favoriteScreenSetCategory(platform::AudioSession::kCategoryPlayback);
  }
}

void THMessageFavoriteViewController::playerStopped() {
  // Monitoring is turned off even when nothing was playing.
  platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
  if (!currentPlayingMessage_) return;
  platform::AudioSession::sharedInstance().setActive(false);
  // The message is taken out before its row reloads, so the reloaded cell sees that no voice is
  // playing.
  auto message = std::move(currentPlayingMessage_);
  currentPlayingMessage_.reset();
  message->isPlaying = false;
  refreshListViewWithMessage(message);
}

// Opens the previewer with one picture, using the same URL for the large and small image. A
// missing URL gives an empty string, the index is 0 and deletion is off. Nothing opens without a
// navigator.
void THMessageFavoriteViewController::handleCellRequestToViewImage(const IndexPath& path) {
  auto message = messageAt(path);
  if (!message || !message->attachment()) return;
  THImageAttachment picture(*message->attachment());
  Value info = Value::emptyDictionary();
  info.set("imgeUrlStr", picture.url.value_or(""));
  info.set("smallImgUrlStr", picture.url.value_or(""));
  Value object = Value::emptyDictionary();
  Value list = Value::emptyArray();
  list.push(info);
  object.set("ImgsArray", list);
  object.set("CurrentIndex", 0);
  object.set("CanDelete", 0);
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("imagePreviewer", object, true);
  }
}

void THMessageFavoriteViewController::refreshListViewWithMessage(const std::shared_ptr<THFavoriteMessage>& message) {
  if (!listView_ || !message) return;
  // Looks the row up by pointer identity. A message no longer among the rows, for example after a
  // reload, changes nothing.
  auto at = std::find(messages_.begin(), messages_.end(), std::static_pointer_cast<platform::ValueObject>(message));
  if (at == messages_.end()) return;
  listView_->reloadRowsAtIndexPaths({IndexPath{0, at - messages_.begin()}}, platform::TableViewRowAnimation::None);
}

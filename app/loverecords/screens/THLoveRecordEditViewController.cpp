/*
 * Shows one love record with its comments and replies in a single-section table, and lets the user
 * comment on it, reply to or delete a comment, delete the record and open its photos in a
 * previewer. getRowsAmount flattens the record, its ordered comments and each comment's ordered
 * replies into rows_, and the cell, height and selection methods index that list by row, so they
 * rely on the row count having been asked first. replyType_ moves between idle, comment and reply,
 * and selectedCommentID_ names the comment an action sheet was opened on. Server requests show a
 * masked busy tip, hold the screen weakly, and on success change the shared record database, save
 * it and reload the table. Leaving, by the back button or after a deletion, tells mDelegate first
 * and then pops the navigation controller.
 */
#include "app/loverecords/screens/THLoveRecordEditViewController.h"

#include <algorithm>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveCommentsService.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/photos/previewer/THPreViewInfoObj.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

// The same line limit goes to the record cell's layout and to its height, so the two measure the
// text alike.
constexpr int32_t kRecordLines = 10000;
constexpr const char* kNoticeTitle = "提示";

// Tips go on the app delegate's window, else on the key window; this can still be null when
// neither exists.
std::shared_ptr<platform::View> tipWindow() {
  auto app = platform::Application::sharedApplication();
  std::shared_ptr<platform::View> window = app->delegate() ? app->delegate()->window() : nullptr;
  if (!window) window = app->keyWindow();
  return window;
}

// Every event is sent with an empty value.
void track(const char* event) {
  EVR::trackCustomEvent(std::string(event), Value());
}

}  // namespace

THLoveRecordEditViewController::THLoveRecordEditViewController() = default;

// A busy tip still showing when the screen goes away is closed, so it cannot stay masking the
// window.
THLoveRecordEditViewController::~THLoveRecordEditViewController() {
  if (busy_) busy_->close();
}

// Works only once the controller is held by a shared_ptr; the callbacks and delegates below all
// take their pointer from it.
std::shared_ptr<THLoveRecordEditViewController> THLoveRecordEditViewController::self() {
  return std::static_pointer_cast<THLoveRecordEditViewController>(shared_from_this());
}

// The table fills the space between the top bar and a 42-point strip left at the bottom of the
// 460-point root.
void THLoveRecordEditViewController::loadView() {
  auto root = std::make_shared<platform::View>(Rect{0, 0, 320, 460});
  root->setBackgroundColor(Color::rgba(0.98, 0.97, 0.95));
  auto bar = std::make_shared<platform::View>(Rect{0, 0, 320, kTopBarHeight});
  bar->setBackgroundColor(Color::rgba(254 / 255.0, 180 / 255.0, 197 / 255.0));
  root->addSubview(bar);
  auto title = std::make_shared<platform::Label>(Rect{80, 0, 160, kTopBarHeight});
  title->setText("记录详情");
  title->setFont(platform::Font::boldSystemFont(18));
  title->setTextColor(Color::whiteColor());
  title->setBackgroundColor(Color::clear());
  title->setTextAlignment(platform::TextAlignment::Center);
  bar->addSubview(title);
  backBtn_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  backBtn_->setFrame({5, 7, 50, 30});
  backBtn_->setTitle("返回", platform::ControlState::Normal);
  bar->addSubview(backBtn_);
  deleteBtn_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
  deleteBtn_->setFrame({265, 7, 50, 30});
  deleteBtn_->setTitle("删除", platform::ControlState::Normal);
  bar->addSubview(deleteBtn_);
  table_ = std::make_shared<THReloadTableView>(Rect{0, kTopBarHeight, 320, 460 - kTopBarHeight - 42});
  table_->setBackgroundColor(Color::clear());
  table_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  root->addSubview(table_);
  setView(root);
}

// Every target and callback captures the screen weakly, so the buttons, the tap and the input view
// do not keep it alive.
void THLoveRecordEditViewController::viewDidLoad() {
  std::weak_ptr<THLoveRecordEditViewController> weak = self();
  backBtn_->addTarget(
      this,
      [weak](const auto&) {
        if (auto s = weak.lock()) s->goReturn();
      },
      platform::ControlEvents::TouchUpInside);
  deleteBtn_->addTarget(
      this,
      [weak](const auto&) {
        if (auto s = weak.lock()) s->deleteLoveRecord();
      },
      platform::ControlEvents::TouchUpInside);
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, [weak](platform::GestureRecognizer& recognizer) {
    if (auto s = weak.lock()) s->handleTableTap(recognizer.locationInView(s->table_.get()));
  });
  // The screen is the tap's delegate so gestureRecognizerShouldReceiveTouch can let controls
  // inside cells take their own touches.
  tap->setDelegate(std::static_pointer_cast<platform::GestureRecognizerDelegate>(self()));
  table_->addGestureRecognizer(tap);
  tapGesture_ = tap;
  // The detail form lays the text out afresh (the list keeps a shorter summary on the record).
  if (mLoveRecord) mLoveRecord->despTextViewComponents.reset();
  input_ = THMessageInputView::create();
  input_->maxTextLength = kMaxCommentLength;
  input_->setPlaceHolder(kPlaceholder);
  input_->delegate = std::static_pointer_cast<THMessageInputViewDelegate>(self());
  input_->normalEmojiControl = true;
  input_->addToView(view());
  table_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
  table_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
  table_->reloadData();
  // The field takes the keyboard once the view is on screen (a view outside a window cannot).
  commentAtFirstPending_ = isShowCommentAtFirst;
  if (commentAtFirstPending_ && view()->window()) {
    // When the field refuses the keyboard here, the request stays pending and viewDidAppear makes
    // it again.
    commentAtFirstPending_ = !input_->textView->becomeFirstResponder();
  }
}

// A record counts as on the server only with a nonzero sync flag and a non-empty record ID; a
// record still waiting in the submit queue fails this, so it fetches no comments, takes no new
// comments and is deleted locally.
bool THLoveRecordEditViewController::recordIsOnServer() const {
  return mLoveRecord && mLoveRecord->ifSync().value_or(0) != 0 && !mLoveRecord->recordID().value_or("").empty();
}

void THLoveRecordEditViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  if (commentAtFirstPending_) {
    commentAtFirstPending_ = false;
    input_->textView->becomeFirstResponder();
  }
  // Only records on the server ask for their comments, each time the screen appears.
  if (recordIsOnServer()) fetchComments();
  // The count rebuilds rows_ first, so the scroll to the last row uses the current comments.
  const int64_t rows = getRowsAmount();
  if (rows > 0) table_->scrollToRowAtIndexPath({0, rows - 1}, platform::TableViewScrollPosition::Bottom, true);
}

void THLoveRecordEditViewController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  // The image edit service's flag says a record image was deleted while this screen was hidden; it
  // is cleared before the reload, so each deletion reloads the table once.
  auto images = THRecordImageEditService::sharedService();
  if (images->ifHaveDeleteRecord()) {
    images->setIfHaveDeleteRecord(false);
    table_->reloadData();
  }
}

// A failed fetch shows a tip and leaves the table as it was; a successful one only reloads, and
// the reload reads the rows back from the database.
void THLoveRecordEditViewController::fetchComments() {
  std::weak_ptr<THLoveRecordEditViewController> weak = self();
  auto service = std::make_shared<THLoveCommentsService>();
  service->getLoveCommentWithBlock(mLoveRecord->recordID(), [weak](const auto& response) {
    auto s = weak.lock();
    if (!s) return;
    if (!response->success()) {
      showFailure(*response, "拉取记录详情失败");
      return;
    }
    s->table_->reloadData();
  });
}

// Row 0 is the record, then each comment is followed by its replies. Example: comment A with two
// replies and comment B with none give Record, A, A-reply, A-reply, B, a count of 5. Without a
// record rows_ is left empty and the count is 0.
int64_t THLoveRecordEditViewController::getRowsAmount() {
  rows_.clear();
  if (!mLoveRecord) return 0;
  rows_.push_back({RowKind::Record, nullptr, nullptr});
  auto db = THLoveRecordDataBase::sharedDataBase();
  for (const auto& comment :
       db->orderCommentsInRecord(true, 0, mLoveRecord).value_or(THLoveRecordDataBase::Comments{})) {
    rows_.push_back({RowKind::Comment, comment, nullptr});
    for (const auto& reply : db->orderReplysInComment(true, 0, comment).value_or(THLoveRecordDataBase::Replys{})) {
      rows_.push_back({RowKind::Reply, comment, reply});
    }
  }
  return static_cast<int64_t>(rows_.size());
}

// Row 1 opens the block, or is its only row when the list is just the record and one comment
// (count 2); the last row closes it; all others are middle. With 5 rows: row 1 top, rows 2 and 3
// middle, row 4 bottom. Replies take part in this order like comments.
int32_t THLoveRecordEditViewController::getCommentReplySeq(int64_t row) {
  const auto count = static_cast<int64_t>(rows_.size());
  if (row == 1) return count == 2 ? kCommentSeqSingle : kCommentSeqTop;
  return row == count - 1 ? kCommentSeqBottom : kCommentSeqMiddle;
}

std::string THLoveRecordEditViewController::getLimitLengthDesp(const std::optional<std::string>& text) {
  if (!text) return "";
  // Characters are counted in UTF-16 units, as the text field counts them.
  size_t units = 0, at = 0, cut138 = 0;
  // The length of each UTF-8 sequence is read from its lead byte; a 4-byte sequence is two UTF-16
  // units, any shorter one is one.
  while (at < text->size()) {
    const auto c = static_cast<unsigned char>((*text)[at]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const size_t u = n == 4 ? 2 : 1;
    // cut138 stays at the end of the last whole character that fits in 138 units, so a 2-unit
    // character that straddles unit 138 is left out rather than split.
    if (units + u <= 138) cut138 = at + n;
    units += u;
    at += n;
  }
  // Texts of up to 140 units come back whole; 141 ASCII characters come back as the first 138 plus
  // an ellipsis.
  if (units <= 140) return *text;
  return text->substr(0, cut138) + "…";
}

int64_t THLoveRecordEditViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return getRowsAmount();
}

std::shared_ptr<platform::TableViewCell> THLoveRecordEditViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // A row outside rows_ gets an empty cell rather than indexing past the list.
  if (path.row < 0 || path.row >= static_cast<int64_t>(rows_.size()))
    return std::make_shared<platform::TableViewCell>();
  const Row& row = rows_[static_cast<size_t>(path.row)];
  // The frame is taken from the height method so each cell matches its row's height.
  const auto height = tableViewHeightForRowAtIndexPath(table, path).value_or(44);
  if (row.kind == RowKind::Record) {
    // Only the record cell is reused by identifier; comment and reply cells are made anew for
    // every request.
    auto cell = std::dynamic_pointer_cast<THLoveRecordCell>(
        table.dequeueReusableCellWithIdentifier(THLoveRecordCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<THLoveRecordCell>();
    cell->setFrame({0, 0, 320, height});
    cell->isListCell = false;
    cell->mLoveRecordDelegate = std::static_pointer_cast<THLoveRecordDelegate>(self());
    cell->mLoveRecord = mLoveRecord;
    cell->monthInfoStr.reset();
    cell->layoutLoveRecordCell(false, kRecordLines);
    cell->getImages();
    return cell;
  }
  const int32_t seq = getCommentReplySeq(path.row);
  if (row.kind == RowKind::Comment) {
    auto cell = std::make_shared<THLoveCommentEditCell>();
    cell->setFrame({0, 0, 320, height});
    cell->loveComment = row.comment;
    cell->cellSeq = seq;
    cell->layoutCommentCell();
    cell->getImages();
    return cell;
  }
  auto cell = std::make_shared<THLoveReplyEditCell>();
  cell->setFrame({0, 0, 320, height});
  cell->loveReply = row.reply;
  cell->cellSeq = seq;
  cell->layoutReplyCell();
  return cell;
}

std::optional<double> THLoveRecordEditViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // Rows outside rows_ get zero height.
  if (path.row < 0 || path.row >= static_cast<int64_t>(rows_.size())) return 0.0;
  const Row& row = rows_[static_cast<size_t>(path.row)];
  if (row.kind == RowKind::Record) {
    return THLoveRecordCell::getLoveRecordCellHeight(mLoveRecord, kRecordLines, false, false);
  }
  const int32_t seq = getCommentReplySeq(path.row);
  // Rows that close the block get 16 points below, and comments that open it get 5 above. Example:
  // a single comment measuring 40 is 40 + 5 + 16 = 61 high. A new throwaway text view is used for
  // each measurement.
  const double bottom = (seq == kCommentSeqBottom || seq == kCommentSeqSingle) ? 16 : 0;
  auto text = std::make_shared<SNSTextView>();
  if (row.kind == RowKind::Comment) {
    const double top = (seq == kCommentSeqTop || seq == kCommentSeqSingle) ? 5 : 0;
    return THLoveCommentEditCell::getCommentCellHeight(row.comment, text) + top + bottom;
  }
  return THLoveReplyEditCell::getReplyCellHeight(row.reply, text) + bottom;
}

void THLoveRecordEditViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                      const platform::IndexPath& path) {
  // Row 0, the record, opens no sheet. A reply row carries its comment, so choosing a reply
  // selects the comment it belongs to.
  if (path.row <= 0 || path.row >= static_cast<int64_t>(rows_.size())) return;
  const auto& comment = rows_[static_cast<size_t>(path.row)].comment;
  selectedCommentID_ = comment ? comment->commentID() : std::nullopt;
  commentSheet_ = std::make_shared<platform::ActionSheet>(
      std::string(), std::static_pointer_cast<platform::ActionSheetDelegate>(self()), std::string("取消"), std::nullopt,
      std::vector<std::string>{"回复", "删除"});
  commentSheet_->setDestructiveButtonIndex(1);
  commentSheet_->showInView(view());
}

bool THLoveRecordEditViewController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                                         const platform::Touch& touch) {
  // Walking up from the touched view to the table, any control on the way keeps the touch from the
  // tap, so buttons inside cells still work.
  for (auto view = touch.view(); view; view = view->superview()) {
    if (dynamic_cast<platform::Control*>(view.get())) return false;
    if (view == table_) break;
  }
  return true;
}

void THLoveRecordEditViewController::handleTableTap(platform::Point point) {
  const auto path = table_->indexPathForRowAtPoint(point);
  // A tap on a row acts as a selection; a tap below the rows clears and closes the input.
  if (path) {
    tableViewDidSelectRowAtIndexPath(*table_, *path);
  } else {
    resetInput();
  }
}

void THLoveRecordEditViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  resetInput();
}

// Clears the field, hides the keyboard and puts back the plain placeholder, so the next send is a
// plain comment.
void THLoveRecordEditViewController::resetInput() {
  input_->setTextViewText("");
  input_->hideKeyboard();
  replyType_ = kIdle;
  input_->setPlaceHolder(kPlaceholder);
}

// One cancel and one destructive button, two in all; actionSheetClickedButtonAtIndex tells this
// sheet from the comment sheet by that count.
void THLoveRecordEditViewController::deleteLoveRecord() {
  recordSheet_ = std::make_shared<platform::ActionSheet>(
      std::string(), std::static_pointer_cast<platform::ActionSheetDelegate>(self()), std::string("取消"),
      std::string("删除"));
  recordSheet_->showInView(view());
}

void THLoveRecordEditViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                                     int64_t buttonIndex) {
  auto ask = [this](const char* question) {
    alert_ = std::make_shared<platform::AlertView>(kNoticeTitle, question,
                                                   std::static_pointer_cast<platform::AlertViewDelegate>(self()),
                                                   std::string("取消"), std::vector<std::string>{"确定"});
    alert_->show();
  };
  // The record sheet has two buttons; the comment sheet has three and is read by button title.
  // Both deletions are confirmed by an alert first.
  if (sheet.numberOfButtons() == 2) {
    if (buttonIndex == sheet.destructiveButtonIndex()) ask(kDeleteRecordQuestion);
    return;
  }
  const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
  if (title == "回复") {
    didSelectComment();
  } else if (title == "删除") {
    ask(kDeleteCommentQuestion);
  }
}

void THLoveRecordEditViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) {
  // Index 1 is the alert's only other button besides cancel; the two questions are told apart by
  // their message text.
  if (buttonIndex != 1) return;
  if (alert.message() == kDeleteCommentQuestion) {
    deleteSelectedComment();
  } else if (alert.message() == kDeleteRecordQuestion) {
    deleteRecordNow();
  }
}

// The placeholder names the comment's author when it has a nick name.
void THLoveRecordEditViewController::didSelectComment() {
  auto selected = liveComment(selectedCommentID_);
  const std::string nick = selected ? selected->nickName().value_or("") : "";
  input_->setPlaceHolder(nick.empty() ? std::string("回复:") : "回复" + nick + ":");
  input_->placeHolderLabel->setHidden(false);
  input_->setTextViewText("");
  replyType_ = kReply;
  const bool keyboardUp = !input_->isKeyboardHidden();
  input_->textView->becomeFirstResponder();
  // With the keyboard already up, the relayout is run here directly so the table scrolls to the
  // chosen comment.
  if (keyboardUp) relayoutForBar(input_->frame());
}

void THLoveRecordEditViewController::messageInputViewWillChangeToFrame(THMessageInputView&, const Rect& frame) {
  // Any frame change while idle turns the field into comment mode.
  if (replyType_ == kIdle) replyType_ = kComment;
  relayoutForBar(frame);
}

void THLoveRecordEditViewController::relayoutForBar(const Rect& frame) {
  std::weak_ptr<THLoveRecordEditViewController> weak = self();
  // The table gets what the input frame and the top bar leave of the view, never below 0. Example:
  // a 460-point view with a 258-point input frame leaves 202 minus kTopBarHeight.
  const double height = view()->bounds().size.height - frame.size.height - kTopBarHeight;
  platform::View::animateWithDuration(
      0.25,
      [weak, height] {
        if (auto s = weak.lock()) {
          Rect f = s->table_->frame();
          f.size.height = std::max(0.0, height);
          s->table_->setFrame(f);
        }
      },
      [weak](bool) {
        auto s = weak.lock();
        if (!s) return;
        const int64_t rows = s->getRowsAmount();
        if (rows == 0) return;
        int64_t target = -1;
        // Comment mode with the keyboard up scrolls to the last row. In reply mode the loop keeps
        // the last row carrying the chosen comment, so the table lands on its last reply.
        if (s->replyType_ == kComment && !s->input_->isKeyboardHidden()) {
          target = rows - 1;
        } else if (s->replyType_ == kReply && s->selectedCommentID_) {
          for (int64_t i = 0; i < rows; ++i) {
            const auto& row = s->rows_[static_cast<size_t>(i)];
            if (row.comment && row.comment->commentID() == s->selectedCommentID_) target = i;
          }
        }
        if (target >= 0) {
          s->table_->scrollToRowAtIndexPath({0, target}, platform::TableViewScrollPosition::Bottom, true);
        }
      });
}

void THLoveRecordEditViewController::messageInputViewDidSubmitWithText(THMessageInputView&, const std::string& text) {
  // A text that cleans down to nothing only empties the field and sends nothing.
  const std::string content = THLoveRecordService::cleanedText(text);
  if (content.empty()) {
    input_->setTextViewText("");
    return;
  }
  if (replyType_ == kIdle) replyType_ = kComment;
  std::weak_ptr<THLoveRecordEditViewController> weak = self();
  if (replyType_ == kReply) {
    showBusy();
    // The comment ID is taken at send time, so a later selection cannot send the reply elsewhere.
    const auto commentID = selectedCommentID_;
    auto service = std::make_shared<THLoveCommentsService>();
    service->addLoveReplyWithBlock(mLoveRecord->recordID(), commentID, content,
                                   [weak, commentID, content](const auto& response) {
                                     auto s = weak.lock();
                                     if (!s) return;
                                     s->closeBusy();
                                     if (!response->success() || !response->replyInfo.isDictionary() || !commentID) {
                                       showFailure(*response, "回复失败");
                                       return;
                                     }
                                     // The comment as stored now: a fetch meanwhile replaced the objects.
                                     auto comment = s->liveComment(commentID);
                                     if (!comment) {
                                       s->table_->reloadData();
                                       return;
                                     }
                                     auto db = THLoveRecordDataBase::sharedDataBase();
                                     auto reply = db->newLoveReply();
                                     reply->setContentInfo(content);
                                     THLoveCommentsService::setNewReplyAttr(reply, response->replyInfo);
                                     comment->addReplysObject(reply);
                                     db->save();
                                     s->table_->reloadData();
                                   });
    // Reloaded at once, before the answer arrives.
    table_->reloadData();
  } else if (recordIsOnServer()) {
    showBusy();
    track("record.comment");
    auto record = mLoveRecord;
    auto service = std::make_shared<THLoveCommentsService>();
    service->addLoveCommentWithBlock(record->recordID(), content, [weak, record, content](const auto& response) {
      auto s = weak.lock();
      if (!s) return;
      s->closeBusy();
      if (!response->success() || !response->replyInfo.isDictionary()) {
        showFailure(*response, "评论失败");
        return;
      }
      auto db = THLoveRecordDataBase::sharedDataBase();
      auto comment = db->newLoveComment();
      comment->setContentInfo(content);
      THLoveCommentsService::setNewCommentAttr(comment, response->replyInfo);
      record->addCommentsObject(comment);
      // The record's comment count is raised by one alongside the new comment, and the table then
      // scrolls to its end when the content is taller than the table.
      record->setCommentNum(record->commentNum().value_or(0) + 1);
      db->save();
      s->table_->reloadData();
      const auto size = s->table_->contentSize();
      const auto frame = s->table_->frame();
      if (size.height > frame.size.height) {
        s->table_->setContentOffset({0, size.height - frame.size.height}, true);
      }
    });
  } else {
    // Returns before resetInput, so the typed text stays in the field after the tip.
    input_->hideKeyboard();
    input_->setPlaceHolder(kPlaceholder);
    showMessage(kNotSentText);
    return;
  }
  // Run right after the request is started; the answer does not read the field.
  resetInput();
}

void THLoveRecordEditViewController::deleteSelectedComment() {
  const auto commentID = selectedCommentID_;
  // Nothing is sent when the selected comment is no longer among the record's live comments.
  if (!liveComment(commentID)) return;
  showBusy();
  std::weak_ptr<THLoveRecordEditViewController> weak = self();
  auto record = mLoveRecord;
  auto service = std::make_shared<THLoveCommentsService>();
  service->deleteLoveCommentWithBlock(record->recordID(), commentID, [weak, record, commentID](const auto& r) {
    auto s = weak.lock();
    if (!s) return;
    s->closeBusy();
    if (!r->success()) {
      showFailure(*r, "删除评论失败");
      return;
    }
    // The comment as stored now: a fetch meanwhile replaced the objects.
    auto db = THLoveRecordDataBase::sharedDataBase();
    if (auto comment = s->liveComment(commentID)) {
      db->deleteComment(comment);
      // The count is lowered but never below 0.
      record->setCommentNum(std::max<int64_t>(0, record->commentNum().value_or(0) - 1));
      db->save();
    }
    // The selection is cleared only if it still names the deleted comment.
    if (s->selectedCommentID_ == commentID) s->selectedCommentID_.reset();
    s->table_->reloadData();
  });
}

std::shared_ptr<THLoveComment> THLoveRecordEditViewController::liveComment(
    const std::optional<std::string>& commentID) const {
  // Comments are matched by ID, skipping deleted objects; a missing or empty ID always gives null.
  if (!commentID || commentID->empty() || !mLoveRecord) return nullptr;
  for (const auto& comment : mLoveRecord->comments()) {
    if (!comment->isDeleted() && comment->commentID() == commentID) return comment;
  }
  return nullptr;
}

void THLoveRecordEditViewController::deleteRecordNow() {
  track("record.delete");
  showBusy();
  auto record = mLoveRecord;
  auto db = THLoveRecordDataBase::sharedDataBase();
  // The busy tip is shown even for the local path, which closes it at once.
  if (!recordIsOnServer()) {
    // Never reached the server: withdrawn from the queue, no request.
    THLoveRecordsSubmit::shareUploader()->deleteRecord(record);
    db->deleteRecord(record);
    db->save();
    closeBusy();
    tellMainListIfDeleteRecord(true);
    return;
  }
  std::weak_ptr<THLoveRecordEditViewController> weak = self();
  auto service = std::make_shared<THLoveRecordService>();
  service->deleteLoveRecordWithBlock(record, [weak, record](const auto& response) {
    auto s = weak.lock();
    if (!s) return;
    s->closeBusy();
    // A failed request leaves the record in the database and the screen open.
    if (!response->success()) {
      showFailure(*response, "删除记录失败");
      return;
    }
    auto db = THLoveRecordDataBase::sharedDataBase();
    db->deleteRecord(record);
    db->save();
    s->tellMainListIfDeleteRecord(true);
  });
}

void THLoveRecordEditViewController::goReturn() {
  track("record.detail.back");
  // Going back tells the delegate that nothing was deleted.
  tellMainListIfDeleteRecord(false);
}

void THLoveRecordEditViewController::tellMainListIfDeleteRecord(bool deleted) {
  // The delegate hears of the return before the pop begins.
  if (auto delegate = mDelegate.lock()) delegate->loveRecordEditCtrlWillReturn(*this, deleted);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THLoveRecordEditViewController::clickRecordCellWithRecord(const std::shared_ptr<THLoveRecord>& record,
                                                               int64_t index) {
  if (!record) return;
  Value items = Value::emptyArray();
  auto images = THLoveRecordDataBase::sharedDataBase()->orderImageInfosInRecord(true, 0, record);
  for (const auto& image : images.value_or(THLoveRecordDataBase::Images{})) {
    const std::string url = image->imageUrl().value_or("");
    // Images without a URL are skipped; both sizes are made by appending a suffix to the same URL.
    if (url.empty()) continue;
    auto info = std::make_shared<THPreViewInfoObj>();
    info->setImgeUrlStr(url + "800");
    info->setSmallImgUrlStr(url + "200");
    info->setLocalUrlStr(image->imageLocalUrl());
    info->setInfoStr(record->contentInfo());
    items.push(Value(std::static_pointer_cast<platform::ValueObject>(info)));
  }
  if (items.size() == 0) return;
  // The tapped index is clamped to the items built, e.g. 5 with three items gives 2.
  const int64_t current = std::clamp<int64_t>(index, 0, static_cast<int64_t>(items.size()) - 1);
  track("record.picdetail");
  auto navigator = THViewControllerNavigator::sharedNavigator();
  // Without a previewer in this build the tap does nothing.
  if (!navigator || !navigator->controllerWithIdentifier("imagePreviewer")) return;
  Value object = Value::emptyDictionary();
  object.set("ImgsArray", items);
  object.set("CurrentIndex", current);
  navigator->navigateWithIdentifier("imagePreviewer", object, true);
}

void THLoveRecordEditViewController::showBusy() {
  // A tip already showing is closed first, so at most one busy tip is up.
  if (busy_) busy_->close();
  busy_ = SLTipView::create(std::string(), true, tipWindow(), false);
  busy_->setNeedsMask(true);
  busy_->show();
}

// Safe to call with no tip showing; it only clears the pointer.
void THLoveRecordEditViewController::closeBusy() {
  if (busy_) busy_->close();
  busy_ = nullptr;
}

void THLoveRecordEditViewController::showMessage(const std::string& text) {
  SLTipView::create(text, false, tipWindow(), true)->show();
}

void THLoveRecordEditViewController::showFailure(const THBaseServiceResponse& response, const std::string& text) {
  // A request withdrawn before its answer (a relogin, a logout) did not fail: nothing to say.
  if (response.cancelled()) return;
  showMessage(text);
}

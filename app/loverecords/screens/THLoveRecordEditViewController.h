#pragma once
// THLoveRecordEditViewController: one love record in full, with its comments and their replies
// as one speech bubble under it, and the comment bar. Either partner comments on the record,
// replies to a comment (the bar names the comment's author), deletes a comment or the record (a
// record that never reached the server is withdrawn from the submit queue without a request),
// and opens the record's pictures in the previewer. Each comment request has its own service
// object, so overlapping requests are each answered by their own reply. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/anniversary/views/THReloadTableView.h"
#include "app/chat/input/THMessageInputView.h"
#include "app/loverecords/cells/THLoveCommentEditCell.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/model/THLoveRecord.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SLTipView;
class THBaseServiceResponse;
class THLoveRecordEditViewController;

// Told when the detail screen closes, and whether its record was deleted.
class THLoveRecordEditDelegate {
 public:
  virtual ~THLoveRecordEditDelegate() = default;
  virtual void loveRecordEditCtrlWillReturn(THLoveRecordEditViewController& controller, bool ifDeleteRecord) {
    (void)controller, (void)ifDeleteRecord;
  }
};

class THLoveRecordEditViewController : public platform::ViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate,
                                       public platform::ActionSheetDelegate,
                                       public platform::AlertViewDelegate,
                                       public THMessageInputViewDelegate,
                                       public platform::GestureRecognizerDelegate,
                                       public THLoveRecordDelegate {
 public:
  static constexpr const char* kPlaceholder = "添加评论...";
  static constexpr const char* kNotSentText = "记录没有上传成功，不能评论";
  static constexpr const char* kDeleteCommentQuestion = "确定删除这条评论？";
  static constexpr const char* kDeleteRecordQuestion = "确定删除这条记录？";
  static constexpr int kMaxCommentLength = 140;
  static constexpr double kTopBarHeight = 44;
  enum ReplyType : int32_t { kIdle = 0, kComment = 1, kReply = 2 };
  enum class RowKind { Record, Comment, Reply };
  struct Row {
    RowKind kind = RowKind::Record;
    std::shared_ptr<THLoveComment> comment;
    std::shared_ptr<THLoveReply> reply;
  };

  THLoveRecordEditViewController();
  ~THLoveRecordEditViewController() override;
  std::string className() const override { return "THLoveRecordEditViewController"; }

  std::shared_ptr<THLoveRecord> mLoveRecord;
  std::weak_ptr<THLoveRecordEditDelegate> mDelegate;
  bool isShowCommentAtFirst = false;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // The rows in display order (rebuilt on each row count) and a comment or reply row's code.
  int64_t getRowsAmount();
  int32_t getCommentReplySeq(int64_t row);
  const std::vector<Row>& cellInfoObjArray() const { return rows_; }
  static std::string getLimitLengthDesp(const std::optional<std::string>& text);

  void goReturn();
  void deleteLoveRecord();
  void didSelectComment();
  void tellMainListIfDeleteRecord(bool deleted);

  // Table
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  // Sheets and alerts
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;
  // The comment bar
  void messageInputViewWillChangeToFrame(THMessageInputView& view, const platform::Rect& frame) override;
  void messageInputViewDidSubmitWithText(THMessageInputView& view, const std::string& text) override;
  // The tap on the table: a row is selected as by a row selection, elsewhere the bar is reset;
  // touches on buttons are left to them.
  bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                           const platform::Touch& touch) override;
  void handleTableTap(platform::Point point);
  // The record cell
  void clickRecordCellWithRecord(const std::shared_ptr<THLoveRecord>& record, int64_t index) override;

  // State, for the screen's tests.
  const std::shared_ptr<THReloadTableView>& mTableView() const { return table_; }
  const std::shared_ptr<THMessageInputView>& mInputView() const { return input_; }
  // The selected comment as the store holds it now (a refetch replaces the comment objects).
  std::shared_ptr<THLoveComment> mSelectedComment() const { return liveComment(selectedCommentID_); }
  int32_t mReplyType() const { return replyType_; }
  const std::shared_ptr<platform::Button>& backBtn() const { return backBtn_; }
  const std::shared_ptr<platform::Button>& deleteBtn() const { return deleteBtn_; }
  const std::shared_ptr<platform::ActionSheet>& commentSheet() const { return commentSheet_; }
  const std::shared_ptr<platform::ActionSheet>& recordSheet() const { return recordSheet_; }
  const std::shared_ptr<platform::AlertView>& alert() const { return alert_; }

 private:
  std::shared_ptr<THLoveRecordEditViewController> self();
  void fetchComments();
  void deleteSelectedComment();
  void deleteRecordNow();
  void resetInput();
  void relayoutForBar(const platform::Rect& frame);
  void showBusy();
  void closeBusy();
  static void showMessage(const std::string& text);
  // The failure text of a request's answer; none for a request withdrawn before its answer.
  static void showFailure(const THBaseServiceResponse& response, const std::string& text);
  bool recordIsOnServer() const;
  // The record's comment with that server id, as stored now; null when there is none.
  std::shared_ptr<THLoveComment> liveComment(const std::optional<std::string>& commentID) const;

  std::shared_ptr<THReloadTableView> table_;
  std::shared_ptr<THMessageInputView> input_;
  std::shared_ptr<platform::Button> backBtn_, deleteBtn_;
  std::vector<Row> rows_;
  // The selected comment by its server id: the comment objects are replaced on every fetch.
  std::optional<std::string> selectedCommentID_;
  int32_t replyType_ = kIdle;
  std::shared_ptr<platform::ActionSheet> commentSheet_, recordSheet_;
  std::shared_ptr<platform::AlertView> alert_;
  std::shared_ptr<SLTipView> busy_;
  std::shared_ptr<platform::GestureRecognizer> tapGesture_;
  bool commentAtFirstPending_ = false;
};

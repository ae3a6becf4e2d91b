// The record detail screen against the devserver, driven through the UI tester: the rows and
// their bubble codes (with a reviewed picture), commenting and replying from a tapped row through
// the comment bar, deleting a comment, a record that never reached the server (no comment, no
// request on delete), the pictures handed to the previewer, and requests withdrawn before their
// answers showing no failure.

#include <gtest/gtest.h>

#include "SNSLib/UI/SLTipView.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "app/loverecords/screens/THLoveRecordEditViewController.h"
#include "app/loverecords/service/THLoveCommentsService.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/loverecords/tests/LoveRecordsLoopback.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using lovetest::db;
using platform::Value;

// Collects the deleted flag from each call the screen makes to its delegate on leaving, in call
// order. A test compares `told` with {true} or {false} to learn whether the screen left after a
// delete or by going back.
class DetailReturnRecorder : public THLoveRecordEditDelegate {
 public:
  void loveRecordEditCtrlWillReturn(THLoveRecordEditViewController&, bool deleted) override { told.push_back(deleted); }
  std::vector<bool> told;
};

// Lives in a global because the class registry builds the previewer through a lambda with no
// captures, so the launch object can only be read back from here. The picture test resets it
// before use.
struct DetailPreviewerOpened {
  Value object;
  bool opened = false;
};
DetailPreviewerOpened gDetailPreviewer;

// Registers under the class name the screen looks up for its previewer. It records the launch
// object and sets the opened flag instead of showing pictures.
class DetailPreviewerScreen : public platform::ViewController {
 public:
  std::string className() const override { return "THShowImageViewViewController"; }
  void launchWithObject(const Value& object) override {
    gDetailPreviewer.object = object;
    gDetailPreviewer.opened = true;
  }
};

class LoveRecordDetailScreenTest : public LoveRecordsLoopback {
 protected:
  // The time zone and clock are set before the base SetUp, so the devserver it starts reads the
  // same wall time as the app.
  void SetUp() override {
    // The same day and hour for every run: the app, the devserver in this process and their clock.
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    tester.clock().setWallTime(1781056800);  // 2026-06-10 10:00 in Shanghai
    LoveRecordsLoopback::SetUp();
    // Both names are set locally and on the server world. This is why the comment cell and the
    // reply placeholder can be expected to show the user's nickname for uin 10001.
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    home->userInfo->setSex(1);
    home->userInfo->setNickname(std::string("阿远"));
    home->pairInfo->setSex(2);
    home->pairInfo->setNickname(std::string("小红"));
    backend->withWorld([](CgiCoupleWorld& w) {
      w.users[10001].nick = "阿远";
      w.users[10002].nick = "小红";
      return 0;
    });
    // A bare root controller sits under a hidden bar, and the navigator points at this stack so
    // screens the app pushes land on it. The pump lays the window out before a test opens a
    // screen.
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);
    THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
    recorder = std::make_shared<DetailReturnRecorder>();
  }
  void TearDown() override {
    // Unregisters the previewer class so that a later test still finds no previewer. Only the
    // picture test registers it, partway through.
    platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THShowImageViewViewController");
    LoveRecordsLoopback::TearDown();
  }
  // A record of the partner's on the server and in the store.
  std::shared_ptr<THLoveRecord> partnerRecord(const std::string& text) {
    // Posts the record as the partner through the loopback, then stores a local copy under the
    // returned server id. The copy is dated an hour before the wall clock, authored by 10002 and
    // marked priv 1.
    const std::string id = partnerWrites(text).json["id"].string();
    auto r = lovetest::storedRecord(static_cast<double>(platform::Clock::wallTime()) - 3600, id, "", text);
    r->setUin(std::string("10002"));
    r->setNickName(std::string("小红"));
    r->setPriv(1);
    db().save();
    return r;
  }
  // Sends a POST straight to the backend as the given uin, bypassing the app, and returns the "id"
  // from the reply. Tests use it to place comments and replies on the server before or during a
  // screen's life.
  std::string serverAdd(const char* cgi, uint64_t uin, std::map<std::string, std::string> params) {
    CgiRequest request;
    request.cgi = cgi;
    request.method = "POST";
    request.uin = uin;
    request.params = std::move(params);
    return backend->act(request).json["id"].string();
  }
  std::shared_ptr<THLoveRecordEditViewController> open(const std::shared_ptr<THLoveRecord>& record,
                                                       bool commentAtFirst = false) {
    // Pushes the screen without animation, with the shared recorder as its delegate.
    // `commentAtFirst` decides whether the input bar takes focus on open. The 0.3 s pump lets the
    // push finish and the opening fetch start.
    auto screen = std::make_shared<THLoveRecordEditViewController>();
    screen->mLoveRecord = record;
    screen->isShowCommentAtFirst = commentAtFirst;
    screen->mDelegate = recorder;
    nav->pushViewController(screen, false);
    tester.pump(0.3);
    return screen;
  }
  // Returns false once 15 s pass without the condition holding; callers wrap it in ASSERT_TRUE so
  // a timeout fails the test.
  bool waitFor(const std::function<bool()>& condition) { return tester.waitUntil(condition, std::chrono::seconds(15)); }
  // Rechecks every tip view on each pump and matches the message exactly, so a tip shown with
  // other text does not count.
  bool waitForTip(const std::string& text) {
    return waitFor([&] {
      for (const auto& tip : tester.findAllByType<SLTipView>()) {
        if (tip->message() == text) return true;
      }
      return false;
    });
  }
  // Returns the index of the first button with that title, or -1 if none has it. Tapping by title
  // keeps the tests independent of button order.
  static int64_t buttonTitled(const platform::ActionSheet& sheet, const std::string& title) {
    for (int64_t i = 0; i < sheet.numberOfButtons(); ++i) {
      if (sheet.buttonTitleAtIndex(i) == title) return i;
    }
    return -1;
  }
  // Finds the share in the couple of user 10001 whose numeric id, written in decimal, equals `id`.
  // It returns an empty list when no share matches, so waits on "not empty" simply keep waiting.
  std::vector<CgiCoupleWorld::ShareComment> serverComments(const std::string& id) {
    return backend->withWorld([&](CgiCoupleWorld& w) {
      for (const auto& s : w.coupleOf(10001)->shares) {
        if (std::to_string(s.id) == id) return s.comments;
      }
      return std::vector<CgiCoupleWorld::ShareComment>{};
    });
  }

  platform::UITester tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<DetailReturnRecorder> recorder;
};

// Row 0 is the record, and each comment row is followed by its reply rows. The codes mark the
// row's place in its bubble: 0 for the top row, 2 for a middle row, 1 for the bottom row, and 3
// for a row that is both top and bottom. The height checks below confirm this.
TEST_F(LoveRecordDetailScreenTest, RowsAndTheirBubbleCodes) {
  // Stored only (not on the server: nothing is fetched).
  struct Case {
    std::vector<int> repliesPerComment;
    std::vector<int32_t> codes;
  } cases[] = {
      {{}, {}},
      {{0}, {3}},
      {{2}, {0, 2, 1}},
      {{1, 0}, {0, 2, 1}},
  };
  for (const auto& c : cases) {
    // Each record has no server id and its own local id, "L" plus the code count, so nothing is
    // fetched and no two cases share a record.
    auto record = lovetest::storedRecord(1.7e9, "", "L" + std::to_string(c.codes.size()), "r");
    double t = 1.7e9;
    // One clock runs through the whole case and advances 10 per item, so comments and replies sort
    // in the order they are added.
    for (int replies : c.repliesPerComment) {
      auto comment = db().newLoveComment();
      comment->setDate(platform::Date(t += 10));
      record->addCommentsObject(comment);
      for (int i = 0; i < replies; ++i) {
        auto reply = db().newLoveReply();
        reply->setDate(platform::Date(t += 10));
        comment->addReplysObject(reply);
      }
    }
    // The screen is never pushed: row counts and heights come from the record alone.
    THLoveRecordEditViewController screen;
    screen.mLoveRecord = record;
    // Rows are the record plus one per comment and per reply. For example, {1, 0} gives 1 + 2
    // comments + 1 reply = 4.
    ASSERT_EQ(screen.getRowsAmount(), static_cast<int64_t>(c.codes.size()) + 1);
    for (size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(screen.getCommentReplySeq(static_cast<int64_t>(i) + 1), c.codes[i]) << c.codes.size() << " #" << i;
    }
    // The bubble's top row is 5 taller, its bottom row 16.
    platform::TableView table;
    for (size_t i = 0; i < c.codes.size(); ++i) {
      const auto& row = screen.cellInfoObjArray()[i + 1];
      auto text = std::make_shared<SNSTextView>();
      const double base = row.reply ? THLoveReplyEditCell::getReplyCellHeight(row.reply, text)
                                    : THLoveCommentEditCell::getCommentCellHeight(row.comment, text);
      const int32_t code = c.codes[i];
      // The 5 applies only to comment rows at the top of a bubble, and the 16 to any bottom row. A
      // lone comment (code 3) gets base + 21; a last reply (code 1) gets base + 16.
      const double extra = (!row.reply && (code == 0 || code == 3) ? 5 : 0) + (code == 1 || code == 3 ? 16 : 0);
      EXPECT_DOUBLE_EQ(screen.tableViewHeightForRowAtIndexPath(table, {0, static_cast<int64_t>(i) + 1}).value(),
                       base + extra);
    }
  }
}

// The setup puts one comment by the user on the server, then one reply from each side.
TEST_F(LoveRecordDetailScreenTest, ShowsTheServersCommentsAndReplies) {
  auto record = partnerRecord("今天去海边散步，风很大，浪也很大。");
  const std::string id = *record->recordID();
  const std::string cid = serverAdd(THLoveCommentsService::kCommentAddCgi, 10001, {{"id", id}, {"content", "好美呀"}});
  serverAdd(THLoveCommentsService::kReplyAddCgi, 10002, {{"id", id}, {"cid", cid}, {"content", "下次一起去"}});
  serverAdd(THLoveCommentsService::kReplyAddCgi, 10001, {{"id", id}, {"cid", cid}, {"content", "好的[em]e100[/em]"}});
  auto screen = open(record);
  // Four rows (record, comment, two replies) can only come from the fetch made on open, since the
  // stored record starts with no comments.
  ASSERT_TRUE(waitFor([&] { return screen->mTableView()->numberOfRowsInSection(0) == 4; }));
  // The fetched count covers comments only: one comment with two replies gives 1.
  EXPECT_EQ(record->commentNum(), 1);
  EXPECT_EQ(screen->getCommentReplySeq(1), 0);
  EXPECT_EQ(screen->getCommentReplySeq(2), 2);
  EXPECT_EQ(screen->getCommentReplySeq(3), 1);
  EXPECT_EQ(screen->mInputView()->placeHolder(), "添加评论...");
  EXPECT_EQ(screen->mInputView()->maxTextLength, 140);
  auto comment = std::dynamic_pointer_cast<THLoveCommentEditCell>(screen->mTableView()->cellForRowAtIndexPath({0, 1}));
  ASSERT_NE(comment, nullptr);
  // The comment was written by uin 10001, the logged-in user, so its cell takes the user's look
  // and nickname.
  EXPECT_EQ(comment->look().who, "me");
  EXPECT_EQ(comment->nickNameLabel()->text(), "阿远");
  // The pump lets the cells finish layout before the window is rendered at scale 1 and compared
  // with the golden.
  tester.pump(0.5);
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  // Drawn before the taps below open their sheet.
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(
      *picture, platform::testing::sourceDir() / "app/loverecords/tests/goldens" / "record_detail.png");

  // A tap below the rows resets the bar; a tap on a reply row selects its comment.
  screen->messageInputViewWillChangeToFrame(*screen->mInputView(), screen->mInputView()->frame());
  tester.pump(0.5);
  EXPECT_EQ(screen->mReplyType(), 1);
  const auto table = screen->mTableView();
  const platform::Point centre = platform::UITester::screenCenterOf(*table);
  ASSERT_TRUE(tester.tapAt({centre.x, centre.y + table->bounds().size.height / 2 - 4}));
  tester.pump(0.3);
  EXPECT_EQ(screen->mReplyType(), 0);
  EXPECT_FALSE(screen->commentSheet());
  // Row 2 is a reply; tapping it opens the comment sheet with that reply's parent comment
  // selected.
  ASSERT_TRUE(tester.tap(screen->mTableView()->cellForRowAtIndexPath({0, 2})));
  tester.pump(0.3);
  ASSERT_TRUE(screen->commentSheet());
  EXPECT_TRUE(screen->commentSheet()->isVisible());
  EXPECT_EQ(screen->mSelectedComment()->commentID(), cid);
  screen->commentSheet()->tapButtonAtIndex(buttonTitled(*screen->commentSheet(), "回复"));
  tester.pump(0.3);
  EXPECT_EQ(screen->mReplyType(), 2);
  EXPECT_EQ(screen->mInputView()->placeHolder(), "回复阿远:");
}

TEST_F(LoveRecordDetailScreenTest, CommentThenReplyFromATappedReplyRowThenDelete) {
  auto record = partnerRecord("一起看的电影");
  const std::string id = *record->recordID();
  auto screen = open(record);
  // Waits until the fetch made on open has reached the server before the screen sends anything.
  ASSERT_TRUE(waitFor([&] { return backend->requestCount(THLoveCommentsService::kCommentGetCgi) >= 1; }));
  tester.pump(0.3);

  // Submitted text loses its spaces and line breaks, so the server stores "真好看". After the send
  // the bar is back in comment mode.
  screen->messageInputViewDidSubmitWithText(*screen->mInputView(), "  真好\n看 ");
  ASSERT_TRUE(waitFor([&] { return record->commentNum() == 1 && !serverComments(id).empty(); }));
  EXPECT_EQ(serverComments(id)[0].text, "真好看");
  EXPECT_EQ(screen->mReplyType(), 0);
  EXPECT_EQ(screen->mInputView()->placeHolder(), "添加评论...");
  // A server comment id of 0 gives an empty cid.
  const std::string cid = serverComments(id)[0].id ? std::to_string(serverComments(id)[0].id) : "";
  serverAdd(THLoveCommentsService::kReplyAddCgi, 10002, {{"id", id}, {"cid", cid}, {"content", "嗯嗯"}});

  // Back on the screen the fetch brings the partner's reply; tapping the reply row replies to
  // its comment, whose author the bar names.
  screen->viewDidAppear(false);
  ASSERT_TRUE(waitFor([&] { return screen->mTableView()->numberOfRowsInSection(0) == 3; }));
  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), {0, 2});
  ASSERT_TRUE(screen->commentSheet());
  auto& sheet = *screen->commentSheet();
  EXPECT_EQ(sheet.buttonTitleAtIndex(sheet.destructiveButtonIndex()), "删除");
  sheet.tapButtonAtIndex(buttonTitled(sheet, "回复"));
  EXPECT_EQ(screen->mSelectedComment()->commentID(), cid);
  EXPECT_EQ(screen->mReplyType(), 2);
  EXPECT_EQ(screen->mInputView()->placeHolder(), "回复阿远:");
  screen->messageInputViewDidSubmitWithText(*screen->mInputView(), "谢谢");
  ASSERT_TRUE(waitFor([&] {
    auto comments = serverComments(id);
    return !comments.empty() && comments[0].replies.size() == 2;
  }));
  EXPECT_EQ(serverComments(id)[0].replies[1].text, "谢谢");
  // Waits for the local store to hold both replies under the selected comment, not only the
  // server.
  ASSERT_TRUE(waitFor([&] { return db().orderReplysInComment(true, 0, screen->mSelectedComment())->size() == 2; }));

  // Blanks only: nothing is sent.
  const size_t adds = backend->requestCount(THLoveCommentsService::kCommentAddCgi);
  screen->messageInputViewDidSubmitWithText(*screen->mInputView(), " \n\t ");
  tester.pump(0.3);
  EXPECT_EQ(backend->requestCount(THLoveCommentsService::kCommentAddCgi), adds);

  // Deleting the comment, with a count already at 0, leaves the count at 0.
  record->setCommentNum(0);
  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), {0, 1});
  screen->commentSheet()->tapButtonAtIndex(buttonTitled(*screen->commentSheet(), "删除"));
  ASSERT_TRUE(screen->alert());
  EXPECT_EQ(screen->alert()->message(), "确定删除这条评论？");
  EXPECT_EQ(screen->alert()->title(), "提示");
  // Button 1 is the confirming button of the alert; the other tests use the same index.
  screen->alert()->tapButtonAtIndex(1);
  ASSERT_TRUE(
      waitFor([&] { return serverComments(id).empty() && db().orderCommentsInRecord(true, 0, record)->empty(); }));
  EXPECT_EQ(record->commentNum(), 0);
  // The comment's replies leave the store together with it.
  EXPECT_TRUE(db().allLoveReplys().empty());
}

TEST_F(LoveRecordDetailScreenTest, ReplyAndDeleteActOnTheCommentAsFetchedAgain) {
  auto record = partnerRecord("周末去海边");
  const std::string id = *record->recordID();
  const std::string cid = serverAdd(THLoveCommentsService::kCommentAddCgi, 10001, {{"id", id}, {"content", "好"}});
  auto screen = open(record);
  ASSERT_TRUE(waitFor([&] { return screen->mTableView()->numberOfRowsInSection(0) == 2; }));
  // A missing result counts as an empty list, so `stored()` can be indexed only after a size
  // check.
  auto stored = [&] { return db().orderCommentsInRecord(true, 0, record).value_or(THLoveRecordDataBase::Comments{}); };
  // Every fetch replaces the comment objects: the screen's selection must outlive that.
  auto fetchAgain = [&] {
    // Success needs a new fetch to have been counted and the single stored comment to be a
    // different object from the one held before. This proves the selection now refers to a
    // replaced object.
    auto before = stored();
    const size_t fetches = backend->requestCount(THLoveCommentsService::kCommentGetCgi);
    screen->viewDidAppear(false);
    return waitFor([&] {
      return backend->requestCount(THLoveCommentsService::kCommentGetCgi) > fetches && stored().size() == 1 &&
             (before.empty() || stored()[0] != before[0]);
    });
  };

  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), {0, 1});
  screen->commentSheet()->tapButtonAtIndex(buttonTitled(*screen->commentSheet(), "回复"));
  // The fetch lands between choosing reply and sending, yet the reply reaches comment `cid`, and
  // the freshly stored comment gets it.
  ASSERT_TRUE(fetchAgain());
  screen->messageInputViewDidSubmitWithText(*screen->mInputView(), "谢谢");
  ASSERT_TRUE(waitFor([&] {
    auto comments = serverComments(id);
    return !comments.empty() && comments[0].replies.size() == 1;
  }));
  ASSERT_TRUE(waitFor([&] {
    auto comments = stored();
    return comments.size() == 1 && db().orderReplysInComment(true, 0, comments[0])->size() == 1;
  }));
  EXPECT_EQ(screen->mTableView()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(screen->mSelectedComment()->commentID(), cid);

  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), {0, 1});
  screen->commentSheet()->tapButtonAtIndex(buttonTitled(*screen->commentSheet(), "删除"));
  // Here the fetch lands between choosing delete and confirming; the confirmation must still
  // remove the comment on both sides.
  ASSERT_TRUE(fetchAgain());
  screen->alert()->tapButtonAtIndex(1);
  ASSERT_TRUE(waitFor([&] { return serverComments(id).empty() && stored().empty(); }));
  EXPECT_EQ(screen->mTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(LoveRecordDetailScreenTest, ARecordNotOnTheServerTakesNoCommentAndGoesWithoutARequest) {
  // An own record (uin 10001) with only a local id and the upload-failed flag set.
  auto record = lovetest::storedRecord(static_cast<double>(platform::Clock::wallTime()), "", "LOCAL1", "还没发出去");
  record->setUin(std::string("10001"));
  record->setIfUploadFailed(1);
  db().save();
  auto screen = open(record);
  screen->messageInputViewDidSubmitWithText(*screen->mInputView(), "评论一下");
  EXPECT_TRUE(waitForTip("记录没有上传成功，不能评论"));
  EXPECT_EQ(backend->requestCount(THLoveCommentsService::kCommentAddCgi), 0u);
  // Without a server id the screen makes no opening fetch either.
  EXPECT_EQ(backend->requestCount(THLoveCommentsService::kCommentGetCgi), 0u);

  tester.tap(screen->deleteBtn());
  ASSERT_TRUE(screen->recordSheet());
  // The record sheet's destructive button leads to the confirmation alert; button 1 confirms.
  screen->recordSheet()->tapButtonAtIndex(screen->recordSheet()->destructiveButtonIndex());
  ASSERT_TRUE(screen->alert());
  EXPECT_EQ(screen->alert()->message(), "确定删除这条记录？");
  screen->alert()->tapButtonAtIndex(1);
  tester.pump(0.5);
  EXPECT_EQ(db().loveRecordWithLocalID(std::string("LOCAL1")), nullptr);
  EXPECT_EQ(backend->requestCount(THLoveRecordService::kDeleteCgi), 0u);
  // The delegate hears one call with deleted = true, and the screen is popped although no delete
  // request went out.
  EXPECT_EQ(recorder->told, std::vector<bool>{true});
  EXPECT_NE(nav->topViewController(), screen);
}

TEST_F(LoveRecordDetailScreenTest, DeletingARecordOnTheServerAndGoingBack) {
  auto kept = partnerRecord("留着");
  auto screen = open(kept, true);
  // Opening with the comment flag gives focus to the bar's text view.
  EXPECT_TRUE(screen->mInputView()->textView->isFirstResponder());
  tester.tap(screen->backBtn());
  tester.pump(0.5);
  EXPECT_EQ(recorder->told, std::vector<bool>{false});

  auto record = partnerRecord("删掉");
  const std::string id = *record->recordID();
  screen = open(record);
  // Calling deleteLoveRecord directly brings up the same sheet as the delete button.
  screen->deleteLoveRecord();
  screen->recordSheet()->tapButtonAtIndex(screen->recordSheet()->destructiveButtonIndex());
  screen->alert()->tapButtonAtIndex(1);
  ASSERT_TRUE(waitFor([&] { return recorder->told.size() == 2; }));
  EXPECT_TRUE(recorder->told[1]);
  EXPECT_EQ(db().loveRecordWithIdentifier(id), nullptr);
  // Only the kept record is left on the server after the second record is deleted there.
  EXPECT_EQ(serverRecords().size(), 1u);
}

// Requests withdrawn before their answers (every request is withdrawn at a relogin) did not fail:
// none of the screen's failure texts shows, and the record, its comments and the list stay.
TEST_F(LoveRecordDetailScreenTest, WithdrawnRequestsShowNoFailure) {
  auto record = partnerRecord("看海");
  const std::string id = *record->recordID();
  serverAdd(THLoveCommentsService::kCommentAddCgi, 10001, {{"id", id}, {"content", "好"}});
  auto screen = open(record);
  ASSERT_TRUE(waitFor([&] { return screen->mTableView()->numberOfRowsInSection(0) == 2; }));
  // Selects row 1, the single comment, and taps the named action on its sheet.
  auto pickComment = [&](const char* action) {
    screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), {0, 1});
    ASSERT_TRUE(screen->commentSheet());
    screen->commentSheet()->tapButtonAtIndex(buttonTitled(*screen->commentSheet(), action));
  };
  struct Case {
    const char* name;
    std::function<void()> start;
  };
  // All cases run in turn on the same screen. Each starts one request, and since every request is
  // withdrawn, the record and its comment must survive for the next case.
  const std::vector<Case> cases = {
      {"fetch", [&] { screen->viewDidAppear(false); }},
      {"comment", [&] { screen->messageInputViewDidSubmitWithText(*screen->mInputView(), "评论"); }},
      {"reply",
       [&] {
         pickComment("回复");
         screen->messageInputViewDidSubmitWithText(*screen->mInputView(), "回复");
       }},
      {"comment delete",
       [&] {
         pickComment("删除");
         ASSERT_TRUE(screen->alert());
         screen->alert()->tapButtonAtIndex(1);
       }},
      {"record delete",
       [&] {
         screen->deleteLoveRecord();
         screen->recordSheet()->tapButtonAtIndex(screen->recordSheet()->destructiveButtonIndex());
         screen->alert()->tapButtonAtIndex(1);
       }},
      {"picture delete",
       [&] {
         // An image with a url is added so the image service has a picture to delete on the
         // server.
         auto image = lovetest::addImage(record, 0, "http://127.0.0.1/pic/1");
         db().save();
         THRecordImageEditService::sharedService()->deleteShowImageWithImageData(image, {});
       }},
  };
  // The failure texts that must not appear after any case.
  const char* failures[] = {"拉取记录详情失败", "评论失败",       "回复失败",
                            "删除评论失败",     "删除记录失败", THRecordImageEditService::kDeleteFailedText};
  // Every answer the server gives from here is a refusal: only the withdrawal keeps the tips away.
  for (const char* cgi : {THLoveCommentsService::kCommentGetCgi, THLoveCommentsService::kCommentAddCgi,
                          THLoveCommentsService::kReplyAddCgi, THLoveCommentsService::kCommentDeleteCgi,
                          THLoveRecordService::kDeleteCgi, THLoveRecordService::kPictureDeleteCgi}) {
    // Every endpoint these cases reach now answers with an error, so any answer that got through
    // would produce a failure tip.
    backend->setHandler(cgi, [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1005, "no"); });
  }
  // Holding "*" keeps every server answer back. Once one is held, the request has surely been
  // sent; it is withdrawn, then holding stops and the held refusals are released after the
  // withdrawal.
  auto& held = world->kynServer()->heldReplies();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tester.pump(3);  // earlier tips close
    held.hold("*");
    c.start();
    ASSERT_TRUE(waitFor([&] { return !held.held().empty(); }));
    SNSRequestService::sharedService()->cancelAllRequest();
    held.stopHolding();
    held.releaseAll();
    // Gives any tip caused by a released refusal time to show before the checks.
    tester.pump(0.5);
    for (const auto& tip : tester.findAllByType<SLTipView>()) {
      for (const char* failure : failures) EXPECT_NE(tip->message(), std::optional<std::string>(failure));
    }
    // The record, its one comment, the unchanged delegate and the screen on top show that no case
    // acted on a failure.
    EXPECT_EQ(db().loveRecordWithIdentifier(id), record);
    EXPECT_EQ(db().orderCommentsInRecord(true, 0, record)->size(), 1u);
    EXPECT_TRUE(recorder->told.empty());
    EXPECT_EQ(nav->topViewController(), screen);
  }
}

TEST_F(LoveRecordDetailScreenTest, PicturesGoToThePreviewerWhenThereIsOne) {
  // Three pictures: the middle one has only a local path and no url.
  auto record = lovetest::storedRecord(1.7e9, "", "LP", "三张");
  lovetest::addImage(record, 0, "http://p/a");
  lovetest::addImage(record, 1, "", "/local/only.jpg");
  lovetest::addImage(record, 2, "http://p/c");
  auto screen = open(record);
  // The global is reset here because the previewer is registered further down in this test.
  gDetailPreviewer = {};
  // Without a previewer the tap does nothing.
  screen->clickRecordCellWithRecord(record, 0);
  tester.pump(0.2);
  EXPECT_EQ(nav->topViewController(), screen);

  platform::ClassRegistry::shared().registerClass<platform::ViewController>(
      "THShowImageViewViewController", [] { return std::make_shared<DetailPreviewerScreen>(); });
  // Only the two pictures with a url reach the previewer. An index past the end (7) opens it at
  // the last of them, index 1.
  screen->clickRecordCellWithRecord(record, 7);
  tester.pump(0.5);
  ASSERT_TRUE(gDetailPreviewer.opened);
  const Value& items = gDetailPreviewer.object["ImgsArray"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(gDetailPreviewer.object["CurrentIndex"].intValue(), 1);
  auto last = items.at(1).objectAs<THPreViewInfoObj>();
  ASSERT_NE(last, nullptr);
  // The previewer gets the picture url with "800" appended for the large image and "200" for the
  // small one. The record's text is passed as the caption.
  EXPECT_EQ(last->imgeUrlStr(), "http://p/c800");
  EXPECT_EQ(last->smallImgUrlStr(), "http://p/c200");
  EXPECT_EQ(last->infoStr(), "三张");
}

// The limit is 140 and counts characters, not bytes: 141 three-byte characters come back as the
// first 138 plus an ellipsis, while 140 ASCII characters pass unchanged and no text gives "".
TEST(LoveRecordDetailTexts, LimitLengthDescription) {
  EXPECT_EQ(THLoveRecordEditViewController::getLimitLengthDesp(std::nullopt), "");
  const std::string exactly(140, 'a');
  EXPECT_EQ(THLoveRecordEditViewController::getLimitLengthDesp(exactly), exactly);
  std::string longer;
  for (int i = 0; i < 141; ++i) longer += "字";
  std::string cut;
  for (int i = 0; i < 138; ++i) cut += "字";
  EXPECT_EQ(THLoveRecordEditViewController::getLimitLengthDesp(longer), cut + "…");
}

}  // namespace

// What the user does with one chat message, through the screen against the devserver on loopback:
// the edit menu's entries and their order for each kind and state, copy, the favourites (the
// envelope for each accepted add, the server's text for a refused one), saving a cached picture,
// the failed message's sheet (resend after a refused send, delete with its time point, cancel),
// and which rows a delete takes.

#include <gtest/gtest.h>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/chat/tests/ChatScreenTestSupport.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/UITester.h"

namespace {

using platform::Value;

TEST(MessageActionsRulesTest, ADeleteTakesTheTimePointNoOtherMessageIsUnder) {
  celltest::setUpCouple(1);
  // T: a time point, M: a message, L: the loading row; * marks the message deleted.
  struct Case {
    std::string rows;
    std::vector<size_t> taken;
  };
  const Case cases[] = {
      {"T*", {0, 1}},     // the only message: its time point goes too
      {"T*M", {1}},       // one of two: the time point stays
      {"TM*", {2}},       // the other one of two
      {"TMT*", {2, 3}},   // the last of the list, alone under its time point
      {"LT*TM", {1, 2}},  // alone with a later time point below
      {"L*", {1}},        // no time point above
      {"TM", {}},         // not among the rows
  };
  auto loading = std::static_pointer_cast<platform::ValueObject>(THLoadingPlaceHolder::sharedPlaceHolder());
  for (const auto& c : cases) {
    THListRows rows;
    std::shared_ptr<THMessage> doomed = celltest::message(kTHMessageTypeNormal, "10001");
    for (char k : c.rows) {
      if (k == 'T') rows.push_back(std::make_shared<THMessageTimePoint>(platform::Date(1700000000)));
      if (k == 'M') rows.push_back(celltest::message(kTHMessageTypeNormal, "10001"));
      if (k == 'L') rows.push_back(loading);
      if (k == '*') rows.push_back(doomed);
    }
    EXPECT_EQ(THMessageViewController::rowsToDeleteForMessage(rows, doomed), c.taken) << c.rows;
  }
}

class MessageActionsTest : public ChatScreenLoopbackTest {
 protected:
  // Stores the messages (a minute apart, one time point above them all) and opens the chat.
  void open(const std::vector<std::shared_ptr<THMessage>>& stored) {
    const double now = platform::Clock::wallTime();
    for (size_t i = 0; i < stored.size(); ++i)
      stored[i]->setDate(platform::Date(now - 600 + 60.0 * static_cast<double>(i)));
    THMessageDataBase::sharedDataBase()->save();
    show();
    ASSERT_TRUE(pump([&] { return !screen->isLoading(); }));
    tester.pump();
  }
  std::shared_ptr<THMessageListViewCell> cellOf(const std::shared_ptr<THMessage>& message) {
    const auto& rows = *screen->messages();
    auto it = std::find(rows.begin(), rows.end(), std::static_pointer_cast<platform::ValueObject>(message));
    if (it == rows.end()) return nullptr;
    const auto path = platform::IndexPath::forRow(it - rows.begin(), 0);
    screen->listView()->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle, false);
    tester.pump();
    return std::dynamic_pointer_cast<THMessageListViewCell>(screen->listView()->cellForRowAtIndexPath(path));
  }
  // The entries of the menu a long press on the message's bubble shows (empty: none).
  std::vector<std::string> menuOf(const std::shared_ptr<THMessage>& message) {
    platform::MenuController::sharedMenuController()->setMenuVisible(false);
    auto cell = cellOf(message);
    if (!cell) return {"(no cell)"};
    tester.longPress(cell->messageBackgroundBtn);
    auto menu = platform::MenuController::sharedMenuController();
    return menu->isMenuVisible() ? menu->visibleItemTitles() : std::vector<std::string>{};
  }
  std::shared_ptr<THMessage> own(int32_t state, const std::string& content = "hi",
                                 std::optional<int32_t> attachment = {}, int32_t type = kTHMessageTypeNormal) {
    return celltest::message(type, "10001", state, attachment, content, attachment ? "http://127.0.0.1:1/pic/a" : "");
  }
};

TEST_F(MessageActionsTest, TheMenuOffersTheHandlersEntriesInTheirOrder) {
  auto failedText = own(kTHMessageStateFailed, "失败的话");
  auto sentText = own(kTHMessageStateSent, "好的");
  auto sentPicture = own(kTHMessageStateSent, "", kTHAttachmentPicture);
  auto failedPicture = own(kTHMessageStateFailed, "", kTHAttachmentPicture);
  auto bigEmoji = own(kTHMessageStateSent, "", kTHAttachmentBigEmoji, kTHMessageTypeBigEmoji);
  open({failedText, sentText, sentPicture, failedPicture, bigEmoji});
  using V = std::vector<std::string>;
  EXPECT_EQ(menuOf(failedText), (V{"重发", "复制", "收藏到Twynwords盒子"}));
  EXPECT_EQ(menuOf(sentText), (V{"复制", "收藏到Twynwords盒子"}));
  EXPECT_EQ(menuOf(sentPicture), (V{"保存到手机", "收藏到Twynwords盒子"}));
  EXPECT_EQ(menuOf(failedPicture), (V{"重发", "保存到手机"}));
  EXPECT_EQ(menuOf(bigEmoji), V{});

  // Copy puts the text on the pasteboard and ends the selection; the hidden menu is emptied.
  ASSERT_EQ(menuOf(sentText).size(), 2u);
  EXPECT_EQ(screen->selectedMessage(), sentText);
  ASSERT_TRUE(tester.tapMenuItem("复制"));
  EXPECT_EQ(platform::Pasteboard::generalPasteboard()->string(), std::optional<std::string>("好的"));
  EXPECT_FALSE(screen->selectedMessage());
  EXPECT_TRUE(platform::MenuController::sharedMenuController()->menuItems().empty());
}

TEST_F(MessageActionsTest, EachAcceptedFavouriteFliesAnEnvelopeAndARefusalShowsTheServersText) {
  auto text = own(kTHMessageStateSent, "收藏这句");
  text->setIdentifier("9001");
  open({text});
  for (int i = 1; i <= 2; ++i) {
    ASSERT_FALSE(menuOf(text).empty());
    ASSERT_TRUE(tester.tapMenuItem("收藏到Twynwords盒子"));
    ASSERT_TRUE(pump([&] { return screen->envelopeAnimations() == i; }));
    auto envelope = screen->favoriteAnimationImageView();
    ASSERT_TRUE(envelope && envelope->superview());
    EXPECT_TRUE(envelope->layer()->animationForKey(THMessageViewController::kEnvelopeAnimationKey));
    // It lands on the favourites button and leaves once the button has bounced (the tester is on
    // the real clock: wait for it rather than for the animations' 0.9 s, which a busy machine stretches).
    EXPECT_EQ(envelope->center().x, screen->favorBtn()->center().x);
    ASSERT_TRUE(pump([&] { return !envelope->superview(); }));
    EXPECT_TRUE(screen->favorBtn()->transform().isIdentity());
  }
  backend->withWorld([](CgiCoupleWorld& w) { w.favouriteRefusalsNext = 1; });
  ASSERT_FALSE(menuOf(text).empty());
  ASSERT_TRUE(tester.tapMenuItem("收藏到Twynwords盒子"));
  ASSERT_TRUE(pump([&] { return screen->sharedTipView() && screen->sharedTipView()->superview(); }));
  EXPECT_FALSE(screen->sharedTipView()->message().value_or("").empty());
  EXPECT_EQ(screen->envelopeAnimations(), 2);
}

TEST_F(MessageActionsTest, SavingACachedPictureReportsAtOnce) {
  auto picture = own(kTHMessageStateSent, "", kTHAttachmentPicture);
  open({picture});
  const std::string large = *picture->attachment()->url() + "800";
  auto image = platform::Image::imageNamed(THMessageViewController::kEnvelopeImage);
  ASSERT_TRUE(image);
  SLResourceManager::sharedManager()->cacheData(*image->pngData(), large);
  const size_t before = platform::PhotoLibrary::savedPhotoURLs().size();
  ASSERT_FALSE(menuOf(picture).empty());
  ASSERT_TRUE(tester.tapMenuItem("保存到手机"));
  ASSERT_TRUE(pump([&] { return screen->sharedTipView() && screen->sharedTipView()->superview(); }));
  EXPECT_EQ(screen->sharedTipView()->message(), std::optional<std::string>("保存图片成功"));
  EXPECT_EQ(platform::PhotoLibrary::savedPhotoURLs().size(), before + 1);
  EXPECT_TRUE(screen->loadingImageUrls().empty());

  // Bytes that are no picture are reported as a failure and saved nowhere.
  SLResourceManager::sharedManager()->cacheData(platform::Data{'n', 'o', 'p', 'e'}, large);
  ASSERT_FALSE(menuOf(picture).empty());
  ASSERT_TRUE(tester.tapMenuItem("保存到手机"));
  ASSERT_TRUE(pump([&] { return screen->sharedTipView()->message() == std::optional<std::string>("保存图片失败"); }));
  EXPECT_EQ(platform::PhotoLibrary::savedPhotoURLs().size(), before + 1);
}

TEST_F(MessageActionsTest, ARefusedSendShowsTheFailedMarkAndTheSheetResendsOrDeletes) {
  auto earlier = own(kTHMessageStateSent, "早");
  open({earlier});
  backend->withWorld([](CgiCoupleWorld& w) { w.chatRefusalsNext = 2; });
  auto sendText = [&](const std::string& text) {
    auto m = THMessageDataBase::sharedDataBase()->newMessage();
    m->setType(kTHMessageTypeNormal);
    m->setContent(text);
    m->setUin("10001");
    m->setDate(THDateUtil::serverDate());
    screen->inputViewControllerDidSubmitWithMessage(*screen->inputViewController(), m);
    return m;
  };
  auto first = sendText("第一句");
  auto second = sendText("第二句");
  ASSERT_TRUE(
      pump([&] { return first->state() == kTHMessageStateFailed && second->state() == kTHMessageStateFailed; }));
  tester.pump();
  auto tapMark = [&](const std::shared_ptr<THMessage>& m) {
    auto cell = cellOf(m);
    return cell && !cell->stateIcon->isHidden() && tester.tap(cell->stateIcon) && tester.visibleActionSheet();
  };

  // Cancel changes nothing.
  const std::string rows = kinds();
  ASSERT_TRUE(tapMark(first));
  EXPECT_EQ(tester.visibleActionSheet()->title(), std::optional<std::string>("Twynwords操作"));
  ASSERT_TRUE(tester.tapActionSheetButton("取消"));
  EXPECT_EQ(kinds(), rows);
  EXPECT_FALSE(screen->selectedMessage());

  // Sent again from the sheet, it goes through.
  ASSERT_TRUE(tapMark(first));
  ASSERT_TRUE(tester.tapActionSheetButton("重新发送"));
  ASSERT_TRUE(pump([&] { return first->state() == kTHMessageStateSent; }));

  // Deleted: the row leaves (its time point stays for the others) and so does the stored copy.
  ASSERT_TRUE(tapMark(second));
  ASSERT_TRUE(tester.tapActionSheetButton("删除"));
  EXPECT_EQ(std::count(screen->messages()->begin(), screen->messages()->end(),
                       std::static_pointer_cast<platform::ValueObject>(second)),
            0);
  EXPECT_EQ(kinds().size() + 1, rows.size());
  auto stored = THMessageDataBase::sharedDataBase()->messageWithFetchLimit(10, 0, false);
  ASSERT_TRUE(stored);
  for (const auto& m : *stored) EXPECT_NE(m->content(), std::optional<std::string>("第二句"));
}

}  // namespace

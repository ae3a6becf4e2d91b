// The message store: lookups by id, paging by date, deletion with the attachment, the trim to the
// newest messages, and the one object per row.

#include <gtest/gtest.h>

#include "SNSLib/Foundation/SLConsole.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/shell/THAppDelegate.h"
#include "platform/foundation/Value.h"

namespace {

class MessageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { chattest::installChatStore(); }
  std::shared_ptr<THMessageDataBase> db = THMessageDataBase::sharedDataBase();
  // An absent result from allMessages counts as zero messages, so a failed read shows up as a
  // count mismatch rather than a crash.
  size_t count() { return db->allMessages().value_or(THMessageDataBase::Messages{}).size(); }
  // Counts attachment rows straight from the core-data context, apart from any message, so an
  // attachment left behind after its message is gone still counts. A failed count reads as 0.
  size_t attachments() {
    platform::FetchRequest request(THMessageAttachment::kEntityName);
    return SNSCoreData::sharedCoreData()->context()->countForFetchRequest(request).value_or(0);
  }
};

// 400 messages at dates 1000 to 1399 survive a trim untouched and nothing is logged. One more at
// date 10 then makes 401, and the trim with kChatStoreKeep takes exactly that oldest one, leaving
// 400 and the earliest date at 1000.
TEST_F(MessageStoreTest, TrimKeepsTheNewestAndTakesTheOldestWithItsAttachment) {
  for (int i = 0; i < 400; ++i) chattest::storedMessage(1000 + i);
  db->save();
  // Clears the log so the search below sees only what this trim wrote.
  SLConsole::clearAllLog();
  db->checkAndRemoveOldMessages();
  EXPECT_EQ(count(), 400u);
  EXPECT_EQ(SLConsole::allLogString().find("remove message"), std::string::npos);

  // One more, older than all: it goes with its attachment; the log says 1.
  auto oldest = chattest::storedMessage(10);
  auto attachment = db->newAttachment();
  attachment->setType(kTHAttachmentPicture);
  oldest->setAttachment(attachment);
  db->save();
  // Checked before the trim so that the zero expected afterwards shows a removal, not an
  // attachment that was never saved.
  ASSERT_EQ(attachments(), 1u);
  db->checkAndRemoveOldMessages(THAppDelegate::kChatStoreKeep);
  db->save();
  EXPECT_EQ(count(), 400u);
  EXPECT_EQ(attachments(), 0u);
  EXPECT_EQ(db->earliestMessage()->date()->timeIntervalSince1970(), 1000);
  EXPECT_NE(SLConsole::allLogString().find("remove message: 1"), std::string::npos);
}

// Messages not yet sent are the user's to resend: the trim takes only sent ones, however old.
TEST_F(MessageStoreTest, TrimKeepsEveryMessageNotYetSent) {
  // The failed and sending messages (dates 10 and 11) are older than every sent one, yet survive.
  // Only the sent one at 12 goes: 3 + 400 - 1 = 402 remain, and the log reports 1.
  auto failed = chattest::storedMessage(10, "", "F", kTHMessageStateFailed);
  auto sending = chattest::storedMessage(11, "", "S", kTHMessageStateSending);
  auto sent = chattest::storedMessage(12, "X", "X");
  for (int i = 0; i < 400; ++i) chattest::storedMessage(1000 + i);
  db->save();
  SLConsole::clearAllLog();
  db->checkAndRemoveOldMessages();
  db->save();
  EXPECT_EQ(count(), 402u);
  EXPECT_EQ(db->earliestMessage(), failed);
  EXPECT_FALSE(db->messagesWithState(kTHMessageStateSending)->empty());
  EXPECT_NE(SLConsole::allLogString().find("remove message: 1"), std::string::npos);
  (void)sending;
  (void)sent;
}

// A client id is tried first and the server id only when it finds nothing, so "nope" with "S2"
// still finds byServer. The string with a quote and OR is matched as a literal id and finds
// nothing.
TEST_F(MessageStoreTest, ClientIdThenServerIdAndEmptyNeverMatches) {
  auto byClient = chattest::storedMessage(100, "", "C1");
  auto byServer = chattest::storedMessage(200, "S2", "");
  auto empty = chattest::storedMessage(300, "", "");
  struct Case {
    std::optional<std::string> client, server;
    std::shared_ptr<THMessage> expected;
  } cases[] = {
      {"C1", std::nullopt, byClient},
      {std::nullopt, "S2", byServer},
      {"nope", "S2", byServer},
      {"", "", nullptr},  // "" is stored on two messages and still matches nothing
      {std::nullopt, std::nullopt, nullptr},
      {"C1' OR 1=1 --", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db->messageWithClientId(c.client, c.server), c.expected)
        << c.client.value_or("nil") << " / " << c.server.value_or("nil");
  }
  EXPECT_EQ(db->messageWithIdentifier("S2"), byServer);
  EXPECT_EQ(db->messageWithIdentifier("S9"), nullptr);
}

TEST_F(MessageStoreTest, PagingIsByDateAndBeforeIsStrict) {
  EXPECT_EQ(db->earliestMessage(), nullptr);
  EXPECT_EQ(db->latestMessage(), nullptr);
  // Dates 100 to 500. Only the message at 300 gets state 1, and it is the one
  // messagesWithState(kTHMessageStateSending) returns below.
  for (int i = 1; i <= 5; ++i) chattest::storedMessage(i * 100, "", "", i == 3 ? 1 : 2);
  // With false the order is newest first: 500, 400, 300, … An offset of 1 skips 500, and a limit
  // of 2 keeps 400 and 300.
  auto page = db->messageWithFetchLimit(2, 1, false).value();
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]->date()->timeIntervalSince1970(), 400);
  EXPECT_EQ(page[1]->date()->timeIntervalSince1970(), 300);
  // Only 200 and 100 are strictly earlier, returned newest first.
  auto before = db->messagesBeforeDate(platform::Date(300), 10).value();
  ASSERT_EQ(before.size(), 2u);  // 300 itself is not before 300
  EXPECT_EQ(before[0]->date()->timeIntervalSince1970(), 200);
  auto sending = db->messagesWithState(kTHMessageStateSending).value();
  ASSERT_EQ(sending.size(), 1u);
  EXPECT_EQ(sending[0]->date()->timeIntervalSince1970(), 300);
  EXPECT_EQ(db->earliestMessage()->date()->timeIntervalSince1970(), 100);
  EXPECT_EQ(db->latestMessage()->date()->timeIntervalSince1970(), 500);
}

// Deleting a message that has no attachment leaves the other message's attachment in place. The
// attachment takes its date, 200, from the message it is set on.
TEST_F(MessageStoreTest, DeleteWithoutAttachmentAndTheAttachmentsFields) {
  auto plain = chattest::storedMessage(100, "S1");
  EXPECT_EQ(plain->attachmentType(), kTHAttachmentNone);
  auto withPicture = chattest::storedMessage(200, "S2");
  auto attachment = db->newAttachment();
  attachment->setType(kTHAttachmentVoice);
  withPicture->setAttachment(attachment);
  EXPECT_EQ(withPicture->attachmentType(), kTHAttachmentVoice);
  EXPECT_EQ(attachment->date()->timeIntervalSince1970(), 200);
  db->save();
  db->deleteMessage(plain);
  db->save();
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(attachments(), 1u);
  // Kinds are written as unsigned numbers and read back as ints.
  withPicture->setType(-1);
  db->save();
  EXPECT_EQ(withPicture->messageType(), 4294967295u);
  EXPECT_EQ(withPicture->type(), -1);
}

// While a message is held, lookups by client id and by page return that same object. Fields set
// after the save, such as contentSize and isOwnerMessage, are therefore seen through the lookups.
TEST_F(MessageStoreTest, TheSameRowIsTheSameObjectWhileHeld) {
  auto m = chattest::storedMessage(100, "S1", "C1");
  db->save();
  m->contentSize = {120, 40};
  m->isOwnerMessage = true;
  auto again = db->messageWithClientId(std::string("C1"), std::nullopt);
  EXPECT_EQ(again, m);
  EXPECT_EQ(again->contentSize, (THMessage::ContentSize{120, 40}));
  auto paged = db->messageWithFetchLimit(10, 0, true).value();
  ASSERT_EQ(paged.size(), 1u);
  EXPECT_EQ(paged[0], m);
  EXPECT_TRUE(paged[0]->isOwnerMessage);
}

}  // namespace

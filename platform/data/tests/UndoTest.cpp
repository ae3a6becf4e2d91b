#include <gtest/gtest.h>

#include "platform/data/tests/TestModel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"

namespace platform::testing {
namespace {

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = openContext(tempDir() / "undo.sqlite", makeTestModel());
    ASSERT_TRUE(context_);
    undo_ = std::make_shared<UndoManager>();
    // As the app's stack makes it: an undo manager with registration off until a screen wants it.
    undo_->disableUndoRegistration();
    context_->setUndoManager(undo_);
  }
  std::shared_ptr<ManagedObjectContext> context_;
  std::shared_ptr<UndoManager> undo_;
};

TEST_F(UndoTest, UndoingAGroupRestoresTheRecordAsBeforeTheEdit) {
  // A stored record with two reminders.
  auto book = context_->insertNewObject<TestBook>("Book");
  book->setName("纪念日");
  auto r1 = context_->insertNewObject<TestNote>("Note");
  auto r2 = context_->insertNewObject<TestNote>("Note");
  book->addNote(r1);
  book->addNote(r2);
  ASSERT_TRUE(context_->save());
  EXPECT_FALSE(undo_->canUndo());  // nothing was recorded while registration was off

  // The edit: one group that renames, drops the reminders and adds a new one.
  undo_->enableUndoRegistration();
  undo_->beginUndoGrouping();
  book->setName("新名字");
  book->setShelf(2);
  for (auto& n : book->notes()) book->removeNote(n);
  auto r3 = context_->insertNewObject<TestNote>("Note");
  r3->setRank(-86400);
  book->addNote(r3);
  undo_->endUndoGrouping();
  EXPECT_EQ(book->notes().size(), 1u);

  // The server refused: undo the group.
  ASSERT_TRUE(undo_->canUndo());
  context_->undo();
  EXPECT_EQ(book->name(), "纪念日");
  EXPECT_FALSE(book->shelf().has_value());
  auto notes = book->notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], r1);
  EXPECT_EQ(notes[1], r2);
  EXPECT_EQ(r3->managedObjectContext(), nullptr);  // the inserted reminder left the context
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), 2u);

  // Redo applies the edit again; undo once more and save: the file keeps the old state.
  ASSERT_TRUE(undo_->redo());
  EXPECT_EQ(book->name(), "新名字");
  EXPECT_EQ(book->notes().size(), 1u);
  ASSERT_TRUE(undo_->undo());
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), 2u);
}

TEST_F(UndoTest, UndoOfADeleteBringsTheObjectAndItsCascadeBack) {
  undo_->enableUndoRegistration();
  auto message = context_->insertNewObject<TestMessage>("Message");
  auto attachment = context_->insertNewObject<TestAttachment>("Attachment");
  message->setContent("hello");
  message->setAttachment(attachment);
  RunLoop::current()->drain();  // ends the automatic group of these changes
  ASSERT_TRUE(context_->save());

  context_->deleteObject(message);
  RunLoop::current()->drain();
  EXPECT_TRUE(attachment->isDeleted());
  context_->undo();
  EXPECT_FALSE(message->isDeleted());
  EXPECT_FALSE(attachment->isDeleted());
  EXPECT_EQ(message->attachment(), attachment);
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Attachment")), 1u);

  // Rollback forgets the undo history.
  message->setContent("changed");
  context_->rollback();
  EXPECT_FALSE(undo_->canUndo());
  EXPECT_EQ(message->content(), "hello");
}

TEST(UndoManagerTest, GroupsByEventNestingAndLevels) {
  auto undo = std::make_shared<UndoManager>();
  int value = 0;
  std::function<void(int)> set = [&](int v) {
    int old = value;
    value = v;
    undo->registerUndo([&, old] { set(old); });
  };

  // Changes outside a group form one group per run-loop pass.
  set(1);
  set(2);
  RunLoop::current()->drain();
  set(3);
  RunLoop::current()->drain();
  EXPECT_TRUE(undo->undo());
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(undo->undo());
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(undo->undo());
  EXPECT_TRUE(undo->redo());
  EXPECT_EQ(value, 2);

  // Nested groups fold into their parent; undo is refused while a group is open.
  undo->beginUndoGrouping();
  set(10);
  undo->beginUndoGrouping();
  set(11);
  undo->endUndoGrouping();
  EXPECT_FALSE(undo->undo());
  undo->endUndoGrouping();
  EXPECT_FALSE(undo->canRedo());  // a new change ends the redo history
  EXPECT_TRUE(undo->undo());
  EXPECT_EQ(value, 2);

  // Only the newest groups are kept when a level is set.
  undo->removeAllActions();
  undo->setLevelsOfUndo(1);
  for (int v : {20, 21}) {
    undo->beginUndoGrouping();
    set(v);
    undo->endUndoGrouping();
  }
  EXPECT_TRUE(undo->undo());
  EXPECT_EQ(value, 20);
  EXPECT_FALSE(undo->undo());
}

}  // namespace
}  // namespace platform::testing

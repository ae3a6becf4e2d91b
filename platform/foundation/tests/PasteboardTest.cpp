/*
 * Tests the Pasteboard registry and the content of its boards. The fixture clears every board
 * before and after each test, so the general board's content and change count start fresh. Tests
 * cover creating and finding boards by name, the general board's fixed persistence, multi-item
 * content looked up by type, the plain-text string accessor, and concurrent writers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Pasteboard.h"

using namespace platform;

namespace {
class PasteboardTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps board state from leaking into or out of a test, since boards are
  // found by name from shared state.
  void SetUp() override { Pasteboard::resetForTesting(); }
  void TearDown() override { Pasteboard::resetForTesting(); }
};
}  // namespace

TEST_F(PasteboardTest, NamedPasteboardsAreMadeOnDemandAndSharedByName) {
  // Asking without create gives null for an unknown name, and an empty name gives null even with
  // create.
  EXPECT_EQ(Pasteboard::pasteboardWithName("parley_data", false), nullptr);
  EXPECT_EQ(Pasteboard::pasteboardWithName("", true), nullptr);

  auto made = Pasteboard::pasteboardWithName("parley_data", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "parley_data");
  EXPECT_FALSE(made->isPersistent());
  // Persistence set on a named board is seen through the later lookup of the same name.
  made->setPersistent(true);
  // Another application asking for the same name gets the same board and content.
  made->setDataForPasteboardType(dataFromString("abc"), "content");
  auto again = Pasteboard::pasteboardWithName("parley_data", false);
  EXPECT_EQ(again, made);
  EXPECT_TRUE(again->isPersistent());
  EXPECT_EQ(again->dataForPasteboardType("content"), dataFromString("abc"));

  // The general pasteboard is one board, reachable under its name too, and always persistent.
  auto general = Pasteboard::generalPasteboard();
  EXPECT_EQ(Pasteboard::pasteboardWithName(Pasteboard::kGeneralPasteboardName, false), general);
  // The general board ignores setPersistent(false).
  general->setPersistent(false);
  EXPECT_TRUE(general->isPersistent());

  // Removing a named board forgets it; removing the general one only empties it.
  general->setDataForPasteboardType(dataFromString("x"), "public.text");
  Pasteboard::removePasteboardWithName("parley_data");
  EXPECT_EQ(Pasteboard::pasteboardWithName("parley_data", false), nullptr);
  auto fresh = Pasteboard::pasteboardWithName("parley_data", true);
  EXPECT_FALSE(fresh->dataForPasteboardType("content").has_value());
  // Removing the general board under its name keeps the same object reachable but leaves it with
  // no items.
  Pasteboard::removePasteboardWithName(Pasteboard::kGeneralPasteboardName);
  EXPECT_EQ(Pasteboard::generalPasteboard(), general);
  EXPECT_EQ(general->numberOfItems(), 0u);
}

TEST_F(PasteboardTest, ItemsHoldRepresentationsByType) {
  auto board = Pasteboard::generalPasteboard();
  EXPECT_FALSE(board->dataForPasteboardType("content").has_value());
  EXPECT_TRUE(board->pasteboardTypes().empty());
  int64_t count = board->changeCount();

  // setItems takes a list of items, each mapping types to data. The whole call counts as one
  // change.
  board->setItems({{{"public.text", dataFromString("hello")}, {"public.html", dataFromString("<b>hello</b>")}},
                   {{"content", dataFromString("second")}}});
  EXPECT_EQ(board->changeCount(), count + 1);
  EXPECT_EQ(board->numberOfItems(), 2u);
  // pasteboardTypes reports only the first item's types, listing html before text.
  // containsPasteboardType still finds "content" in the second item.
  EXPECT_EQ(board->pasteboardTypes(), (std::vector<std::string>{"public.html", "public.text"}));
  EXPECT_TRUE(board->containsPasteboardType("content"));
  // A type is found in the first item that has it.
  EXPECT_EQ(board->dataForPasteboardType("content"), dataFromString("second"));
  EXPECT_EQ(board->dataForPasteboardType("public.text"), dataFromString("hello"));

  // Setting data under one type replaces the whole content, empty data included.
  board->setDataForPasteboardType(Data{}, "content");
  EXPECT_EQ(board->changeCount(), count + 2);
  ASSERT_EQ(board->numberOfItems(), 1u);
  EXPECT_FALSE(board->containsPasteboardType("public.text"));
  EXPECT_EQ(board->dataForPasteboardType("content"), Data{});
}

TEST_F(PasteboardTest, StringIsThePlainTextOfTheFirstItemThatHasOne) {
  auto general = Pasteboard::generalPasteboard();
  // string() is empty when no item has the plain-text type, and a board holding only png data
  // still has none.
  EXPECT_FALSE(general->string());
  general->setDataForPasteboardType(dataFromString("png"), "public.png");
  EXPECT_FALSE(general->string());

  int64_t count = general->changeCount();
  // setString replaces the content with one plain-text item and counts as one change. Multibyte
  // UTF-8 text reads back unchanged.
  general->setString("复制的文字 ok");
  EXPECT_EQ(general->changeCount(), count + 1);
  EXPECT_EQ(general->string(), "复制的文字 ok");
  EXPECT_EQ(general->pasteboardTypes(), (std::vector<std::string>{Pasteboard::kPlainTextType}));
  // Another app reading the same general pasteboard sees the same text.
  EXPECT_EQ(Pasteboard::pasteboardWithName(Pasteboard::kGeneralPasteboardName, false)->string(), "复制的文字 ok");

  general->setItems({{{"public.png", dataFromString("png")}}, {{Pasteboard::kPlainTextType, dataFromString("second")}}});
  EXPECT_EQ(general->string(), "second");
  // An empty string is still present text, unlike a board with no plain-text item.
  general->setString("");
  EXPECT_EQ(general->string(), "");
}

TEST_F(PasteboardTest, ConcurrentWritersAndReadersSeeWholeItems) {
  auto board = Pasteboard::pasteboardWithName("shared", true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([board, t] {
      // Each thread writes 64 bytes all equal to its own index, so a read whose bytes differ would
      // reveal two writes mixed.
      Data mine(64, static_cast<uint8_t>(t));
      for (int i = 0; i < 200; ++i) {
        board->setDataForPasteboardType(mine, "content");
        auto seen = board->dataForPasteboardType("content");
        ASSERT_TRUE(seen.has_value());
        ASSERT_EQ(seen->size(), 64u);
        for (uint8_t b : *seen) ASSERT_EQ(b, (*seen)[0]);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each set counts once and none is lost: 4 threads × 200 writes = 800 on a board that starts at
  // zero.
  EXPECT_EQ(board->changeCount(), 800);
}

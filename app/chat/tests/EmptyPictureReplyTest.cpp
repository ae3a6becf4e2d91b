// A chat picture whose address answers with no bytes at all: the reply is final (the disk cache
// keeps it and answers it again), so the row stops its spinner and shows the failed picture as it
// does for bytes the decoder refuses, on the still and the moving path.

#include <gtest/gtest.h>

#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/chat/tests/VoicePlaybackTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

namespace {

class EmptyPictureReplyTest : public voicetest::VoiceLoopbackTest {
 protected:
  void SetUp() override {
    VoiceLoopbackTest::SetUp();
    celltest::setUpCouple(1);
    resources.put("/f/empty/p200", platform::Data(), "image/png");
    resources.put("/chat/empty.gif", platform::Data(), "image/gif");
  }
  std::shared_ptr<THMessageImageView> render(THListCellFactory& factory, const std::shared_ptr<THMessage>& m) {
    auto cell = std::dynamic_pointer_cast<THMessageListViewCell>(
        factory.cellForTableView(table, THListRows{m}, platform::IndexPath::forRow(0, 0)));
    cells.push_back(cell);
    return cell ? std::dynamic_pointer_cast<THMessageImageView>(cell->msgContentView) : nullptr;
  }
  platform::TableView table{platform::Rect(0, 0, 320, 480)};
  std::vector<std::shared_ptr<THMessageListViewCell>> cells;
};

TEST_F(EmptyPictureReplyTest, AnEmptyReplyShowsTheFailedPictureOnTheStillAndMovingPath) {
  THImageMessageCellFactory pictures;
  THEmojiMessageCellFactory emoji;
  struct Case {
    const char* what;
    THListCellFactory& factory;
    std::shared_ptr<THMessage> message;
    std::string served;
  };
  const Case cases[] = {
      {"still", pictures,
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/empty/p"), R"([{"width":50,"height":50}])"),
       "/f/empty/p200"},
      {"moving", emoji,
       celltest::message(7, "10002", 2, 2, "emoji://send/1,5", resources.urlFor("/chat/empty.gif"),
                         R"([{"width":64,"height":64,"emojitype":2}])"),
       "/chat/empty.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto row = render(c.factory, c.message);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(pump([&] { return served(c.served) == 1; }));
    platform::RunLoop::main()->drain();
    EXPECT_TRUE(pump([&] { return row->isRefused(); }));
    EXPECT_TRUE(row->loadingIndicator->isHidden());
    EXPECT_FALSE(row->loadingIndicator->isAnimating());
    EXPECT_EQ(served(c.served), 1u);
  }
}

}  // namespace

// A chat picture whose address answers with more bytes than a download takes: the download is
// refused for its size and nothing more will come for that address, so the row stops its spinner
// and shows the failed picture as it does for bytes the decoder refuses, on the still and the
// moving path.

#include <gtest/gtest.h>

#include "SNSLib/Request/SNSURLLoader.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/chat/tests/VoicePlaybackTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

namespace {

class OversizePictureReplyTest : public voicetest::VoiceLoopbackTest {
 protected:
  void SetUp() override {
    VoiceLoopbackTest::SetUp();
    celltest::setUpCouple(1);
    const platform::Data vast(static_cast<size_t>(SNSURLLoader::kMaxBodyBytes) + 1, 0);
    resources.put("/f/vast/p200", vast, "image/png");
    resources.put("/chat/vast.gif", vast, "image/gif");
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

TEST_F(OversizePictureReplyTest, AReplyPastTheDownloadCapShowsTheFailedPictureOnTheStillAndMovingPath) {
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
       celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/vast/p"), R"([{"width":50,"height":50}])"),
       "/f/vast/p200"},
      {"moving", emoji,
       celltest::message(7, "10002", 2, 2, "emoji://send/1,5", resources.urlFor("/chat/vast.gif"),
                         R"([{"width":64,"height":64,"emojitype":2}])"),
       "/chat/vast.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto row = render(c.factory, c.message);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(pump([&] { return served(c.served) == 1; }));
    platform::RunLoop::main()->drain();
    EXPECT_TRUE(pump([&] { return row->isRefused(); })) << "the spinner turns for a download that has ended";
    EXPECT_TRUE(row->loadingIndicator->isHidden());
    EXPECT_FALSE(row->loadingIndicator->isAnimating());
    EXPECT_EQ(served(c.served), 1u);
  }
}

}  // namespace

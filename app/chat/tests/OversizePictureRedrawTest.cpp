// A chat row whose picture was refused for its size, drawn again (the list reloads for a new
// message, or the row scrolls away and back): each draw makes a new picture view, and a reply the
// download refuses leaves nothing on disk, so nothing but a note of the refusal keeps the address
// from being downloaded again (up to the connection's cap, 32 MiB, each time).

#include <gtest/gtest.h>

#include "SNSLib/Request/SNSURLLoader.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/chat/tests/VoicePlaybackTestSupport.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace {

class OversizePictureRedrawTest : public voicetest::VoiceLoopbackTest {
 protected:
  void SetUp() override {
    VoiceLoopbackTest::SetUp();
    celltest::setUpCouple(1);
    resources.put("/f/huge/p200", platform::Data(static_cast<size_t>(SNSURLLoader::kMaxBodyBytes) + 1, 0), "image/png");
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

TEST_F(OversizePictureRedrawTest, ARowDrawnAgainDoesNotDownloadARefusedPictureAgain) {
  THImageMessageCellFactory pictures;
  auto message =
      celltest::message(1, "10002", 2, 0, "", resources.urlFor("/f/huge/p"), R"([{"width":50,"height":50}])");
  for (int draw = 1; draw <= 3; ++draw) {
    SCOPED_TRACE(draw);
    auto row = render(pictures, message);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(pump([&] { return row->isRefused(); }));
    EXPECT_TRUE(row->loadingIndicator->isHidden());
  }
  EXPECT_EQ(served("/f/huge/p200"), 1u) << "a picture refused for its size is downloaded again at every draw";
}

}  // namespace

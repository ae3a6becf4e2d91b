// The edit history: steps, undo and redo, provisional steps and edit targets, and its picture
// store that holds three pictures and writes the others as PNG files on a background queue,
// read back by an independent PNG reader (OpenCV's).

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/history/ImageEditHistoryManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"

namespace {

using Picture = std::shared_ptr<platform::Image>;

Picture historyPicture(uint8_t shade) {
  return capturetest::solid(8, 6, shade, 255 - shade, 40);
}

std::shared_ptr<ImageEditHistoryNode> historyNode(int32_t operation) {
  return std::make_shared<ImageEditHistoryNode>(operation);
}

class EditHistoryTest : public ::testing::Test {
 protected:
  ImageEditHistoryManager& history = ImageEditHistoryManager::Instance();
  std::shared_ptr<ImageEditHistorySerilizer> store() { return history.historySerilizer(); }
  // Runs the main loop until every picture pushed out of memory is written.
  bool writesEnd() {
    return platform::RunLoop::main()->runUntil([&] { return store()->imageToSaveList().empty(); },
                                               std::chrono::seconds(15));
  }
  std::vector<Picture> pushSteps(int n, int32_t operation = 1) {
    std::vector<Picture> pictures;
    for (int i = 0; i < n; ++i) {
      pictures.push_back(historyPicture(static_cast<uint8_t>(10 + 40 * i)));
      history.pushNode(historyNode(operation), pictures.back());
    }
    return pictures;
  }
};

TEST_F(EditHistoryTest, FivePushesHoldThreePicturesAndWriteTheFirstTwo) {
  EXPECT_EQ(history.getCurrentStep(), -1);
  EXPECT_FALSE(history.getCurrentImage());
  auto pictures = pushSteps(5);
  EXPECT_EQ(history.getTotalSteps(), 5);
  EXPECT_EQ(history.getCurrentStep(), 4);
  ASSERT_EQ(store()->dbItemList().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(store()->dbItemList()[i]->getImageIndex(), static_cast<int32_t>(i + 2));
  ASSERT_TRUE(writesEnd());
  for (int step : {0, 1}) {
    const auto path = store()->getEditHistoryLocation(step);
    EXPECT_EQ(std::filesystem::path(path).filename().string(), std::to_string(step) + ".png");
    EXPECT_EQ(std::filesystem::path(path).parent_path().filename().string(), "editHistory");
    cv::Mat read = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(read.empty()) << path;
    ASSERT_EQ(read.cols, 8);
    ASSERT_EQ(read.rows, 6);
    // OpenCV reads blue, green, red.
    const auto px = read.at<cv::Vec4b>(2, 3);
    EXPECT_EQ(px[2], 10 + 40 * step);
    EXPECT_EQ(px[1], 255 - (10 + 40 * step));
    EXPECT_EQ(px[0], 40);
  }
  EXPECT_FALSE(std::filesystem::exists(store()->getEditHistoryLocation(2)));
  // A step dropped from memory is read back from its file and held again.
  auto back = history.getOriginalImage();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelAt(3, 2).r, 10);
  EXPECT_EQ(store()->dbItemList().back()->getImageIndex(), 0);
  EXPECT_TRUE(store()->dbItemList().back()->getImageSaved());
  EXPECT_EQ(store()->dbItemList().size(), 3u);
  EXPECT_EQ(history.getTailImage(), pictures[4]);
}

TEST_F(EditHistoryTest, APictureBeingWrittenStaysReadableAndALaterPictureOfItsStepWins) {
  auto pictures = pushSteps(4);
  // Step 0 was pushed out: until its write ends it is read from memory.
  ASSERT_EQ(store()->imageToSaveList().size(), 1u);
  EXPECT_EQ(store()->getImage(0), pictures[0]);
  ASSERT_TRUE(writesEnd());
  // Back to step 0 and a new step 1: the history drops steps 1..3; the new picture of step 1
  // is the one its file ends up holding once it is pushed out.
  ASSERT_TRUE(history.undo() && history.undo() && history.undo());
  auto replacement = historyPicture(200);
  history.pushNode(historyNode(1), replacement);
  EXPECT_EQ(history.getTotalSteps(), 2);
  for (uint8_t shade : {60, 70, 80}) history.pushNode(historyNode(1), historyPicture(shade));
  ASSERT_TRUE(writesEnd());
  cv::Mat read = cv::imread(store()->getEditHistoryLocation(1), cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.at<cv::Vec4b>(0, 0)[2], 200);
}

TEST_F(EditHistoryTest, AStepWhoseWriteFailedReadsBackAsNilNotAsAnOlderPicture) {
  auto pictures = pushSteps(4);
  ASSERT_TRUE(writesEnd());
  ASSERT_TRUE(std::filesystem::exists(store()->getEditHistoryLocation(0)));
  // Step 0 again, now with a picture that cannot be written, then pushed out of memory.
  ASSERT_TRUE(history.undo() && history.undo() && history.undo());
  history.replaceCurrentNodeBy(historyNode(2), nullptr);
  for (uint8_t shade : {60, 70, 80}) history.pushNode(historyNode(1), historyPicture(shade));
  ASSERT_TRUE(writesEnd());
  EXPECT_FALSE(std::filesystem::exists(store()->getEditHistoryLocation(0)));
  EXPECT_FALSE(history.getOriginalImage());
}

TEST_F(EditHistoryTest, ANewHistoryStartsFromAnEmptyFolder) {
  pushSteps(5);
  ASSERT_TRUE(writesEnd());
  const auto folder = std::filesystem::path(store()->dbPath());
  ASSERT_TRUE(std::filesystem::exists(folder / "1.png"));
  // The next session's history: nothing of this one is left to read.
  ImageEditHistoryManager::resetForTesting();
  auto& next = ImageEditHistoryManager::Instance();
  EXPECT_FALSE(std::filesystem::exists(folder / "0.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "1.png"));
  EXPECT_FALSE(next.historySerilizer()->getImage(1));
  // And after clearHistory, once the writes of the old steps have ended.
  for (int i = 0; i < 5; ++i) next.pushNode(historyNode(1), historyPicture(static_cast<uint8_t>(i)));
  next.clearHistory();
  ASSERT_TRUE(platform::RunLoop::main()->runUntil(
      [&] {
        return next.historySerilizer()->imageToSaveList().empty() && !std::filesystem::exists(folder / "0.png") &&
               !std::filesystem::exists(folder / "1.png");
      },
      std::chrono::seconds(15)));
}

TEST_F(EditHistoryTest, UndoRedoAndNewStepsAfterUndo) {
  pushSteps(5);
  EXPECT_TRUE(history.canUndo());
  EXPECT_FALSE(history.canRedo());
  EXPECT_FALSE(history.redo());
  EXPECT_TRUE(history.undo());
  EXPECT_TRUE(history.undo());
  EXPECT_EQ(history.getCurrentStep(), 2);
  EXPECT_TRUE(history.canRedo());
  auto fresh = historyPicture(99);
  history.pushNode(historyNode(1), fresh);
  EXPECT_EQ(history.getTotalSteps(), 4);
  EXPECT_EQ(history.getCurrentStep(), 3);
  EXPECT_EQ(history.getCurrentImage(), fresh);
  while (history.undo()) {
  }
  EXPECT_EQ(history.getCurrentStep(), 0);
  EXPECT_FALSE(history.undo());
  EXPECT_EQ(history.getCurrentStep(), 0);
  ASSERT_TRUE(writesEnd());
  EXPECT_EQ(history.getCurrentImage()->pixelAt(0, 0).r, 10);

  history.clearHistory();
  EXPECT_EQ(history.getTotalSteps(), 0);
  EXPECT_EQ(history.getCurrentStep(), -1);
  EXPECT_FALSE(history.getTailImage());
  EXPECT_TRUE(store()->dbItemList().empty());
}

TEST_F(EditHistoryTest, ProvisionalStepsAreRemovedFromTheEnd) {
  struct Case {
    std::vector<int32_t> operations;
    int32_t current;
    int32_t totalAfter;
    int32_t currentAfter;
  };
  const std::vector<Case> cases = {
      {{7, 8, 8}, 2, 1, 0}, {{7, 8, 8}, 0, 1, 0}, {{8, 7, 8}, 2, 2, 1}, {{7, 7}, 1, 2, 1}, {{8, 8}, 1, 0, -1},
  };
  for (const auto& c : cases) {
    history.clearHistory();
    for (int32_t op : c.operations) history.pushNode(historyNode(op), historyPicture(1));
    while (history.getCurrentStep() > c.current) history.undo();
    history.removeFakeNodes();
    EXPECT_EQ(history.getTotalSteps(), c.totalAfter) << c.operations.size() << " from " << c.current;
    EXPECT_EQ(history.getCurrentStep(), c.currentAfter) << c.operations.size() << " from " << c.current;
  }
}

TEST_F(EditHistoryTest, EditTargets) {
  struct Case {
    std::vector<int32_t> operations;
    int32_t current;
    int32_t kind;
    int expectedStep;  // -1: none
  };
  const std::vector<Case> cases = {
      {{7, 7, 7}, 2, 7, -1},                        // every earlier step is a beautify step
      {{1, 7, 7}, 2, 7, 0},                         // starts again from the picture before the first beautify step
      {{1, 2, 7}, 2, 7, 1},  {{1, 2, 3}, 2, 7, 2},  // the current step is of another kind: the current picture
      {{1, 7, 7}, 0, 1, -1},                        // the current step is of that kind and nothing is before it
  };
  for (const auto& c : cases) {
    history.clearHistory();
    std::vector<Picture> pictures;
    for (int32_t op : c.operations) {
      pictures.push_back(historyPicture(static_cast<uint8_t>(pictures.size() * 50 + 5)));
      history.pushNode(historyNode(op), pictures.back());
    }
    while (history.getCurrentStep() > c.current) history.undo();
    auto target = history.getEditTargetImage(c.kind);
    if (c.expectedStep < 0) {
      EXPECT_FALSE(target) << c.expectedStep;
    } else {
      EXPECT_EQ(target, pictures[static_cast<size_t>(c.expectedStep)]) << c.expectedStep;
    }
  }
  history.clearHistory();
  EXPECT_FALSE(history.getEditTargetImage(7));
}

TEST_F(EditHistoryTest, AppendReplaceAndKeepTheOriginal) {
  auto pictures = pushSteps(2);
  history.undo();
  auto tail = historyPicture(123);
  history.appendNodeToTail(historyNode(8), tail);
  EXPECT_EQ(history.getTotalSteps(), 3);
  EXPECT_EQ(history.getCurrentStep(), 0);
  EXPECT_EQ(history.getTailImage(), tail);
  auto replaced = historyPicture(77);
  history.replaceCurrentNodeBy(historyNode(7), replaced);
  EXPECT_EQ(history.getCurrentNode()->getOperation(), 7);
  EXPECT_EQ(history.getOriginalImage(), replaced);
  history.clearHistoryExceptOriginal();
  EXPECT_EQ(history.getTotalSteps(), 1);
  EXPECT_EQ(history.getCurrentStep(), 0);
  EXPECT_EQ(history.historyList().size(), 1u);
  history.clearHistory();
  history.replaceCurrentNodeBy(historyNode(7), replaced);  // no current step: nothing
  EXPECT_EQ(history.getTotalSteps(), 0);
}

}  // namespace

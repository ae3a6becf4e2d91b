/*
 * Tests for the remind-time setting screen. Each test opens a fresh controller through open(),
 * which resets the tip record, hooks the recorder in as delegate, hands over the stored offsets
 * and loads the view so the selection is built from them. Taps go straight to the table's select
 * method. Marks are read back from the cells the screen's own data source returns. leave() runs
 * goReturn and takes the last list the delegate received. The cases cover the mapping between
 * offsets and rows, the limit of three choices, the "无提醒" row in section 0, the bar with its
 * golden picture, and the cell and reloading-table helpers.
 */
#include <gtest/gtest.h>

#include "app/anniversary/screens/THRemindTimeSettingController.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/anniversary/views/THReloadTableView.h"
#include "app/anniversary/views/THRemindTimeCell.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

// Keeps every list of offsets the screen reports, in order, so a test can check both how many
// reports came and what the last one held.
class RemindTimeSettingRecorder : public THRemindSettingDelegate {
 public:
  void remindSettingChanged(THRemindTimeSettingController&, const std::vector<double>& reminds) override {
    calls.push_back(reminds);
  }
  std::vector<std::vector<double>> calls;
};

class RemindTimeSettingTest : public ::testing::Test {
 protected:
  // The delegate and offsets are set before view() so loading sees both. The tip record is reset
  // so lastText only reflects this screen.
  std::shared_ptr<THRemindTimeSettingController> open(std::vector<double> reminds) {
    THAnniversaryTip::resetForTesting();
    auto screen = std::make_shared<THRemindTimeSettingController>();
    screen->setDelegate(recorder);
    screen->setMRemindsArray(std::move(reminds));
    screen->view();  // loads: the selection is built
    return screen;
  }
  static void tap(THRemindTimeSettingController& screen, int64_t section, int64_t row) {
    screen.tableViewDidSelectRowAtIndexPath(*screen.mTableView(), platform::IndexPath::forRow(row, section));
  }
  // Asks the screen's data source for the cell, so the mark is what the table would show; a cell
  // of another type counts as unmarked.
  static bool marked(THRemindTimeSettingController& screen, int64_t section, int64_t row) {
    auto cell = std::dynamic_pointer_cast<THRemindTimeCell>(
        screen.tableViewCellForRowAtIndexPath(*screen.mTableView(), platform::IndexPath::forRow(row, section)));
    return cell && cell->isSelected();
  }
  // goReturn must report at least once. If it doesn't, the expectation fails and an empty list is
  // returned so the caller's comparison still runs.
  std::vector<double> leave(THRemindTimeSettingController& screen) {
    screen.goReturn();
    EXPECT_FALSE(recorder->calls.empty());
    return recorder->calls.empty() ? std::vector<double>{} : recorder->calls.back();
  }
  std::shared_ptr<RemindTimeSettingRecorder> recorder = std::make_shared<RemindTimeSettingRecorder>();
};

TEST_F(RemindTimeSettingTest, OpeningAndLeavingUnchanged) {
  struct Case {
    std::vector<double> given;
    std::vector<int32_t> selected;
    bool noneMarked;
    std::vector<double> returned;
  };
  // Rows 0 to 3 of the choices stand for offsets 0, -86400, -259200 and -604800 seconds, kept in
  // the given order: {-604800, -86400, 0} selects {3, 1, 0}. An unoffered offset gets no row but
  // is still returned when nothing changes. A fourth offset is dropped, as the last case shows
  // with -604800.
  const std::vector<Case> cases = {
      {{-604800, -86400, 0}, {3, 1, 0}, false, {-604800, -86400, 0}},
      // Two days before is not offered: shown as no reminder, and kept by a visit that changes nothing.
      {{-172800}, {}, true, {-172800}},
      {{-604800, -172800, 0}, {3, 0}, false, {-604800, -172800, 0}},
      {{0, -86400, -259200, -604800}, {0, 1, 2}, false, {0, -86400, -259200}},
      {{}, {}, true, {}},
  };
  for (const auto& c : cases) {
    auto screen = open(c.given);
    EXPECT_EQ(screen->mSelectedScheduleList(), c.selected);
    EXPECT_EQ(marked(*screen, 0, 0), c.noneMarked);
    EXPECT_EQ(leave(*screen), c.returned);
  }
}

TEST_F(RemindTimeSettingTest, SelectionOrderLimitAndNoReminder) {
  auto screen = open({});
  EXPECT_EQ(screen->mScheduleList()[0], "当天 （早上9点）");
  EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*screen->mTableView(), 1), 4);
  // Choices are kept in tap order: 3, then 0, then 1. The fourth tap is refused with the tip, so
  // the returned offsets follow that order: -604800, 0, -86400.
  tap(*screen, 1, 3);
  tap(*screen, 1, 0);
  EXPECT_TRUE(marked(*screen, 1, 3));
  EXPECT_FALSE(marked(*screen, 0, 0));
  tap(*screen, 1, 1);
  tap(*screen, 1, 2);  // a fourth is refused
  EXPECT_EQ(THAnniversaryTip::lastText(), "最多可以设置3个提醒");
  EXPECT_EQ(screen->mSelectedScheduleList(), (std::vector<int32_t>{3, 0, 1}));
  EXPECT_EQ(leave(*screen), (std::vector<double>{-604800, 0, -86400}));

  // Unmarking the only row marks "无提醒"; choosing "无提醒" clears every row, also an unoffered offset.
  screen = open({-86400});
  tap(*screen, 1, 1);
  EXPECT_TRUE(marked(*screen, 0, 0));
  EXPECT_TRUE(leave(*screen).empty());
  screen = open({-172800, 0});
  tap(*screen, 0, 0);
  EXPECT_TRUE(screen->mSelectedScheduleList().empty());
  EXPECT_TRUE(leave(*screen).empty());
}

TEST_F(RemindTimeSettingTest, TheBarsReturnHandsTheChoiceBackAndLeaves) {
  // The stand-in art of the bundle, wherever the test runs from.
  platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
  // Restores the graphics settings when the test ends, also when a failed ASSERT returns early.
  struct BundleReset {
    ~BundleReset() { platform::GraphicsSettings::resetForTesting(); }
  } bundleReset;
  platform::UITester tester;
  auto edit = std::make_shared<platform::ViewController>();
  auto nav = std::make_shared<platform::NavigationController>(edit);
  nav->setNavigationBarHidden(true);  // as the app's navigation controller
  tester.setRootViewController(nav);
  auto screen = open({});
  nav->pushViewController(screen, false);
  // Lets the push finish before the screen is tapped and drawn.
  tester.pump(0.5);
  tap(*screen, 1, 1);
  // The anniversary screens' pink bar with the screen's title over the choices.
  ASSERT_TRUE(screen->mTitleLabel());
  EXPECT_EQ(screen->mTitleLabel()->text(), THRemindTimeSettingController::kTitle);
  tester.pump(0.5);
  // Draws the whole window and compares it with the stored golden picture.
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(
      *picture, platform::testing::sourceDir() / "app/anniversary/tests/goldens/remind_time.png");
  ASSERT_TRUE(screen->mBackBtn());
  EXPECT_EQ(screen->mBackBtn()->titleForState(platform::ControlState::Normal), "返回");
  // A real tap on the back button must both report the one chosen offset, exactly once, and pop
  // back to the edit screen.
  EXPECT_TRUE(tester.tap(screen->mBackBtn()));
  tester.pump(0.5);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls.back(), (std::vector<double>{-86400}));
  EXPECT_EQ(nav->topViewController(), edit);
}

TEST_F(RemindTimeSettingTest, CellsAndTheReloadingTable) {
  // Modes 0 to 3 pick the setup, top, middle and bottom backgrounds; mode 5 falls back to the
  // middle one.
  THRemindTimeCell cell;
  const std::vector<std::pair<int32_t, std::string>> modes = {{0, "anniversary_setupCell.png"},
                                                              {1, "anniversary_cellTop1.png"},
                                                              {2, "anniversary_cellMid.png"},
                                                              {3, "anniversary_cellBtm.png"},
                                                              {5, "anniversary_cellMid.png"}};
  for (const auto& [mode, name] : modes) {
    cell.setBackGroundMode(mode);
    EXPECT_EQ(cell.backgroundImageName(), name) << mode;
  }
  cell.setCellInfoText(std::string("当天"));
  // A null text leaves the previous text in place, both as infoText and on the label.
  cell.setCellInfoText(std::nullopt);
  EXPECT_EQ(cell.infoText(), "当天");
  EXPECT_EQ(cell.infoLabel()->text(), "当天");
  cell.setCellDateText(std::string("05-20"));
  EXPECT_FALSE(cell.dateLabel()->isHidden());
  cell.setCellDateText(std::nullopt);
  EXPECT_TRUE(cell.dateLabel()->isHidden());
  cell.setCellSelected(true);
  EXPECT_FALSE(cell.selectImgView()->isHidden());

  auto table = std::make_shared<THReloadTableView>();
  int calls = 0;
  // A null completion is accepted and nothing extra runs, so the count stays at one.
  table->reloadDataWithCompletion([&] { ++calls; });
  table->reloadDataWithCompletion(nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace

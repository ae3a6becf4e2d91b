/*
 * Drives alerts, action sheets and the edit menu through UITester taps and clock pumps, checking
 * button indices, delegate callback order and which touches get through. AlertLog turns each
 * delegate callback into a string, so whole sequences can be compared in one assertion. The menu
 * test uses a controller that accepts first responder, because the menu shows only while something
 * holds it.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

using namespace platform;
using platform::uitest::NotificationRecorder;

namespace {

// Each entry names the callback and carries the index, plus the button title where the callback
// gets the control.
class AlertLog : public AlertViewDelegate, public ActionSheetDelegate {
 public:
  void alertViewClickedButtonAtIndex(AlertView& a, int64_t i) override { log.push_back("clicked " + a.buttonTitleAtIndex(i)); }
  void alertViewWillDismissWithButtonIndex(AlertView&, int64_t i) override { log.push_back("willDismiss " + std::to_string(i)); }
  void alertViewDidDismissWithButtonIndex(AlertView&, int64_t i) override { log.push_back("didDismiss " + std::to_string(i)); }
  void actionSheetClickedButtonAtIndex(ActionSheet& s, int64_t i) override {
    log.push_back("sheet " + std::to_string(i) + " " + s.buttonTitleAtIndex(i));
  }
  void actionSheetDidDismissWithButtonIndex(ActionSheet&, int64_t i) override { log.push_back("sheetGone " + std::to_string(i)); }
  std::vector<std::string> log;
};

// A screen that can take the first responder, as the chat screen does for its menu.
class MenuScreen : public ViewController {
 public:
  // Accepting first responder is what lets the edit menu show.
  bool canBecomeFirstResponder() const override { return true; }
};

}  // namespace

TEST(Alerts, APersonPicksAButtonAndTheAlertFadesAway) {
  UITester t;
  auto behind = std::make_shared<Button>(Rect(100, 200, 120, 44));
  behind->setTitle("behind", 0);
  int behindTaps = 0;
  behind->addTarget(&behindTaps, [&](const std::shared_ptr<Control>&) { behindTaps++; }, ControlEvents::TouchUpInside);
  t.window()->addSubview(behind);

  auto log = std::make_shared<AlertLog>();
  auto alert = std::make_shared<AlertView>("发现新版本2.0", "更快\n更稳", log, "暂不更新", std::vector<std::string>{"前往更新"});
  // In an alert the cancel button takes index 0, and the other buttons follow from 1.
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(alert->numberOfButtons(), 2);
  alert->show();
  EXPECT_EQ(t.visibleAlert(), alert);
  EXPECT_NE(t.dump().find("title=\"发现新版本2.0\" message=\"更快\\n更稳\""), std::string::npos);

  // The alert takes every touch while it shows.
  EXPECT_FALSE(t.tap(behind));
  // The tap is swallowed, so the button behind still has a count of 0.
  EXPECT_EQ(behindTaps, 0);

  EXPECT_TRUE(t.tapAlertButton("前往更新"));
  // The click and willDismiss callbacks arrive during the tap; didDismiss waits until
  // kDismissDuration has been pumped.
  EXPECT_EQ(log->log, (std::vector<std::string>{"clicked 前往更新", "willDismiss 1"}));
  EXPECT_FALSE(t.visibleAlert());
  t.pump(AlertView::kDismissDuration);
  EXPECT_EQ(log->log.back(), "didDismiss 1");
  // After dismissal, touches reach the button behind again.
  EXPECT_TRUE(t.tap(behind));
  EXPECT_EQ(behindTaps, 1);

  // An alert without a delegate; dismissing in code clicks nothing.
  auto plain = std::make_shared<AlertView>("提示", "请输入密码。", std::weak_ptr<AlertViewDelegate>(), "确定");
  plain->show();
  // Tapping a title the alert does not have returns false.
  EXPECT_FALSE(t.tapAlertButton("取消"));
  plain->dismissWithClickedButtonIndex(0, false);
  EXPECT_FALSE(t.visibleAlert());
}

TEST(Alerts, ActionSheetIndicesPutTheDestructiveButtonFirstAndCancelLast) {
  UITester t;
  auto log = std::make_shared<AlertLog>();
  auto sheet = std::make_shared<ActionSheet>("更改首页照片", log, "取消", std::nullopt,
                                             std::vector<std::string>{"相册上传", "拍照上传", "删除"});
  // Marking index 2 destructive leaves the order as given; cancel is appended after the other
  // buttons, at 3.
  sheet->setDestructiveButtonIndex(2);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 0);
  sheet->setTag(5);
  sheet->showInView(t.window());
  EXPECT_TRUE(t.tapActionSheetButton("删除"));
  t.pump(ActionSheet::kDismissDuration);
  EXPECT_EQ(log->log, (std::vector<std::string>{"sheet 2 删除", "sheetGone 2"}));

  // A destructive title passed to the constructor takes index 0 and shifts the others up by one,
  // so cancel ends at 2.
  auto failed = std::make_shared<ActionSheet>("Twynwords操作", log, "取消", "删除", std::vector<std::string>{"重新发送"});
  EXPECT_EQ(failed->destructiveButtonIndex(), 0);
  EXPECT_EQ(failed->buttonTitleAtIndex(1), "重新发送");
  EXPECT_EQ(failed->cancelButtonIndex(), 2);
  failed->showInView(t.window());
  t.tapActionSheetButton("取消");
  // Cancel is reported through the same clicked callback, with its own index.
  EXPECT_EQ(log->log.back(), "sheet 2 取消");
}

TEST(EditMenu, ShowsOverItsTargetOnlyWithAFirstResponderAndHidesOnTapOrChange) {
  UITester t;
  auto screen = std::make_shared<MenuScreen>();
  t.setRootViewController(screen);
  auto bubble = std::make_shared<View>(Rect(40, 200, 200, 60));
  screen->view()->addSubview(bubble);
  auto menu = MenuController::sharedMenuController();
  std::vector<std::string> picked;
  menu->setMenuItems({{"重发", [&] { picked.push_back("resend"); }}, {"复制", [&] { picked.push_back("copy"); }}});
  menu->setTargetRect(bubble->bounds(), bubble);
  menu->setMenuVisible(true, true);
  // With no first responder, the request to show is ignored.
  EXPECT_FALSE(menu->isMenuVisible());  // nobody is first responder

  ASSERT_TRUE(screen->becomeFirstResponder());
  // The recorder starts after the failed attempt, so it hears only the notifications of the show
  // that works.
  NotificationRecorder notes;
  menu->setMenuVisible(true, true);
  EXPECT_TRUE(menu->isMenuVisible());
  EXPECT_EQ(menu->visibleItemTitles(), (std::vector<std::string>{"重发", "复制"}));
  Rect frame = menu->menuFrame();
  EXPECT_LE(frame.maxY(), 220);  // above the bubble in the window
  EXPECT_TRUE(t.tapMenuItem("复制"));
  EXPECT_EQ(picked, (std::vector<std::string>{"copy"}));
  EXPECT_FALSE(menu->isMenuVisible());
  // One show and a hide caused by picking an item post exactly these four, in this order.
  EXPECT_EQ(notes.names(), (std::vector<std::string>{MenuController::kWillShowMenuNotification,
                                                     MenuController::kDidShowMenuNotification,
                                                     MenuController::kWillHideMenuNotification,
                                                     MenuController::kDidHideMenuNotification}));

  // A touch elsewhere hides it; so does another first responder.
  menu->setMenuVisible(true);
  // A tap at a point away from the menu and the bubble dismisses the menu.
  t.tapAt({300, 450});
  EXPECT_FALSE(menu->isMenuVisible());
  menu->setMenuVisible(true);
  // Losing the first responder hides the menu without a tap.
  screen->resignFirstResponder();
  EXPECT_FALSE(menu->isMenuVisible());
}

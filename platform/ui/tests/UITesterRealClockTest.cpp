// The tester's real-clock mode, as a host that talks to servers over loopback uses it: the clock
// stays real, work posted from other threads is run while waiting, and every wait has a bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"

using namespace platform;

TEST(UITesterRealClock, LeavesTheRealClockAndRunsWorkPostedFromAnotherThread) {
  UITester tester(UITester::ClockMode::Real);
  EXPECT_TRUE(tester.usesRealClock());
  EXPECT_FALSE(Clock::current().isManual());

  // A reply arriving on a network thread, handed to the main loop.
  std::atomic<bool> delivered{false};
  auto loop = RunLoop::main();
  std::thread network([loop, &delivered] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop->post([&delivered] { delivered = true; });
  });
  EXPECT_TRUE(tester.waitUntil([&] { return delivered.load(); }, std::chrono::seconds(5)));
  network.join();

  // A short real timer fires inside the wait as well.
  bool fired = false;
  loop->postAfter(seconds(0.01), [&fired] { fired = true; });
  EXPECT_TRUE(tester.waitUntil([&] { return fired; }, std::chrono::seconds(5)));
}

TEST(UITesterRealClock, AWaitThatNeverHoldsEndsAtItsBound) {
  UITester tester(UITester::ClockMode::Real);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tester.waitUntil([] { return false; }, std::chrono::milliseconds(20)));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(20));
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(UITesterRealClock, TouchesWorkWithoutAManualClock) {
  UITester tester(UITester::ClockMode::Real);
  auto screen = std::make_shared<ViewController>();
  tester.setRootViewController(screen);
  auto button = Button::buttonWithType(ButtonType::RoundedRect);
  button->setFrame(Rect{20, 100, 200, 44});
  button->setTitle("登录", ControlState::Normal);
  int taps = 0;
  button->addTarget(&taps, [&taps](const std::shared_ptr<Control>&) { ++taps; }, ControlEvents::TouchUpInside);
  screen->view()->addSubview(button);
  EXPECT_TRUE(tester.tapText("登录"));
  EXPECT_EQ(taps, 1);
}

TEST(UITesterRealClock, AManualClockAlreadyInstalledIsKept) {
  ManualClockScope scope;
  UITester tester(UITester::ClockMode::Real);
  EXPECT_FALSE(tester.usesRealClock());
  EXPECT_EQ(&tester.clock(), &scope.clock());
}

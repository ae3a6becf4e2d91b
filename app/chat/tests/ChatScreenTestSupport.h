/*
 * A gtest fixture that runs the chat screen against a DevWorld on loopback. SetUp starts the
 * world, installs the CGI backend in it, logs in the world's test account, selects the "KYNLoader"
 * request loader and sets up the couple, and stops at the first failed ASSERT. TearDown undoes
 * this in roughly reverse order: the screen goes first, then the UI, resource and login
 * singletons, the session and the request layer; the world is stopped last and the main run loop
 * drained. Tests build and present a fresh controller with show(), wait with pump() and read the
 * rows with kinds().
 */
#pragma once
// The chat screen against the devserver on loopback: a logged-in couple (10001 with 10002), the
// chat's CGIs served by the backend, the screen shown by a tester on the real clock. Tests make
// the screen themselves (shown with show()).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/chat/tests/CellTestSupport.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/UITester.h"

class ChatScreenLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    DevWorld::Options options;
    options.kynHttpPorts = {};
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*world);
    auto service = snstest::loginServiceForWorld(*world);
    ASSERT_TRUE(snstest::logInWorldTestAccount(*service));
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));
    celltest::setUpCouple(1);
  }
  void TearDown() override {
    screen.reset();
    platform::MenuController::resetForTesting();
    platform::ActionSheet::resetForTesting();
    platform::Pasteboard::resetForTesting();
    platform::PhotoLibrary::resetForTesting();
    SLResourceManager::resetForTesting();
    SNSLoginService::resetForTesting();
    // The session is cleared through Request::performOnRequestThread before
    // Request::resetForTesting runs, while the request layer is still in place to run the clear.
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    world->stop();
    // Draining after the stop runs whatever the stopped world and the reset services left queued
    // on the main loop, before the graphics settings go back to their defaults.
    platform::RunLoop::main()->drain();
    platform::GraphicsSettings::resetForTesting();
  }
  bool pump(const std::function<bool()>& done) { return snstest::pumpMainLoop(done); }
  void show() {
    screen = std::make_shared<THMessageViewController>();
    tester.setRootViewController(screen);
  }
  // The row kinds: L loading, T time point, M message; "none" while the rows are dropped.
  std::string kinds() const {
    std::string out;
    // A null row list gives "none" and an empty one gives "". THMessage is checked before
    // THMessageTimePoint, and any other row counts as L, so a loading row, a time point and two
    // messages read "LTMM".
    if (!screen->messages()) return "none";
    for (const auto& row : *screen->messages()) {
      if (std::dynamic_pointer_cast<THMessage>(row))
        out += "M";
      else if (std::dynamic_pointer_cast<THMessageTimePoint>(row))
        out += "T";
      else
        out += "L";
    }
    return out;
  }

  // With the real clock, pump() waits on wall time for the loopback replies.
  platform::UITester tester{platform::UITester::ClockMode::Real};
  std::unique_ptr<DevWorld> world;
  std::unique_ptr<CgiBackend> backend;
  std::shared_ptr<THMessageViewController> screen;
};

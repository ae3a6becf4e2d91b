// The session layer's process-wide objects start every test fresh.

#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/HorseRaceMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionMonitor.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "platform/testing/TestSupport.h"

namespace {
// The lambda runs during static initialization, so the hook is registered before any test without
// a call from test code.
const bool kKynSessionResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    KynSessionMgr::resetForTesting();
    HorseRaceMgr::resetForTesting();
    HeartBeatMgr::resetForTesting();
    KynSessionMonitor::resetForTesting();
    IPSpeedTestMgr::resetForTesting();
    // Installing nullptr removes any request layer a test installed, for both session traffic and
    // speed tests.
    KynSessionRequestLayer::install(nullptr);
    IPSpeedTestRequests::install(nullptr);
  });
  // The bool exists only so the lambda has an initializer to run in.
  return true;
}();
}  // namespace

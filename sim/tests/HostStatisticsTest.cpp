// The network service's statistics of an app host go to the devserver's statistics endpoint (its
// log has a line for each post), not to the service's built-in address, which leads to port 80 of
// this machine under loopback-only. The test takes no listener on port 80 itself: other tests'
// fixtures leave addresses there, and a listener that never answers would stall them in a
// parallel run.

#include <gtest/gtest.h>

#include <string>

#include "sim/tests/FaultSession.h"

namespace {

bool hostStatisticsPosted(Harness& harness) {
  for (const auto& line : harness.devServer()->child().lastLogLines(400))
    if (line.find("devserver: statistics post of ") != std::string::npos) return true;
  return false;
}

TEST(HostStatistics, GoToTheDevserversEndpointNotTheBuiltInAddress) {
  FaultSession session;
  ASSERT_TRUE(session.play("hosts add name=A\n" + FaultSession::logIn("A", "10001")));
  // The login's records are posted once the report interval (600 s) has passed, at the service's
  // next event; the host's heartbeats are such events.
  bool posted = false;
  for (int i = 0; i < 20 && !posted; ++i) {
    ASSERT_TRUE(session.play("clocks advance seconds=60\nA idle"));
    posted = hostStatisticsPosted(session.harness());
  }
  EXPECT_TRUE(posted) << "no statistics post reached the devserver";
}

}  // namespace

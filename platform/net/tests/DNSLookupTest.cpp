/*
 * Tests name resolution through DNSLookup, both asynchronous and synchronous, together with the
 * loopback-only routing of NetworkSandbox. An asynchronous lookup answers through a callback, and
 * that callback is delivered by the main loop that waitFor runs. Each test therefore sets a flag
 * in the callback and waits on that flag rather than on the lookup. The callback is expected on
 * the thread that started the lookup, and not from inside start. It is not expected at all once
 * the returned handle is cancelled. The last test turns loopback-only off and must turn it back
 * on, because other tests assert that it is on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "NetTestSupport.h"
#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/net/DNSLookup.h"

using namespace platform;
using namespace nettest;

namespace {

// Accepts either loopback form, because localhost may resolve to the IPv4 address, the IPv6 one,
// or both, depending on the host.
bool isLoopback(const std::string& a) {
  return a == "127.0.0.1" || a == "::1";
}

TEST(DNSLookup, ResolvesLocalhostAndAnswersOnTheAskingThread) {
  std::vector<std::string> addresses;
  NetError error;
  std::string thread;
  bool done = false;
  DNSLookup::start("localhost", [&](const std::vector<std::string>& a, const NetError& e) {
    addresses = a;
    error = e;
    thread = Thread::currentName();
    done = true;
  });
  // The callback must not run before start returns; it only arrives later, when waitFor runs the
  // main loop.
  EXPECT_FALSE(done);
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_FALSE(error) << error.description();
  ASSERT_FALSE(addresses.empty());
  EXPECT_TRUE(std::all_of(addresses.begin(), addresses.end(), isLoopback));
  EXPECT_EQ(thread, "main");

  // A second lookup is started from a worker thread and must answer on that thread. The promise
  // lets the main thread wait for the thread name without running the worker's loop.
  Thread requestThread("RequestThread");
  requestThread.start();
  std::promise<std::string> answeredOn;
  requestThread.perform([&] {
    DNSLookup::start("localhost", [&](const std::vector<std::string>&, const NetError&) {
      answeredOn.set_value(Thread::currentName());
    });
  });
  auto future = answeredOn.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), "RequestThread");
  requestThread.stop();
}

TEST(DNSLookup, UnknownNamesFailAndCancelledLookupsStaySilent) {
  NetError error;
  bool done = false;
  DNSLookup::start("no-such-host.invalid", [&](const std::vector<std::string>& a, const NetError& e) {
    EXPECT_TRUE(a.empty());
    error = e;
    done = true;
  });
  // Gives the failing lookup 30 s instead of waitFor's default 10 s.
  ASSERT_TRUE(waitFor([&] { return done; }, std::chrono::seconds(30)));
  EXPECT_EQ(error.kind, NetErrorKind::HostNotFound);
  EXPECT_EQ(error.domain, NetError::kNetDBDomain);

  bool called = false;
  auto lookup = DNSLookup::start("localhost", [&](const std::vector<std::string>&, const NetError&) { called = true; });
  // Cancelling straight after start, before the main loop has run, must suppress the callback.
  // settle then runs the loop for 300 ms, so a late answer would have had time to arrive.
  lookup->cancel();
  settle(std::chrono::milliseconds(300));
  EXPECT_FALSE(called);
}

TEST(DNSLookup, SynchronousLookups) {
  // A numeric address comes back as itself, with no lookup.
  auto literal = DNSLookup::addressesForHostname("127.0.0.1");
  ASSERT_TRUE(literal);
  EXPECT_EQ(*literal, std::vector<std::string>{"127.0.0.1"});
  auto local = DNSLookup::addressesForHostname("localhost");
  ASSERT_TRUE(local);
  EXPECT_TRUE(std::all_of(local->begin(), local->end(), isLoopback));
  EXPECT_FALSE(DNSLookup::addressesForHostname("no-such-host.invalid"));
  // An empty name gives no result, and so does a reverse lookup of a string that is not an
  // address.
  EXPECT_FALSE(DNSLookup::addressesForHostname(""));
  EXPECT_FALSE(DNSLookup::hostnamesForAddress("not an address"));
  auto names = DNSLookup::hostnamesForAddress("127.0.0.1");
  ASSERT_TRUE(names);
  EXPECT_FALSE(names->empty());
}

// Loopback-only (on in every test executable): names lead to loopback without a lookup, numeric
// addresses stay as they are, names under ".invalid" still do not resolve; off, nothing is routed.
TEST(DNSLookup, LoopbackOnlyRoutesNamesButNotAddressesOrInvalidNames) {
  ASSERT_TRUE(NetworkSandbox::loopbackOnly());
  EXPECT_EQ(DNSLookup::addressesForHostname("face4.lumo.com"), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(DNSLookup::addressesForHostname("10.1.2.3"), std::vector<std::string>{"10.1.2.3"});
  struct Case {
    const char* host;
    bool routed;
    bool notFound;
  };
  for (const Case& c : {Case{"face4.lumo.com", true, false}, Case{"LOCALHOST", true, false},
                        Case{"10.1.2.3", false, false}, Case{"::1", false, false}, Case{"[::1]", false, false},
                        Case{"no-such-host.invalid", false, true}, Case{"x.INVALID.", false, true},
                        Case{"invalid", false, true}, Case{"", false, false}}) {
    EXPECT_EQ(NetworkSandbox::routesToLoopback(c.host), c.routed) << c.host;
    EXPECT_EQ(NetworkSandbox::neverResolves(c.host), c.notFound) << c.host;
  }
  std::vector<std::string> addresses;
  bool done = false;
  DNSLookup::start("upload.twyn.example", [&](const std::vector<std::string>& a, const NetError&) {
    addresses = a;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});

  // Restores loopback-only straight after the check, since the other tests in this executable
  // assert that it is on.
  NetworkSandbox::setLoopbackOnly(false);
  EXPECT_FALSE(NetworkSandbox::routesToLoopback("face4.lumo.com"));
  NetworkSandbox::setLoopbackOnly(true);
}

}  // namespace

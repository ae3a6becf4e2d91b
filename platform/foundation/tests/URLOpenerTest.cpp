/*
 * Tests URLOpener, the shared registry that maps URL schemes to installed applications and
 * delivers opened URLs to their handlers. openURL records every call at once and returns whether
 * some application owns the scheme. The handler runs only when the main RunLoop drains, and its
 * return value then fills the record's handled flag. The fixture resets the shared opener before
 * and after each test, because registrations, records and pending deliveries otherwise carry over.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLOpener.h"

using namespace platform;

namespace {
class URLOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override { URLOpener::resetForTesting(); }
  void TearDown() override { URLOpener::resetForTesting(); }
};

// One delivery as the handler saw it: the URL and the caller identifier passed to openURL.
struct Received {
  std::string url;
  std::string source;
};
}  // namespace

TEST_F(URLOpenerTest, SchemesOfURLs) {
  struct Case {
    const char* url;
    std::optional<std::string> scheme;
  };
  const Case cases[] = {
      {"parley://app/wx123/sendreq/?", "parley"},
      {"PaRLey://", "parley"},
      {"py1234abcd://oauth?code=1", "py1234abcd"},
      {"a+b-c.d:rest", "a+b-c.d"},
      {"mailto:someone@example.com", "mailto"},
      {"no scheme here", std::nullopt},
      {"://empty", std::nullopt},
      {"1abc://digit-first", std::nullopt},
      {"ab_c://underscore", std::nullopt},
      {"", std::nullopt},
  };
  // Schemes come back lowercased. They must be non-empty, start with a letter and use only
  // letters, digits, "+", "-" and "." before the colon, so the digit-first, underscore and empty
  // cases give none.
  for (const Case& c : cases) EXPECT_EQ(URLOpener::schemeOfURL(c.url), c.scheme) << c.url;
}

TEST_F(URLOpenerTest, OpenRecordsAndDeliversOnTheMainLoopWithTheSource) {
  auto& opener = URLOpener::shared();
  std::vector<Received> got;
  ASSERT_TRUE(opener.registerApplication("com.parley.messenger", {"parley"},
                                         [&](const std::string& url, const std::string& source) {
                                           got.push_back({url, source});
                                           // The return value becomes the record's handled flag,
                                           // so only a URL containing "sendreq" counts as handled.
                                           return url.find("sendreq") != std::string::npos;
                                         }));
  EXPECT_EQ(opener.applicationForScheme("PARLEY"), "com.parley.messenger");
  EXPECT_TRUE(opener.canOpenURL("Parley://app/x/"));
  EXPECT_FALSE(opener.canOpenURL("other://"));
  EXPECT_FALSE(opener.canOpenURL("not a url"));

  // openURL returns true as soon as an application owns the scheme; delivery comes later.
  EXPECT_TRUE(opener.openURL("parley://app/x/sendreq/?", "com.twyn.home"));
  EXPECT_TRUE(opener.openURL("parley://app/x/", ""));
  // No application owns this scheme, yet the call is still recorded, with an empty target.
  EXPECT_FALSE(opener.openURL("other://nobody", "com.twyn.home"));
  // Nothing arrives until the main loop runs, as when the other application comes forward.
  EXPECT_TRUE(got.empty());
  // Draining runs the queued deliveries in the order the URLs were opened.
  RunLoop::main()->drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].url, "parley://app/x/sendreq/?");
  EXPECT_EQ(got[0].source, "com.twyn.home");
  EXPECT_EQ(got[1].source, "");

  // The record holds all three calls in call order, the unowned one included.
  auto record = opener.openedURLs();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0].targetApplication, "com.parley.messenger");
  EXPECT_EQ(record[0].handled, true);
  EXPECT_EQ(record[1].handled, false);
  EXPECT_EQ(record[2].url, "other://nobody");
  EXPECT_EQ(record[2].targetApplication, "");
  // An undeliverable URL never reaches a handler, so its handled value stays unset rather than
  // false.
  EXPECT_FALSE(record[2].handled.has_value());

  opener.clearOpenedURLs();
  EXPECT_TRUE(opener.openedURLs().empty());
}

TEST_F(URLOpenerTest, ASchemeCannotBeTakenFromItsOwner) {
  auto& opener = URLOpener::shared();
  int parleyCalls = 0, impostorCalls = 0;
  ASSERT_TRUE(
      opener.registerApplication("com.parley.messenger", {"parley"}, [&](const std::string&, const std::string&) {
        ++parleyCalls;
        return true;
      }));
  // One taken scheme, matched regardless of case, makes the whole registration fail, so the free
  // "evil" scheme is not stored either.
  EXPECT_FALSE(
      opener.registerApplication("com.evil.app", {"evil", "Parley"}, [&](const std::string&, const std::string&) {
        ++impostorCalls;
        return true;
      }));
  // The refused registration left nothing behind.
  EXPECT_EQ(opener.applicationForScheme("evil"), "");
  EXPECT_FALSE(opener.registerApplication("", {"x"}, nullptr));
  // An empty identifier or a scheme containing a space is refused.
  EXPECT_FALSE(opener.registerApplication("com.bad.scheme", {"bad scheme"}, nullptr));

  // The source only names the caller and does not choose the target, so the owner's handler runs.
  opener.openURL("parley://", "com.evil.app");
  RunLoop::main()->drain();
  EXPECT_EQ(parleyCalls, 1);
  EXPECT_EQ(impostorCalls, 0);

  // Registering again replaces the application's schemes; unregistering frees them.
  ASSERT_TRUE(opener.registerApplication("com.parley.messenger", {"parley2"}, nullptr));
  // The old scheme is released as soon as the new registration replaces the list.
  EXPECT_EQ(opener.applicationForScheme("parley"), "");
  EXPECT_EQ(opener.applicationForScheme("parley2"), "com.parley.messenger");
  opener.unregisterApplication("com.parley.messenger");
  EXPECT_FALSE(opener.canOpenURL("parley2://"));
  // A handler-less application is still installed: its URLs are recorded, delivered to nobody.
  ASSERT_TRUE(opener.registerApplication("com.host.app", {"host"}, nullptr));
  EXPECT_TRUE(opener.openURL("host://x"));
  RunLoop::main()->drain();
  // With no handler the URL is recorded and, after the drain, marked as not handled.
  EXPECT_EQ(opener.openedURLs().back().handled, false);
}

TEST_F(URLOpenerTest, AnApplicationGoneBeforeDeliveryGetsNothing) {
  auto& opener = URLOpener::shared();
  int calls = 0;
  auto handler = [&](const std::string&, const std::string&) {
    ++calls;
    return true;
  };
  ASSERT_TRUE(opener.registerApplication("com.parley.messenger", {"parley"}, handler));
  EXPECT_TRUE(opener.openURL("parley://one"));
  // Unregistering before the drain cancels the queued delivery, so the handler never runs.
  opener.unregisterApplication("com.parley.messenger");
  RunLoop::main()->drain();
  EXPECT_EQ(calls, 0);

  // A reset drops deliveries still on their way.
  ASSERT_TRUE(opener.registerApplication("com.parley.messenger", {"parley"}, handler));
  EXPECT_TRUE(opener.openURL("parley://two"));
  // Resetting drops queued deliveries and clears the record of opened URLs.
  URLOpener::resetForTesting();
  RunLoop::main()->drain();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(opener.openedURLs().empty());
}

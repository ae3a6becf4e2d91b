// Command forms a page tries on the script bridge, against the devserver on loopback: the CGI
// named in another case, with a path, a query, escapes or twice; the network command spelled
// otherwise; and the pages a trusted one may turn into (another host, about:blank, data:,
// javascript:, history) asking while a load is pending or after it, or receiving an answer meant
// for the page before.

#include "SNSLib/Foundation/SLStringUtil.h"
#include "app/together/THAppWebviewController.h"
#include "app/together/tests/TogetherTestSupport.h"

namespace {

using platform::Value;
using togethertest::TogetherLoopbackTest;

class BridgeCommandFormsTest : public TogetherLoopbackTest {
 protected:
  std::shared_ptr<THAppWebviewController> open(const std::string& launchUrl) {
    auto entry = THPlayTogetherDataBase::sharedDataBase()->newPlayTogetherData();
    entry->setType(int64_t{1});
    entry->setPlayID(std::string("11"));
    entry->setName(std::string("一起种花"));
    entry->setLaunchUrl(launchUrl);
    navigator->navigateWithIdentifier("togetherWeb", Value(std::static_pointer_cast<platform::ValueObject>(entry)));
    tester->pump(0.1);
    auto web = std::dynamic_pointer_cast<THAppWebviewController>(nav->topViewController());
    EXPECT_NE(web, nullptr);
    if (web && web->webView()) web->webView()->finishLoad();
    return web;
  }
  static std::string move(int id) {
    return "lovecmd://requestkyn?url=twyn_lovegame_move&params=" +
           SLStringUtil::encodeURIComponent(R"({"appid":"11","move":"m"})") + "&requestid=" + std::to_string(id) +
           "&method=POST&command=twyn.cgireq.game0";
  }
  size_t moves() { return backend->requestCount("twyn_lovegame_move"); }
};

TEST_F(BridgeCommandFormsTest, CgiAndCommandSpelledOtherwiseAreRefused) {
  auto web = open(base + "web/lovegame.html");
  ASSERT_TRUE(web);
  auto view = web->webView();
  const std::string tail = "&params=%7B%7D&requestid=1&method=POST";
  const std::string game = "&command=twyn.cgireq.game0";
  const std::string forms[] = {
      "lovecmd://requestkyn?url=TWYN_LOVEGAME_MOVE" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move/../twyn_chat_getmsg" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move%2F..%2Ftwyn_chat_getmsg" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move%3Fcmd%3D6" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move%00" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move%20" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move%0D%0A" + tail + game,
      "lovecmd://requestkyn?url=%2574wyn_lovegame_move" + tail + game,
      "lovecmd://requestkyn?url=%74wyn_chat_getmsg" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move&url=twyn_chat_getmsg" + tail + game,
      "lovecmd://requestkyn?url=twyn_lovegame_move" + tail + "&command=TWYN.CGIREQ.GAME0",
      "lovecmd://requestkyn?url=twyn_lovegame_move" + tail + "&command=twyn%2Ecgireq%2Egame0",
      "lovecmd://requestkyn?url=twyn_lovegame_move" + tail + game + "&command=twyn.cgireq.chat",
      "lovecmd://requestkyn?url=twyn_lovegame_move&params=%7B%7D&requestid=1&method=post" + game,
  };
  for (const auto& url : forms) {
    SCOPED_TRACE(url);
    const size_t refused = web->refusals().size();
    EXPECT_FALSE(view->navigateFromPage(url));
    EXPECT_EQ(web->refusals().size(), refused + 1);
  }
  tester->pump(0.3);
  EXPECT_EQ(moves(), 0u);
  EXPECT_EQ(backend->requestCount("twyn_chat_getmsg"), 0u);
  EXPECT_TRUE(view->evaluatedScripts().empty());
}

TEST_F(BridgeCommandFormsTest, PagesATrustedPageTurnsIntoGetNoBridge) {
  // The trusted page leaves for each of these; once that page is shown (or while its load is
  // pending) nothing it asks is done.
  const std::string elsewhere[] = {
      "http://other.example/evil.html",
      "about:blank",
      "data:text/html,<script>location='lovecmd://requestkyn'</script>",
      "javascript:location='lovecmd://requestkyn'",
      "blob:" + base + "web/lovegame.html",
  };
  for (const auto& page : elsewhere) {
    SCOPED_TRACE(page);
    auto web = open(base + "web/lovegame.html");
    ASSERT_TRUE(web);
    auto view = web->webView();
    ASSERT_TRUE(view->navigateFromPage(page));
    EXPECT_FALSE(view->navigateFromPage(move(1)));  // pending
    view->finishLoad();
    EXPECT_FALSE(view->navigateFromPage(move(2)));  // shown
    tester->pump(0.3);
    EXPECT_EQ(moves(), 0u);
    EXPECT_TRUE(view->evaluatedScripts().empty());
    nav->popViewControllerAnimated(false);
    tester->pump(0.1);
  }
}

TEST_F(BridgeCommandFormsTest, HistoryMovesLeaveTheBridgeToThePageShown) {
  // A stranger's page (a web app on another host) links to the trusted one; back and forward
  // move between them.
  auto web = open("http://other.example/evil.html");
  ASSERT_TRUE(web);
  auto view = web->webView();
  ASSERT_TRUE(view->navigateFromPage(base + "web/lovegame.html"));
  view->finishLoad();
  EXPECT_FALSE(view->navigateFromPage(move(1)));  // the trusted page, shown: answered
  ASSERT_TRUE(waitFor([&] { return view->evaluatedScripts().size() == 1; }));
  web->handleGoBack();
  EXPECT_FALSE(view->navigateFromPage(move(2)));  // back pending: the trusted page is leaving
  view->finishLoad();
  EXPECT_FALSE(view->navigateFromPage(move(3)));  // the stranger again
  web->handleGoForward();
  EXPECT_FALSE(view->navigateFromPage(move(4)));  // forward pending: the stranger is still shown
  view->failLoad({"NSURLErrorDomain", -1004, "could not connect"});
  EXPECT_FALSE(view->navigateFromPage(move(5)));  // forward failed: the stranger is still shown
  tester->pump(0.3);
  EXPECT_EQ(moves(), 1u);
  EXPECT_EQ(view->evaluatedScripts().size(), 1u);
}

TEST_F(BridgeCommandFormsTest, AnAnswerNeverReachesThePageThatFollowsTheOneThatAsked) {
  enum class Then { StrangerShown, StrangerPending, StrangerFailedAndReloadedByTheUser, Back };
  for (Then then : {Then::StrangerShown, Then::StrangerPending, Then::StrangerFailedAndReloadedByTheUser, Then::Back}) {
    SCOPED_TRACE(static_cast<int>(then));
    auto web = open("http://other.example/start.html");
    ASSERT_TRUE(web);
    auto view = web->webView();
    ASSERT_TRUE(view->navigateFromPage(base + "web/lovegame.html"));
    view->finishLoad();
    server->heldReplies().hold("twyn.cgireq.game0", 1);
    EXPECT_FALSE(view->navigateFromPage(move(9)));
    ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
    switch (then) {
      case Then::StrangerShown:
        ASSERT_TRUE(view->navigateFromPage("http://other.example/evil.html"));
        view->finishLoad();
        break;
      case Then::StrangerPending:
        ASSERT_TRUE(view->navigateFromPage("http://other.example/evil.html"));
        break;
      case Then::StrangerFailedAndReloadedByTheUser:
        ASSERT_TRUE(view->navigateFromPage("http://other.example/evil.html"));
        view->failLoad({"NSURLErrorDomain", -1004, "could not connect"});
        web->handleRefresh();  // reloads the failed address
        view->finishLoad();
        break;
      case Then::Back:
        web->handleGoBack();
        view->finishLoad();
        break;
    }
    ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
    ASSERT_TRUE(waitFor([&] { return web->outstandingRequests() == 0; }));
    tester->pump(0.2);
    EXPECT_TRUE(view->evaluatedScripts().empty());
    nav->popViewControllerAnimated(false);
    tester->pump(0.1);
  }
}

}  // namespace

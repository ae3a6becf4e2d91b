// The web-app host and its script bridge: the start URL and its query, the parsing of command
// URLs, and, against the devserver on loopback, a page's requests answered into the page, two
// answers in the order their replies come, every refusal (origin, frame, CGI name, network
// command, method, request id) sending nothing, and an answer dropped after the page changed; a
// stranger's page loading an allowed address, CGIs outside the setting and plain-http pages
// elsewhere get nothing.

#include <filesystem>
#include <fstream>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/together/THAppWebviewController.h"
#include "app/together/THOfflineAppViewController.h"
#include "app/together/tests/TogetherTestSupport.h"
#include "platform/ui/Screen.h"

namespace {

using platform::Value;
using togethertest::TogetherLoopbackTest;

std::shared_ptr<THPlayTogetherInfoData> webEntry(int64_t type, const std::string& id, const std::string& launchUrl) {
  auto entry = THPlayTogetherDataBase::sharedDataBase()->newPlayTogetherData();
  entry->setType(type);
  entry->setPlayID(id);
  entry->setName(std::string("一起种花"));
  entry->setLaunchUrl(launchUrl);
  entry->setUnreadNum(int64_t{3});
  entry->setUpdateInfo(std::string("轮到你 & 我"));
  return entry;
}

std::string requestUrl(const std::string& params, const std::string& extra) {
  return "lovecmd://requestkyn?url=twyn_lovegame_move&params=" + SLStringUtil::encodeURIComponent(params) + extra;
}

class WebBridgeTest : public TogetherLoopbackTest {
 protected:
  std::shared_ptr<THAppWebviewController> open(const std::shared_ptr<THPlayTogetherInfoData>& entry) {
    navigator->navigateWithIdentifier("togetherWeb", Value(std::static_pointer_cast<platform::ValueObject>(entry)));
    tester->pump(0.1);
    auto web = std::dynamic_pointer_cast<THAppWebviewController>(nav->topViewController());
    EXPECT_NE(web, nullptr);
    if (web && web->webView()) web->webView()->finishLoad();
    return web;
  }
  size_t moves() { return backend->requestCount("twyn_lovegame_move"); }
};

TEST_F(WebBridgeTest, StartUrlCarriesTheIdentityOnlyToAllowedPages) {
  platform::Screen::mainScreen()->setBounds({0, 0, 320, 480});
  const std::string page = base + "web/lovegame.html";
  auto online = webEntry(1, "11", page);
  const auto start = static_cast<int64_t>(THDateUtil::serverDate().timeIntervalSince1970());
  const auto url = THAppWebviewController::startURLWithEntry(*online);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->rfind(page + "?src=1&uin=10001&start=", 0), 0u) << *url;
  const std::string query = url->substr(url->find('?'));
  // A man is "false"; the height leaves the 44-point bar out; texts are percent-encoded, the
  // portraits are not.
  EXPECT_NE(query.find("&start=" + std::to_string(start)), std::string::npos) << query;
  EXPECT_NE(query.find("&nick=%E5%B0%8F%E6%98%8E%20%26%20%E6%9C%8B%E5%8F%8B&pairnick=%E5%B0%8F%E7%BA%A2"),
            std::string::npos)
      << query;
  EXPECT_NE(query.find("&width=320&height=436&pairuin=10002&sex=false&head=http://127.0.0.1/head/10001.png"
                       "&pairhead=http://127.0.0.1/head/10002.png&updatecount=3&updatefeeds="
                       "%E8%BD%AE%E5%88%B0%E4%BD%A0%20%26%20%E6%88%91"),
            std::string::npos)
      << query;
  home->userInfo->setSex(2);
  EXPECT_NE(THAppWebviewController::startURLWithEntry(*online)->find("&sex=true&"), std::string::npos);

  struct Case {
    int64_t type;
    std::string launch;
    std::optional<std::string> expected;
  } cases[] = {
      // Pages elsewhere get no identity; other schemes and missing packages load nothing.
      {1, "http://other.example/game.html", "http://other.example/game.html"},
      {1, "file:///etc/passwd", std::nullopt},
      {1, "javascript:alert(1)", std::nullopt},
      {2, "/game/index.html", std::nullopt},
  };
  for (const auto& c : cases) {
    auto entry = webEntry(c.type, "12", c.launch);
    EXPECT_EQ(THAppWebviewController::startURLWithEntry(*entry), c.expected) << c.launch;
  }
  // An installed package: its folder, one separator, the start file; nothing outside the folder.
  std::filesystem::create_directories(appDir("12") / "game");
  std::ofstream(appDir("12") / "game/index.html") << "<p>";
  auto offline = webEntry(2, "12", "/game/index.html");
  const auto local = THAppWebviewController::startURLWithEntry(*offline);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->rfind(
                platform::URL::fileURL((appDir("12") / "game/index.html").string()).string() + "?src=1&uin=10001", 0),
            0u)
      << *local;
  for (const char* escape : {"../12/../../x.html", "/../../Library/x"}) {
    EXPECT_FALSE(THAppWebviewController::startURLWithEntry(*webEntry(2, "12", escape))) << escape;
  }
  EXPECT_FALSE(THAppWebviewController::startURLWithEntry(*webEntry(2, "..", "/game/index.html")));
}

TEST_F(WebBridgeTest, CommandUrlsAreParsedAsWritten) {
  using Params = std::map<std::string, std::string>;
  struct Case {
    std::string url;
    std::optional<std::string> name;
    Params params;
  } cases[] = {
      {"lovecmd://loading", "loading", {}},
      {"lovecmd://showmessage?message=a%20b&flag&x=1", "showmessage", {{"message", "a%20b"}, {"x", "1"}}},
      // A slash before the "?" belongs to the name, which then names no command.
      {"lovecmd://requestkyn/?url=a", "requestkyn/", {{"url", "a"}}},
      {"lovecmd://cmd?k=v=w&e=?z=1", "cmd", {{"k", "v"}, {"e", ""}}},
      // The pieces are read in order: a key given again keeps its later value.
      {"lovecmd://showmessage?message=a=b=c&message=2", "showmessage", {{"message", "2"}}},
      {"lovecmd://showmessage?message=2&x=1&message=a=b=c", "showmessage", {{"message", "a"}, {"x", "1"}}},
      {"http://127.0.0.1/lovecmd://loading", std::nullopt, {}},
      {"LOVECMD://loading", std::nullopt, {}},
      {"lovecmd:loading", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto command = THAppWebviewController::parseCommandURL(c.url);
    ASSERT_EQ(command.has_value(), c.name.has_value()) << c.url;
    if (!command) continue;
    EXPECT_EQ(command->name, *c.name) << c.url;
    EXPECT_EQ(command->params, c.params) << c.url;
  }
  EXPECT_FALSE(THAppWebviewController::parseCommandURL("lovecmd://x?" + std::string(20000, 'a')));
  // Past the most parameters kept, a key already kept still takes its later value.
  std::string many = "lovecmd://x?";
  for (size_t i = 0; i <= THAppWebviewController::kMaxParams; ++i) many += "k" + std::to_string(i) + "=v&";
  const auto capped = THAppWebviewController::parseCommandURL(many + "k0=later");
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->params.size(), THAppWebviewController::kMaxParams);
  EXPECT_EQ(capped->params.at("k0"), "later");
  // A line break in the body reaches the page encoded; the script has none.
  const std::string script = THAppWebviewController::answerScript("7", "{\"a\":\"x\ny\r\"}");
  EXPECT_EQ(script, "window.platform.external.onRequestFinish(7, '%7B%22a%22%3A%22x%0Ay%0D%22%7D');");
}

TEST_F(WebBridgeTest, PageRequestsAreAnsweredInReplyOrderAndOnlyToThePageThatAsked) {
  auto web = open(webEntry(1, "11", base + "web/lovegame.html"));
  ASSERT_TRUE(web);
  auto view = web->webView();
  ASSERT_EQ(view->request().rfind(base + "web/lovegame.html?src=1", 0), 0u);
  EXPECT_EQ(web->titleLabel()->text(), "一起种花");
  expectPicture("together-web.png");
  // The other commands: the spinner and a tip showing the text as written.
  EXPECT_FALSE(view->navigateFromPage("lovecmd://loading"));
  EXPECT_FALSE(web->loadingIndicator()->isHidden());
  EXPECT_FALSE(view->navigateFromPage("lovecmd://finishloading"));
  EXPECT_TRUE(web->loadingIndicator()->isHidden());
  EXPECT_FALSE(view->navigateFromPage("lovecmd://showmessage?message=%E4%BD%A0%E5%A5%BD"));
  ASSERT_TRUE(web->tipView());
  EXPECT_EQ(web->tipView()->message(), "%E4%BD%A0%E5%A5%BD");

  // Two requests held at the server, released second first: answered in that order.
  server->heldReplies().hold("twyn.cgireq.game0", 2);
  const std::string tail = "&method=POST&command=twyn.cgireq.game0";
  EXPECT_FALSE(view->navigateFromPage(requestUrl(R"({"appid":"11","move":"a1"})", "&requestid=7" + tail)));
  EXPECT_FALSE(view->navigateFromPage(requestUrl(R"({"appid":"11","move":"b2"})", "&requestid=8" + tail)));
  ASSERT_TRUE(server->heldReplies().waitForHeld(2, std::chrono::seconds(10)));
  const auto held = server->heldReplies().held();
  ASSERT_TRUE(server->heldReplies().release(held[1].id));
  ASSERT_TRUE(waitFor([&] { return view->evaluatedScripts().size() == 1; }));
  ASSERT_TRUE(server->heldReplies().release(held[0].id));
  ASSERT_TRUE(waitFor([&] { return view->evaluatedScripts().size() == 2; }));
  const auto& scripts = view->evaluatedScripts();
  EXPECT_EQ(scripts[0].rfind("window.platform.external.onRequestFinish(8, '%7B", 0), 0u) << scripts[0];
  EXPECT_NE(scripts[0].find("b2"), std::string::npos);
  EXPECT_EQ(scripts[1].rfind("window.platform.external.onRequestFinish(7, '", 0), 0u) << scripts[1];
  EXPECT_EQ(moves(), 2u);
  EXPECT_EQ(withTogether([](CgiPlayTogether& t) { return t.moves.size(); }), 2u);

  // A reply that comes after the page changed is dropped.
  server->heldReplies().hold("twyn.cgireq.game0", 1);
  EXPECT_FALSE(view->navigateFromPage(requestUrl(R"({"appid":"11","move":"c3"})", "&requestid=9" + tail)));
  ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
  EXPECT_TRUE(view->navigateFromPage(base + "web/lovegame.html#again"));
  ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
  ASSERT_TRUE(waitFor([&] { return web->outstandingRequests() == 0; }));
  tester->pump(0.2);
  EXPECT_EQ(view->evaluatedScripts().size(), 2u);
}

TEST_F(WebBridgeTest, RefusedCommandsSendNothing) {
  auto web = open(webEntry(1, "11", base + "web/lovegame.html"));
  ASSERT_TRUE(web);
  auto view = web->webView();
  const std::string good = requestUrl(R"({"appid":"11","move":"m"})", "");
  struct Case {
    const char* what;
    std::string url;
    bool subframe = false;
  } cases[] = {
      {"sub-frame", good + "&requestid=1&method=GET&command=twyn.cgireq.game0", true},
      {"CGI path", "lovecmd://requestkyn?url=..%2Ftwyn_lovegame_move&requestid=1&method=GET&command=twyn.cgireq.game0"},
      {"CGI query",
       "lovecmd://requestkyn?url=twyn_lovegame_move%3Fa%3D1&requestid=1&method=GET&command=twyn.cgireq.game0"},
      {"command", good + "&requestid=1&method=GET&command=twyn.cgireq.chat"},
      {"no command", good + "&requestid=1&method=GET"},
      {"method", good + "&requestid=1&method=PUT&command=twyn.cgireq.game0"},
      {"request id", good + "&requestid=1)%3Balert(1&method=GET&command=twyn.cgireq.game0"},
      {"request id length", good + "&requestid=1234567890123456789&method=GET&command=twyn.cgireq.game0"},
  };
  for (const auto& c : cases) {
    const size_t before = web->refusals().size();
    const bool loaded =
        c.subframe ? view->navigateFromSubframe(base + "web/frame.html", c.url) : view->navigateFromPage(c.url);
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(web->refusals().size(), before + 1) << c.what;
  }
  // The page was left for one on another host: its commands are refused too, and a command that
  // the app itself is asked to load comes from no page.
  EXPECT_TRUE(view->navigateFromPage("http://other.example/evil.html"));
  EXPECT_FALSE(view->navigateFromPage(good + "&requestid=1&method=GET&command=twyn.cgireq.game0"));
  EXPECT_FALSE(view->navigateFromPage("lovecmd://loading"));
  EXPECT_TRUE(web->loadingIndicator()->isHidden());
  EXPECT_FALSE(view->loadRequest(good + "&requestid=1&method=GET&command=twyn.cgireq.game0"));
  tester->pump(0.3);
  EXPECT_EQ(moves(), 0u);
  EXPECT_TRUE(view->evaluatedScripts().empty());
  EXPECT_GE(web->refusals().size(), 10u);
}

TEST_F(WebBridgeTest, AStrangerPageLoadingAnAllowedAddressGetsNoBridge) {
  // A page on another host sets its location to the allowed web app and, while that load is
  // pending, after it failed (a closed port) or after it was stopped, sends a request: it is still
  // the stranger's page that asks.
  enum class End { Pending, Failed, Stopped };
  for (End end : {End::Pending, End::Failed, End::Stopped}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto web = open(webEntry(1, "13", "http://other.example/evil.html"));
    ASSERT_TRUE(web);
    auto view = web->webView();
    ASSERT_EQ(view->documentURL(), "http://other.example/evil.html");
    ASSERT_TRUE(view->navigateFromPage(base + "web/lovegame.html"));
    if (end == End::Failed) view->failLoad({"NSURLErrorDomain", -1004, "could not connect"});
    if (end == End::Stopped) view->stopLoading();
    const size_t refused = web->refusals().size();
    EXPECT_FALSE(view->navigateFromPage(
        requestUrl(R"({"appid":"11","move":"stolen"})", "&requestid=5&method=POST&command=twyn.cgireq.game0")));
    EXPECT_FALSE(view->navigateFromPage("lovecmd://loading"));
    EXPECT_TRUE(web->loadingIndicator()->isHidden());
    EXPECT_EQ(web->refusals().size(), refused + 2);
    tester->pump(0.3);
    EXPECT_EQ(moves(), 0u);
    EXPECT_TRUE(view->evaluatedScripts().empty());
    nav->popViewControllerAnimated(false);
    tester->pump(0.1);
  }
  // The allowed page itself, while a load of it is pending (a reload), waits until it has loaded.
  auto web = open(webEntry(1, "11", base + "web/lovegame.html"));
  ASSERT_TRUE(web);
  auto view = web->webView();
  web->handleRefresh();
  ASSERT_TRUE(view->isLoading());
  const std::string request =
      requestUrl(R"({"appid":"11","move":"m"})", "&requestid=6&method=POST&command=twyn.cgireq.game0");
  EXPECT_FALSE(view->navigateFromPage(request));
  ASSERT_FALSE(web->refusals().empty());
  EXPECT_EQ(web->refusals().back(), "requestkyn: a page is loading");
  view->finishLoad();
  EXPECT_FALSE(view->navigateFromPage(request));
  ASSERT_TRUE(waitFor([&] { return view->evaluatedScripts().size() == 1; }));
  EXPECT_EQ(moves(), 1u);
}

TEST_F(WebBridgeTest, AnAllowedPageReachesOnlyTheCgisOfTheSetting) {
  auto web = open(webEntry(1, "11", base + "web/lovegame.html"));
  ASSERT_TRUE(web);
  auto view = web->webView();
  auto paired = [this] { return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001) != nullptr; }); };
  auto messages = [this] {
    return backend->withWorld([](CgiCoupleWorld& w) {
      const auto* couple = w.coupleOf(10001);
      return couple ? couple->messages.size() : size_t{0};
    });
  };
  ASSERT_TRUE(paired());
  const size_t before = messages();
  // The couple's messages, the push token, the pairing, the album, rights, anniversaries,
  // portrait and cover: none is the web apps'.
  struct Case {
    const char* cgi;
    const char* params;
  } cases[] = {
      {"twyn_chat_getmsg", R"({"cmd":"6","tsbegin":"0","tsend":"99999999999"})"},
      {"twyn_chat_sendmsg", R"({"type":"1","content":"x"})"},
      {"twyn_whisper_del", R"({"idlist":"1"})"},
      {"twyn_applekey_set", R"({"token":"00ff"})"},
      {"twyn_pair_byebye", "{}"},
      {"twyn_photo_pic_del", R"({"lloclist":"1"})"},
      {"twyn_authority_set", R"({"type":"1","value":"0"})"},
      {"twyn_memoralday_custom_del", R"({"id":"1"})"},
      {"twyn_user_head_set", R"({"head":"1"})"},
      {"twyn_app_picwall_set", R"({"cmd":"0","picurl":"http://evil.example/x.png"})"},
      {"twyn_game_list", "{}"},
  };
  for (const auto& c : cases) {
    const size_t refused = web->refusals().size();
    const std::string url = "lovecmd://requestkyn?url=" + std::string(c.cgi) +
                            "&params=" + SLStringUtil::encodeURIComponent(c.params) +
                            "&requestid=1&method=POST&command=twyn.cgireq.game0";
    EXPECT_FALSE(view->navigateFromPage(url)) << c.cgi;
    ASSERT_EQ(web->refusals().size(), refused + 1) << c.cgi;
    EXPECT_EQ(web->refusals().back(), "requestkyn: CGI not allowed") << c.cgi;
  }
  tester->pump(0.3);
  for (const auto& c : cases) EXPECT_EQ(backend->requestCount(c.cgi), 0u) << c.cgi;
  EXPECT_TRUE(view->evaluatedScripts().empty());
  EXPECT_TRUE(paired());
  EXPECT_EQ(messages(), before);

  // Were the setting to name one, the devserver still answers it only under its own command.
  THPlayTogetherSettings::setAllowedCgis({"twyn_lovegame_move", "twyn_pair_byebye"});
  EXPECT_FALSE(
      view->navigateFromPage("lovecmd://requestkyn?url=twyn_pair_byebye&params=%7B%7D&requestid=2"
                             "&method=POST&command=twyn.cgireq.game0"));
  ASSERT_TRUE(waitFor([&] { return view->evaluatedScripts().size() == 1; }));
  EXPECT_EQ(view->evaluatedScripts()[0].rfind("window.platform.external.onRequestFinish(2, '", 0), 0u);
  EXPECT_NE(view->evaluatedScripts()[0].find("wrong%20command"), std::string::npos) << view->evaluatedScripts()[0];
  EXPECT_EQ(backend->requestCount("twyn_pair_byebye"), 1u);
  EXPECT_TRUE(paired());
}

TEST_F(WebBridgeTest, PlainHttpPagesElsewhereGetNoIdentityAndNoBridge) {
  const auto local = platform::URL::parse(base);
  ASSERT_TRUE(local && local->port());
  const std::string port = std::to_string(*local->port());
  const std::string otherPort = std::to_string(*local->port() == 65535 ? 1 : *local->port() + 1);
  THPlayTogetherSettings::setAllowedWebHosts({"game.twynhome.com", "127.0.0.1:" + port, "localhost"});
  struct Case {
    std::string page;
    bool trusted;
  } cases[] = {
      {"https://game.twynhome.com/lovegame.html", true},
      {"http://game.twynhome.com/lovegame.html", false},
      {"https://game.twynhome.com:8443/lovegame.html", true},  // the entry names no port
      {base + "web/lovegame.html", true},                      // this machine, the port named
      {"http://127.0.0.1:" + otherPort + "/together/web/lovegame.html", false},
      {"http://localhost:" + otherPort + "/x.html", true},
      {"http://[::1]/x.html", false},  // not in the list
      {"https://evil.example/lovegame.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    auto entry = webEntry(1, "11", c.page);
    const auto url = THAppWebviewController::startURLWithEntry(*entry);
    ASSERT_TRUE(url);
    if (c.trusted) {
      EXPECT_EQ(url->rfind(c.page + "?src=1&uin=10001&", 0), 0u) << *url;
    } else {
      EXPECT_EQ(*url, c.page);
    }
    auto web = open(entry);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->isTrustedPage(web->webView()->documentURL()), c.trusted);
    const size_t refused = web->refusals().size();
    EXPECT_FALSE(web->webView()->navigateFromPage("lovecmd://loading"));
    EXPECT_EQ(web->loadingIndicator()->isHidden(), !c.trusted);
    EXPECT_EQ(web->refusals().size(), refused + (c.trusted ? 0 : 1));
    nav->popViewControllerAnimated(false);
    tester->pump(0.1);
  }
}

TEST_F(WebBridgeTest, OfflinePackagePagesMayUseTheBridge) {
  std::filesystem::create_directories(appDir("12") / "game");
  std::ofstream(appDir("12") / "game/index.html") << "<p>";
  auto web = open(webEntry(2, "12", "/game/index.html"));
  ASSERT_TRUE(web);
  auto view = web->webView();
  ASSERT_EQ(view->request().rfind("file://", 0), 0u);
  EXPECT_FALSE(view->navigateFromPage(
      requestUrl(R"({"appid":"12","move":"x"})", "&requestid=-3&method=GET&command=twyn.cgireq.game0")));
  ASSERT_TRUE(waitFor([&] { return view->evaluatedScripts().size() == 1; }));
  EXPECT_EQ(view->evaluatedScripts()[0].rfind("window.platform.external.onRequestFinish(-3, '", 0), 0u);
  // Another local file is not the package's page.
  EXPECT_TRUE(
      view->navigateFromPage(platform::URL::fileURL(platform::Sandbox::documentsPath() + "/other.html").string()));
  EXPECT_FALSE(view->navigateFromPage("lovecmd://loading"));
  EXPECT_TRUE(web->loadingIndicator()->isHidden());
  // Back and forward follow the history.
  view->finishLoad();
  EXPECT_TRUE(web->backButton()->isEnabled());
  web->handleGoBack();
  view->finishLoad();
  EXPECT_TRUE(web->forwardButton()->isEnabled());
}

}  // namespace

namespace {

TEST_F(WebBridgeTest, TheLocalPageScreenShowsAnExistingFileOnly) {
  std::filesystem::create_directories(appDir("12") / "game");
  std::ofstream(appDir("12") / "game/index.html") << "<p>";
  const std::string file = (appDir("12") / "game/index.html").string();
  for (const auto& [path, shown] :
       std::vector<std::pair<std::string, bool>>{{file, true}, {file + ".missing", false}}) {
    auto screen = std::make_shared<THOfflineAppViewController>();
    screen->setLocaleFilePath(path);
    screen->view();
    ASSERT_TRUE(screen->webView());
    EXPECT_EQ(screen->webView()->request(), shown ? platform::URL::fileURL(file).string() : std::string()) << path;
    screen->didReceiveMemoryWarning();
    EXPECT_FALSE(screen->webView());
  }
}

}  // namespace

// Address forms a stranger tries on the web host's trust rules: another host hidden behind
// userinfo, a fragment or a query, a longer name, percent escapes, other spellings of this
// machine, other schemes, and package files outside the entry's own folder.

#include <filesystem>
#include <fstream>

#include "app/together/THAppWebviewController.h"
#include "app/together/tests/TogetherTestSupport.h"

namespace {

using platform::Value;
using togethertest::TogetherLoopbackTest;

class BridgeAddressFormsTest : public TogetherLoopbackTest {};

TEST_F(BridgeAddressFormsTest, OnlyHttpsOrThisMachineOnAListedHostIsTrusted) {
  THPlayTogetherSettings::setAllowedWebHosts({"game.twynhome.com", "127.0.0.1"});
  THPlayTogetherSettings::setPackageHosts({"game.twynhome.com", "127.0.0.1"});
  struct Case {
    std::string url;
    bool trusted;
  } cases[] = {
      {"HTTPS://GAME.TWYNHOME.COM/x.html", true},
      {"https://user:pw@game.twynhome.com/x.html", true},
      {"https://game.twynhome.com:8443/x.html", true},
      {"http://127.0.0.1:1234/x.html", true},
      {"http://evil.example:@127.0.0.1/x.html", true},  // userinfo: the host is this machine
      {"http://127.0.0.1.evil.example/x.html", false},
      {"https://game.twynhome.com@evil.example/x.html", false},
      {"https://game.twynhome.com:443@evil.example/x.html", false},
      {"http://127.0.0.1:80@evil.example/x.html", false},
      {"https://evil.example#@game.twynhome.com/", false},
      {"https://evil.example?@game.twynhome.com/", false},
      {"https://evil.example\\@game.twynhome.com/", false},
      {"https://evil.example/@game.twynhome.com", false},
      {"https://game.twynhome.com.evil.example/", false},
      {"https://game.twynhome.com%2eevil.example/", false},
      {"https://evilgame.twynhome.com/", false},
      {"https://game.twynhome.com./", false},
      {"http://game.twynhome.com/x.html", false},
      {"http://game.twynhome.com:443/x.html", false},
      {"ftp://game.twynhome.com/x", false},
      {"wss://game.twynhome.com/x", false},
      {"https:game.twynhome.com/x", false},
      {"https:/game.twynhome.com/x", false},
      {"https:///game.twynhome.com/x", false},
      {"http://127.0.0.2/x", false},
      {"http://127.1/x", false},
      {"http://2130706433/x", false},
      {"http://0x7f.0.0.1/x", false},
      {"http://[::ffff:127.0.0.1]/x", false},
      {"http://127.0.0.1%2eevil.example/x", false},
      {"javascript://game.twynhome.com/%0Aalert(1)", false},
      {"data:text/html,<p>", false},
      {"about:blank", false},
      {"blob:https://game.twynhome.com/0c1d", false},
  };
  auto entry = THPlayTogetherDataBase::sharedDataBase()->newPlayTogetherData();
  entry->setType(int64_t{1});
  entry->setPlayID(std::string("12"));
  entry->setLaunchUrl(std::string("https://game.twynhome.com/x.html"));
  auto web = std::make_shared<THAppWebviewController>();
  web->launchWithObject(Value(std::static_pointer_cast<platform::ValueObject>(entry)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(THPlayTogetherSettings::isAllowedWebURL(c.url), c.trusted);
    EXPECT_EQ(THPlayTogetherSettings::isPackageURL(c.url), c.trusted);
    EXPECT_EQ(web->isTrustedPage(c.url), c.trusted);
  }
}

TEST_F(BridgeAddressFormsTest, OnlyFilesInsideTheEntrysOwnPackageAreItsPages) {
  std::filesystem::create_directories(appDir("12") / "game");
  std::ofstream(appDir("12") / "game/index.html") << "<p>";
  std::filesystem::create_directories(appDir("13") / "game");
  const std::string dir = appDir("12").string();
  auto entry = THPlayTogetherDataBase::sharedDataBase()->newPlayTogetherData();
  entry->setType(int64_t{2});
  entry->setPlayID(std::string("12"));
  entry->setLaunchUrl(std::string("/game/index.html"));
  auto web = std::make_shared<THAppWebviewController>();
  web->launchWithObject(Value(std::static_pointer_cast<platform::ValueObject>(entry)));
  struct Case {
    std::string url;
    bool trusted;
  } cases[] = {
      {"file://" + dir + "/game/index.html?src=1", true},
      {"file://localhost" + dir + "/game/index.html", true},
      {"FILE://" + dir + "/game/index.html", true},
      {"file://evil.example" + dir + "/game/index.html", false},
      {"file://" + dir + "/../13/game/index.html", false},
      {"file://" + dir + "/game/..%2F..%2F13%2Fgame%2Findex.html", false},
      {"file://" + dir + "%2F..%2F13/game/index.html", false},
      {"file://" + dir + "3/game/index.html", false},  // a folder whose name starts with the entry's
      {"file://" + dir, false},
      {"file://" + dir + "/", false},
      {"file://" + dir + "/%00x.html", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(web->isTrustedPage(c.url), c.trusted);
  }
}

}  // namespace

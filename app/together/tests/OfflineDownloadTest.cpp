// Offline web-app packages against the devserver on loopback: asking for the package with the
// installed version, one download per app, two apps at once, progress without a total, the
// version rule after an unpack and again after the devserver's version moves on, and hostile or
// cut packages that write nothing and keep the installed version.

#include <filesystem>
#include <fstream>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/together/THPlayTogetherCell.h"
#include "app/together/THPlayTogetherInfoService.h"
#include "app/together/tests/TogetherTestSupport.h"
#include "platform/foundation/Sandbox.h"

namespace {

using platform::Value;
using togethertest::DownloadRecorder;
using togethertest::TogetherLoopbackTest;
namespace fs = std::filesystem;

std::vector<std::string> offlineFilesBelow(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory(ec)) out.push_back(fs::relative(it->path(), root, ec).string());
  std::sort(out.begin(), out.end());
  return out;
}

class OfflineDownloadTest : public TogetherLoopbackTest {
 protected:
  void SetUp() override {
    TogetherLoopbackTest::SetUp();
    // The update CGI as the devserver answers it, with what each request asked recorded.
    backend->setHandler("twyn_game_update", [this](const CgiRequest& request, CgiCoupleWorld& world) {
      asked.push_back(request.params);
      const auto* app = world.playTogether.app(std::stoll(request.param("appid").value_or("0")));
      if (!app) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such offline app");
      Value fields = Value::emptyDictionary();
      fields.set("updatepkg", world.playTogether.packages[app->id][app->version]);
      return CgiReply::ok(fields);
    });
  }
  bool download(const std::string& id, DownloadRecorder& recorder, size_t events = 1) {
    THOfflineAppDownloadCenter::sharedCenter()->downloadAppWithAppID(id);
    return waitFor([&] { return recorder.events.size() >= events; });
  }
  std::shared_ptr<THPlayTogetherInfoData> listed(const std::string& id, const std::string& version) {
    auto entry = THPlayTogetherDataBase::sharedDataBase()->newPlayTogetherData();
    entry->setType(int64_t{2});
    entry->setPlayID(id);
    entry->setLocalUpdateTs(version);
    entry->setLaunchUrl(std::string("/game/index.html"));
    return entry;
  }
  std::vector<std::map<std::string, std::string>> asked;
};

TEST_F(OfflineDownloadTest, PackagesInstallByVersionAndAreAskedForAgainWhenTheServerMovesOn) {
  DownloadRecorder recorder;
  auto center = THOfflineAppDownloadCenter::sharedCenter();
  EXPECT_TRUE(THPlayTogetherCell::needsDownload(*listed("12", "1")));
  // Asking twice while it runs starts one download.
  center->downloadAppWithAppID("12");
  center->downloadAppWithAppID("12");
  EXPECT_EQ(center->downloadList().size(), 1u);
  ASSERT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
  // Success is told once, after the unpack.
  tester->pump(0.3);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"ok:12"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].count("sc_version"), 0u);
  EXPECT_EQ(asked[0].at("appid"), "12");
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("12"), "1");
  EXPECT_EQ(offlineFilesBelow(appDir("12")),
            (std::vector<std::string>{"game/filler.bin", "game/index.html", "game/v1.txt", "sc_list_file_info.json"}));
  EXPECT_FALSE(THPlayTogetherCell::needsDownload(*listed("12", "1")));
  EXPECT_TRUE(THPlayTogetherCell::needsDownload(*listed("12", "0")));
  // The progress reached the whole package.
  ASSERT_FALSE(recorder.progress.empty());
  EXPECT_DOUBLE_EQ(recorder.progress.back(), 1.0);

  // The devserver's version moves on: the entry wants the new package, asked with the installed
  // version; the new package replaces the folder whole.
  ASSERT_TRUE(withTogether([](CgiPlayTogether& t) { return t.setVersion(12, 2); }));
  EXPECT_TRUE(THPlayTogetherCell::needsDownload(*listed("12", "2")));
  ASSERT_TRUE(download("12", recorder, 2));
  EXPECT_EQ(recorder.events.back(), "ok:12");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].at("sc_version"), "1");
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("12"), "2");
  EXPECT_FALSE(THPlayTogetherCell::needsDownload(*listed("12", "2")));
  EXPECT_EQ(offlineFilesBelow(appDir("12")),
            (std::vector<std::string>{"game/filler.bin", "game/index.html", "game/v2.txt", "sc_list_file_info.json"}));
}

TEST_F(OfflineDownloadTest, TwoAppsDownloadAtOnceAndEachWithoutATotalShowsNoProgress) {
  backend->withWorld([&](CgiCoupleWorld& w) {
    w.playTogether.apps.push_back({14, 2, "第二个", base + "icon5.png", "", {{1, "/game/index.html"}}, 2});
    w.playTogether.packages[14] = {{2, base + "offline_v2.zip"}};
    return 0;
  });
  // Chunked bodies carry no length: progress stays 0 until the end.
  resources.setDefaultDelivery(
      {HttpResourceServer::Delivery::Framing::Chunked, 16 * 1024, std::chrono::milliseconds(5)});
  DownloadRecorder recorder;
  auto center = THOfflineAppDownloadCenter::sharedCenter();
  center->downloadAppWithAppID("12");
  center->downloadAppWithAppID("14");
  EXPECT_EQ(center->downloadList().size(), 2u);
  EXPECT_TRUE(center->downloadList()[0]->isInUploading);
  EXPECT_TRUE(center->downloadList()[1]->isInUploading);
  ASSERT_TRUE(waitFor([&] { return recorder.events.size() == 2; }));
  std::sort(recorder.events.begin(), recorder.events.end());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ok:12", "ok:14"}));
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("12"), "1");
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("14"), "2");
  ASSERT_FALSE(recorder.progress.empty());
  for (double p : recorder.progress) EXPECT_EQ(p, 0.0);
  EXPECT_TRUE(center->downloadList().empty());
}

TEST_F(OfflineDownloadTest, HostileAndCutPackagesWriteNothingAndKeepTheInstalledVersion) {
  DownloadRecorder recorder;
  ASSERT_TRUE(download("12", recorder));
  ASSERT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("12"), "1");
  const auto installed = offlineFilesBelow(appDir("12"));
  const auto sandbox = offlineFilesBelow(platform::Sandbox::root());
  for (const char* package : {"traversal.zip", "absolute.zip", "symlink.zip", "cut.zip"}) {
    recorder.events.clear();
    backend->withWorld([&](CgiCoupleWorld& w) {
      w.playTogether.packages[12][1] = base + package;
      return 0;
    });
    ASSERT_TRUE(download("12", recorder)) << package;
    tester->pump(0.2);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"fail:12"}) << package;
    EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("12"), "1") << package;
    EXPECT_EQ(offlineFilesBelow(appDir("12")), installed) << package;
    // Only the downloaded package (under Caches, by the app id) is new.
    auto now = offlineFilesBelow(platform::Sandbox::root());
    auto outsideCaches = [](std::vector<std::string> files) {
      std::erase_if(files, [](const std::string& f) {
        return f.rfind("Library/Caches/", 0) == 0 || f.find(".sqlite") != std::string::npos;
      });
      return files;
    };
    now = outsideCaches(now);
    const auto before = outsideCaches(sandbox);
    EXPECT_EQ(now, before) << package;
  }
  EXPECT_FALSE(fs::exists("/tmp/twyn-together-absolute.html"));
  // A package from a host that is not a package host is not fetched.
  recorder.events.clear();
  THPlayTogetherSettings::setPackageHosts({"game.twynhome.com"});
  backend->withWorld([&](CgiCoupleWorld& w) {
    w.playTogether.packages[12][1] = base + "offline_v1.zip";
    return 0;
  });
  const auto served = resources.servedPaths().size();
  ASSERT_TRUE(download("12", recorder));
  EXPECT_EQ(recorder.events, std::vector<std::string>{"fail:12"});
  EXPECT_EQ(resources.servedPaths().size(), served);
  // A package without a version file installs, and the entry keeps wanting a download.
  THPlayTogetherSettings::setPackageHosts({"127.0.0.1"});
  recorder.events.clear();
  backend->withWorld([&](CgiCoupleWorld& w) {
    w.playTogether.packages[12][1] = base + "noversion.zip";
    return 0;
  });
  ASSERT_TRUE(download("12", recorder));
  tester->pump(0.2);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"ok:12"});
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("12"), std::nullopt);
  EXPECT_TRUE(THPlayTogetherCell::needsDownload(*listed("12", "1")));
}

TEST_F(OfflineDownloadTest, APackageOverPlainHttpFromAnotherMachineIsNotTaken) {
  // The package is in the resource cache under both addresses. Over plain http from a package host
  // elsewhere it is not taken, cached or not; from a package host on this machine it is, and the
  // download goes to the host (the cache does not say where its bytes came from).
  THPlayTogetherSettings::setPackageHosts({"game.twynhome.com", "127.0.0.1"});
  std::ifstream in(platform::testing::sourceDir() / "devserver/fixtures/together/offline_v1.zip", std::ios::binary);
  const platform::Data zip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(zip.empty());
  for (const auto& [url, taken] : std::vector<std::pair<std::string, bool>>{
           {"http://game.twynhome.com/together/offline_v1.zip", false}, {base + "offline_v1.zip", true}}) {
    SCOPED_TRACE(url);
    SLResourceManager::sharedManager()->cacheData(zip, url);
    const size_t servedBefore = resources.servedPaths().size();
    backend->withWorld([&](CgiCoupleWorld& w) {
      w.playTogether.packages[12][1] = url;
      return 0;
    });
    DownloadRecorder recorder;
    ASSERT_TRUE(download("12", recorder));
    tester->pump(0.2);
    EXPECT_EQ(recorder.events, std::vector<std::string>{taken ? "ok:12" : "fail:12"});
    EXPECT_EQ(fs::exists(appDir("12") / "game/index.html"), taken);
    EXPECT_EQ(resources.servedPaths().size() > servedBefore, taken);
  }
}

TEST_F(OfflineDownloadTest, APackageOfNoDownloadInTheListEndsWithAFailure) {
  DownloadRecorder recorder;
  auto center = THOfflineAppDownloadCenter::sharedCenter();
  auto stray = std::make_shared<SLResource>();
  stray->url = base + "offline_v1.zip";
  stray->data = {'P', 'K'};
  center->managerDidResourceLoaded(*SLResourceManager::sharedManager(), stray);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"fail"}) << "told, without an app id";
  tester->pump(0.2);
  EXPECT_EQ(recorder.events.size(), 1u) << "nothing unpacked";
  EXPECT_FALSE(fs::exists(appDir("12")));
}

TEST_F(OfflineDownloadTest, UnsafeIdsAndStartFilesHaveNoFolder) {
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppDirPathWithAppID("12"),
            platform::Sandbox::documentsPath() + "/TWYN_GAME_CACHE_DIR/12");
  for (const char* id : {"", "..", ".", "a/b", ".hidden"})
    EXPECT_EQ(THOfflineAppDownloadCenter::getAppDirPathWithAppID(id), "") << id;
  struct Case {
    const char* launch;
    std::optional<std::string> path;
  } cases[] = {
      {"/game/index.html", platform::Sandbox::documentsPath() + "/TWYN_GAME_CACHE_DIR/12/game/index.html"},
      {"game/index.html", platform::Sandbox::documentsPath() + "/TWYN_GAME_CACHE_DIR/12/game/index.html"},
      {"/../13/index.html", std::nullopt},
      {"//etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(THOfflineAppDownloadCenter::startFilePath("12", c.launch), c.path) << c.launch;
  DownloadRecorder recorder;
  THOfflineAppDownloadCenter::sharedCenter()->downloadAppWithAppID("../x");
  EXPECT_EQ(recorder.events, std::vector<std::string>{"fail:../x"});
  // A version file too large or not an object is no version.
  fs::create_directories(appDir("15"));
  std::ofstream(appDir("15") / "sc_list_file_info.json") << "[1]";
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("15"), std::nullopt);
  std::ofstream(appDir("15") / "sc_list_file_info.json")
      << R"({"cur_ver_no":"7","pad":")" << std::string(THOfflineAppDownloadCenter::kMaxVersionFileBytes, 'x') << "\"}";
  EXPECT_EQ(THOfflineAppDownloadCenter::getAppResourseTsWithAppID("15"), std::nullopt);
}

}  // namespace

// An offline package is taken only from a package host: a package host that answers with a
// redirect to an address the list does not take (another host, another port, plain http
// elsewhere) must not hand the app a package from there, nor may bytes another download of the
// same address brought by such a redirect.

#include <filesystem>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/together/tests/TogetherTestSupport.h"
#include "devserver/HttpServer.h"

namespace {

using togethertest::DownloadRecorder;
using togethertest::TogetherLoopbackTest;
namespace fs = std::filesystem;

class PackageRedirectTest : public TogetherLoopbackTest {
 protected:
  void SetUp() override {
    TogetherLoopbackTest::SetUp();
    ASSERT_TRUE(redirector.start());
  }
  void TearDown() override {
    redirector.stop();
    TogetherLoopbackTest::TearDown();
  }
  // Entry 12's package is the redirector's "/p.zip", which answers with a redirect to `target`.
  void packageRedirectsTo(const std::string& target) {
    redirector.route("GET", "/p.zip", [target](const HttpRequest&) {
      HttpResponse response = HttpResponse::text(302, "");
      response.header("Location", target);
      return response;
    });
    const std::string package = redirector.baseURL() + "/p.zip";
    backend->withWorld([&](CgiCoupleWorld& w) {
      w.playTogether.packages[12][1] = package;
      return 0;
    });
  }
  HttpServer redirector{"package-redirect"};
};

class PackageCacheWaiter : public SLResourceManagerDelegate {
 public:
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    loaded = res != nullptr;
    done = true;
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) override {
    done = true;
    return true;
  }
  bool loaded = false;
  bool done = false;
};

TEST_F(PackageRedirectTest, ARedirectIsTakenOnlyToAnAddressOnTheList) {
  // The package host is the redirector's port; the resource server's port, where the redirect
  // leads, is on the list only in the second row.
  const std::string listed = redirector.baseURL();
  const std::string elsewhere = resources.urlFor("/together/offline_v1.zip");
  const auto hostOf = [](const std::string& base) { return base.substr(std::string("http://").size()); };
  packageRedirectsTo(elsewhere);
  struct Case {
    const char* name;
    std::vector<std::string> packageHosts;
    bool installed;
  } cases[] = {
      {"target off the list", {hostOf(listed)}, false},
      {"target on the list", {hostOf(listed), hostOf(resources.baseURL())}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THPlayTogetherSettings::setPackageHosts(c.packageHosts);
    ASSERT_TRUE(THPlayTogetherSettings::isPackageURL(listed + "/p.zip"));
    ASSERT_EQ(THPlayTogetherSettings::isPackageURL(elsewhere), c.installed);
    DownloadRecorder recorder;
    THOfflineAppDownloadCenter::sharedCenter()->downloadAppWithAppID("12");
    ASSERT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
    tester->pump(0.3);
    THOfflineAppDownloadCenter::sharedCenter()->unpackQueue()->waitUntilAllOperationsAreFinished();
    tester->pump(0.3);
    EXPECT_EQ(recorder.events, std::vector<std::string>{c.installed ? "ok:12" : "fail:12"});
    EXPECT_EQ(fs::exists(appDir("12") / "game/index.html"), c.installed);
  }
}

// The package host redirects off the list; another download of the same address, one without a
// redirect check (a picture, say), followed the redirect first and left the bytes in the
// resource cache: the package download does not take them from there.
TEST_F(PackageRedirectTest, BytesAnotherDownloadBroughtByARedirectAreNotThePackage) {
  const std::string listed = redirector.baseURL();
  const std::string elsewhere = resources.urlFor("/together/offline_v1.zip");
  packageRedirectsTo(elsewhere);
  THPlayTogetherSettings::setPackageHosts({listed.substr(std::string("http://").size())});
  ASSERT_TRUE(THPlayTogetherSettings::isPackageURL(listed + "/p.zip"));
  ASSERT_FALSE(THPlayTogetherSettings::isPackageURL(elsewhere));

  auto waiter = std::make_shared<PackageCacheWaiter>();
  SLResourceManager::sharedManager()->requestResourceWithUrl(listed + "/p.zip", waiter);
  ASSERT_TRUE(waitFor([&] { return waiter->done; }));
  ASSERT_TRUE(waiter->loaded);

  DownloadRecorder recorder;
  THOfflineAppDownloadCenter::sharedCenter()->downloadAppWithAppID("12");
  ASSERT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
  tester->pump(0.3);
  THOfflineAppDownloadCenter::sharedCenter()->unpackQueue()->waitUntilAllOperationsAreFinished();
  tester->pump(0.3);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"fail:12"});
  EXPECT_FALSE(fs::exists(appDir("12") / "game/index.html"));
}

}  // namespace

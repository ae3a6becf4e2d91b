// The resource cache against the devserver's resource server on loopback: one download per URL
// with its waiters served in order, progress, failures, cancel and removal, the disk layout with
// its refusal of keys that would leave the cache folder, the image path and the reply cache.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/Resource/SLResourceResponseCache.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"

namespace {

// Records which waiter was called, and in what order, into a log shared by all waiters of a test,
// and keeps each resource, progress pair and failed URL it receives.
class SLResourceWaiter : public SLResourceManagerDelegate {
 public:
  explicit SLResourceWaiter(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    log_->push_back(name_ + ":loaded");
    resources.push_back(res);
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) override {
    log_->push_back(name_ + ":error");
    errorUrl = url;
    return true;
  }
  // Each call adds one (loaded, total) pair; the tests check that the pairs rise to the body
  // length.
  bool managerUrlBytesloaded(SLResourceManager&, const std::string&, int64_t loaded, int64_t total) override {
    progress.emplace_back(loaded, total);
    return true;
  }
  std::vector<std::shared_ptr<SLResource>> resources;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::string errorUrl;

 private:
  std::string name_;
  // Not owned; it points to the fixture's log, which outlives each test's waiters.
  std::vector<std::string>* log_;
};

class SLResourceManagerTest : public ::testing::Test {
 protected:
  // Both singletons are reset before the server starts, so no request or cached state from an
  // earlier test remains; the shared manager is fetched after the reset.
  void SetUp() override {
    SLResourceManager::resetForTesting();
    SNSHttpRequestManager::resetForTesting();
    ASSERT_TRUE(server.start());
    manager = SLResourceManager::sharedManager();
  }
  // The run loop is drained last, so callbacks still queued by the stopped server or the reset
  // managers run now and not in the next test.
  void TearDown() override {
    SNSHttpRequestManager::resetForTesting();
    SLResourceManager::resetForTesting();
    server.stop();
    platform::RunLoop::main()->drain();
  }
  // Delivery and callbacks happen on the main run loop, so tests pump it until their condition
  // holds; ASSERT on the result stops a test whose condition never comes true.
  bool pump(const std::function<bool()>& done) { return platform::RunLoop::main()->runUntil(done); }
  std::shared_ptr<SLResourceWaiter> waiter(const std::string& name) {
    return std::make_shared<SLResourceWaiter>(name, &log);
  }
  // Counts how often the server sent a path, which tells one shared download apart from several.
  size_t served(const std::string& path) const {
    auto all = server.servedPaths();
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }
  static std::string caches() { return platform::Sandbox::cachesPath(); }

  HttpResourceServer server;
  std::shared_ptr<SLResourceManager> manager;
  std::vector<std::string> log;
};

TEST_F(SLResourceManagerTest, DiskLayoutOfKeys) {
  struct Case {
    std::string key;
    std::string path;
  };
  // Each key maps to __slresource/, then the host and path with the scheme dropped, then the .tmp
  // suffix.
  const std::vector<Case> cases = {
      {"http://h.example/a/b/c.png", "__slresource/h.example/a/b/c.png.tmp"},
      {"http://h/p/q.jpg", "__slresource/h/p/q.jpg.tmp"},
      {"http://h/p/r.jpg", "__slresource/h/p/r.jpg.tmp"},
      // A query stays in the file name, encoded; a trailing "/" gives the file ".tmp".
      {"http://h/s?a=1&b=2", "__slresource/h/s%3Fa%3D1%26b%3D2.tmp"},
      {"http://h/dir/", "__slresource/h/dir/.tmp"},
      // Every "http://" goes, not only the first (a request service key: URL_METHOD_params).
      {"http://h/cgi_GET_u=http://x", "__slresource/h/cgi_GET_u%3Dx.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manager->pathForUrl(c.key), c.path) << c.key;
    // pathForUrl also creates the folder the file would go into.
    bool isDirectory = false;
    const std::string folder = std::filesystem::path(caches() + "/" + c.path).parent_path().string();
    EXPECT_TRUE(platform::FileManager::fileExists(folder, &isDirectory) && isDirectory) << c.key;
  }
  // Looking up a key never cached answers nothing and writes no file.
  EXPECT_FALSE(manager->cachedDataWithUrl("http://h/p/none.jpg"));
  EXPECT_FALSE(manager->resourceWithUrl(std::string("http://h/p/none.jpg")));
  EXPECT_FALSE(manager->resourceWithUrl(std::nullopt));
  EXPECT_FALSE(platform::FileManager::fileExists(caches() + "/__slresource/h/p/none.jpg.tmp"));
}

TEST_F(SLResourceManagerTest, KeysThatWouldLeaveTheFolderOrOverflowANameAreHashed) {
  const std::string longName = "http://h/" + std::string(300, 'n') + ".jpg";
  // Traversals, dot segments, an encoded "..", another scheme, an empty segment, a file name that
  // is too long and a path that is too long all go to the hashed folder.
  const std::vector<std::string> keys = {
      "http://h/../../../Documents/x",    "http://../victim",       "http://h/./x",
      "http://h/a/%2E%2E/../b",           "https://h/x",            "http://h//x",
      longName,                           "http://h/" + std::string(1100, 'd') + "/f",
  };
  // A file outside the cache that a traversal would reach.
  const std::string victim = platform::Sandbox::documentsPath() + "/x.tmp";
  for (const auto& key : keys) {
    const std::string path = manager->pathForUrl(key);
    EXPECT_EQ(path.rfind("__slresource/%hashed/", 0), 0u) << key << " -> " << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << key;
    // Each hashed key still round-trips through cacheData and cachedDataWithUrl.
    manager->cacheData(platform::dataFromString("v:" + key), key);
    EXPECT_EQ(manager->cachedDataWithUrl(key), platform::dataFromString("v:" + key)) << key;
  }
  EXPECT_FALSE(platform::FileManager::fileExists(victim));
  EXPECT_FALSE(platform::FileManager::fileExists(caches() + "/victim.tmp"));
  // Removal stays inside too: removing a traversal key deletes only its hashed file.
  platform::FileManager::writeAtomically(victim, platform::dataFromString("keep"));
  manager->removeCachedResourceByUrl(keys[0]);
  EXPECT_FALSE(manager->cachedDataWithUrl(keys[0]));
  EXPECT_TRUE(platform::FileManager::fileExists(victim));
  // A name at the limit is kept as it is.
  const std::string fits = "http://h/" + std::string(SLResourceManager::kMaxNameBytes - 4, 'f');
  EXPECT_EQ(manager->pathForUrl(fits), "__slresource/h/" + std::string(SLResourceManager::kMaxNameBytes - 4, 'f') +
                                           ".tmp");
}

TEST_F(SLResourceManagerTest, ManyWaitersOnOneUrlGetOneDownloadInOrder) {
  const platform::Data picture(5000, 'p');
  server.put("/pic/a.jpg", picture, "image/jpeg");
  // Sent in 1000-byte pieces 5 ms apart, so the 5000 bytes arrive in five pieces and the download
  // is still running while the waiters register and one is removed.
  server.setDelivery("/pic/a.jpg",
                     {HttpResourceServer::Delivery::Framing::ContentLength, 1000, std::chrono::milliseconds(5)});
  const std::string url = server.urlFor("/pic/a.jpg");
  auto first = waiter("first"), second = waiter("second"), removed = waiter("removed");
  manager->requestResourceWithUrl(url, first);
  manager->requestResourceWithUrl(url, second);
  manager->requestResourceWithUrl(url, removed);
  manager->requestResourceWithUrl(url, first);
  manager->removeRequestDelegate(removed, url);
  // first, second and first again: a repeated waiter is kept once per request, and removed was
  // taken out before the download ended.
  EXPECT_EQ(manager->waitingDelegates(url).size(), 3u);
  EXPECT_EQ(manager->loadsInFlight(), 1u);  // one download for the four asks
  ASSERT_TRUE(pump([&] { return log.size() >= 3; }));
  EXPECT_EQ(manager->loadsInFlight(), 0u);
  // Waiters are served in the order they asked, and a repeated waiter is served once per request.
  EXPECT_EQ(log, (std::vector<std::string>{"first:loaded", "second:loaded", "first:loaded"}));
  EXPECT_EQ(served("/pic/a.jpg"), 1u);
  ASSERT_EQ(first->resources.size(), 2u);
  // All waiters get the same SLResource object.
  EXPECT_EQ(first->resources[0], second->resources[0]);
  EXPECT_EQ(first->resources[0]->data, picture);
  EXPECT_EQ(first->resources[0]->url, url);
  EXPECT_EQ(first->resources[0]->cachePath, caches() + "/" + manager->pathForUrl(url));
  EXPECT_TRUE(removed->resources.empty());
  // Progress: loaded bytes rise to the total, which is the body's length.
  ASSERT_FALSE(second->progress.empty());
  EXPECT_EQ(second->progress.back(), std::make_pair(int64_t{5000}, int64_t{5000}));
  // Pairs compare by loaded bytes first, so a sorted list means the loaded count never fell.
  EXPECT_TRUE(std::is_sorted(second->progress.begin(), second->progress.end()));
  EXPECT_TRUE(manager->waitingDelegates(url).empty());

  // Afterwards the answer comes from disk before the call returns.
  auto third = waiter("third");
  manager->requestResourceWithUrl(url, third);
  // Answered synchronously from disk: no pump is needed and no new request reaches the server.
  EXPECT_EQ(third->resources.size(), 1u);
  EXPECT_EQ(served("/pic/a.jpg"), 1u);
  // A nil URL calls nobody.
  manager->requestResourceWithUrl(std::nullopt, third);
  // Three earlier entries plus third's one; the null URL added none.
  EXPECT_EQ(log.size(), 4u);

  // Cleared, it downloads again, the folders made anew.
  manager->removeAllCachedResource();
  // Clearing removes the whole cache folder, and the next request creates it again.
  EXPECT_FALSE(platform::FileManager::fileExists(caches() + "/__slresource"));
  manager->requestResourceWithUrl(url, third);
  ASSERT_TRUE(pump([&] { return third->resources.size() == 2; }));
  EXPECT_EQ(served("/pic/a.jpg"), 2u);
}

TEST_F(SLResourceManagerTest, AFailedDownloadReachesEveryWaiterAndIsNotCached) {
  server.put("/voice/v.amr", platform::Data(300, 'v'));
  // Only the first request fails; the body stays available for the retry.
  server.failNext("/voice/v.amr", HttpResourceServer::Failure::NotFound);
  const std::string url = server.urlFor("/voice/v.amr");
  auto a = waiter("a"), b = waiter("b");
  manager->requestResourceWithUrl(url, a);
  manager->requestResourceWithUrl(url, b);
  ASSERT_TRUE(pump([&] { return log.size() >= 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"a:error", "b:error"}));
  EXPECT_EQ(a->errorUrl, url);
  // The failed reply is not written to disk.
  EXPECT_FALSE(manager->cachedDataWithUrl(url));
  // The next request starts a new download, which succeeds.
  manager->requestResourceWithUrl(url, a);
  ASSERT_TRUE(pump([&] { return a->resources.size() == 1; }));
  EXPECT_EQ(served("/voice/v.amr"), 2u);
}

TEST_F(SLResourceManagerTest, CancelSilencesTheWaitersAndANewRequestDownloadsAgain) {
  server.put("/pkg/e.zip", platform::Data(4000, 'z'));
  server.setDelivery("/pkg/e.zip",
                     {HttpResourceServer::Delivery::Framing::ContentLength, 500, std::chrono::milliseconds(10)});
  const std::string url = server.urlFor("/pkg/e.zip");
  auto a = waiter("a");
  manager->requestResourceWithUrl(url, a);
  // Waits until the download has started, so the cancel hits a running transfer.
  ASSERT_TRUE(pump([&] { return !server.servedPaths().empty() || !a->progress.empty(); }));
  manager->cancelRequestByUrl(url);
  EXPECT_TRUE(manager->waitingDelegates(url).empty());
  // Runs the loop for 150 ms with no stop condition, so any late callback from the cancelled
  // transfer would show in the log.
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(150));
  EXPECT_TRUE(log.empty());

  auto b = waiter("b");
  manager->requestResourceWithUrl(url, b);
  // b's wait is dropped before the download ends, so only c's request completes.
  manager->removeRequestWithDelegate(b);
  auto c = waiter("c");
  manager->requestResourceWithUrl(url, c);
  ASSERT_TRUE(pump([&] { return !c->resources.empty(); }));
  EXPECT_EQ(log, std::vector<std::string>{"c:loaded"});
  EXPECT_EQ(manager->cachedDataWithUrl(url), platform::Data(4000, 'z'));
}

TEST_F(SLResourceManagerTest, ALongUrlIsCachedUnderItsHashAndDownloadedOnce) {
  // The 400-character name exceeds kMaxNameBytes, so the file lies in the hashed folder and the
  // second request is still answered from it.
  const std::string path = "/pic/" + std::string(400, 'L') + ".jpg";
  server.put(path, platform::Data(64, 'l'));
  const std::string url = server.urlFor(path);
  auto a = waiter("a");
  manager->requestResourceWithUrl(url, a);
  ASSERT_TRUE(pump([&] { return !a->resources.empty(); }));
  manager->requestResourceWithUrl(url, a);
  EXPECT_EQ(a->resources.size(), 2u);
  EXPECT_EQ(served(path), 1u);
  EXPECT_NE(a->resources[0]->cachePath.find("/__slresource/%hashed/"), std::string::npos);
}

// Delegate that acts as an image view: it reports a tag that the manager compares with the tag
// given in the request, builds a 2×2 picture from any resource, and records the pictures set on
// it.
class SLResourceImageView : public SLResourceManagerDelegate {
 public:
  std::optional<int32_t> tagFromView() override {
    // With changeTagOnSecondAsk set, the second ask returns 99, as if the view had been reused for
    // another item between the manager's two checks.
    if (changeTagOnSecondAsk && ++asks == 2) tag = 99;
    return tag.load();
  }
  std::shared_ptr<platform::Image> managerImageFromResource(SLResourceManager&,
                                                            const std::shared_ptr<SLResource>& res) override {
    ++imageAsks;
    // A null resource gives no picture; on the uncached path the manager asks with one.
    if (!res) return nullptr;
    return platform::Image::imageWithPixels(2, 2, platform::Data(16, 0));
  }
  void managerSetImage(SLResourceManager&, const std::shared_ptr<platform::Image>& image) override {
    images.push_back(image);
  }
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>&) override {
    ++loaded;
    return true;
  }
  // These are atomic because the manager's lookup may update them while the test reads them on the
  // main thread.
  std::atomic<int32_t> tag{7};
  std::atomic<int> asks{0};
  std::atomic<int> imageAsks{0};
  bool changeTagOnSecondAsk = false;
  std::vector<std::shared_ptr<platform::Image>> images;
  int loaded = 0;
};

TEST_F(SLResourceManagerTest, AsyncImagePathChecksTheViewTag) {
  server.put("/pic/i.jpg", platform::Data(10, 'i'));
  const std::string url = server.urlFor("/pic/i.jpg");

  // Not cached: the delegate is asked for a picture of nothing, then queued for the download.
  auto view = std::make_shared<SLResourceImageView>();
  // The requested tag 7 matches the view's initial tag.
  manager->asyncRequestResourceWithUrl(url, 7, view);
  // In flight from the ask on: the lookup, then the download.
  EXPECT_EQ(manager->loadsInFlight(), 1u);
  // The first request finds nothing cached, so there is one image ask with nothing and no picture
  // is set; the download's loaded callback follows.
  ASSERT_TRUE(pump([&] { return view->loaded == 1; }));
  EXPECT_EQ(view->imageAsks.load(), 1);
  EXPECT_TRUE(view->images.empty());

  // Cached: the picture is set on the main thread.
  manager->asyncRequestResourceWithUrl(url, 7, view);
  ASSERT_TRUE(pump([&] { return view->images.size() == 1; }));

  // A view reused before the first step hears nothing.
  auto reused = std::make_shared<SLResourceImageView>();
  // Tag 8 already differs from the requested 7 at the first check, so the manager stops before
  // asking for a picture.
  reused->tag = 8;
  manager->asyncRequestResourceWithUrl(url, 7, reused);
  // A view reused between the steps is asked for the picture but gets no picture and no download.
  auto late = std::make_shared<SLResourceImageView>();
  late->changeTagOnSecondAsk = true;
  const std::string other = server.urlFor("/pic/never.jpg");
  // never.jpg is not on the server; with the tag changed at the second check no download starts,
  // which waitingDelegates confirms below.
  manager->asyncRequestResourceWithUrl(other, 7, late);
  ASSERT_TRUE(pump([&] { return late->asks.load() == 2; }));
  // Drained so that any pending main-thread step has run before the checks.
  platform::RunLoop::main()->drain();
  EXPECT_EQ(reused->imageAsks.load(), 0);
  EXPECT_EQ(late->imageAsks.load(), 1);
  EXPECT_TRUE(late->images.empty());
  EXPECT_TRUE(manager->waitingDelegates(other).empty());
  // The cached request for i.jpg did not reach the server.
  EXPECT_EQ(served("/pic/i.jpg"), 1u);
  // Every lookup is over, whichever step it ended at.
  EXPECT_TRUE(pump([&] { return manager->loadsInFlight() == 0; }));
}

TEST_F(SLResourceManagerTest, ReplyCacheKeepsRepliesOnDisk) {
  SLResourceResponseCache cache;
  const std::string key = "http://h/v2/cgi-bin/twyn_app_mainpage_GET_uin=10001";
  EXPECT_FALSE(cache.resourceWithUrl(key));
  cache.cacheData(platform::dataFromString("{\"code\":0}"), key);
  EXPECT_EQ(cache.resourceWithUrl(key), platform::dataFromString("{\"code\":0}"));
  // The "=" in the key is encoded as %3D in the file name.
  EXPECT_TRUE(platform::FileManager::fileExists(caches() + "/__slresource/h/v2/cgi-bin/" +
                                                "twyn_app_mainpage_GET_uin%3D10001.tmp"));
  // A new manager (a new launch) still finds it.
  SLResourceManager::resetForTesting();
  EXPECT_EQ(cache.resourceWithUrl(key), platform::dataFromString("{\"code\":0}"));
}

TEST_F(SLResourceManagerTest, AnAccountsRepliesLieApartAndGoAtItsLogout) {
  SLResourceResponseCache cache;
  const std::string plain = "http://h/v2/cgi-bin/twyn_app_config_GET_";
  // accountPrefix keeps an account's replies apart from the plain ones.
  const std::string mine = SNSResponseCache::accountPrefix("10001") + "http://h/v2/cgi-bin/twyn_app_mainpage_GET_";
  const std::string theirs = SNSResponseCache::accountPrefix("10003") + "http://h/v2/cgi-bin/twyn_app_mainpage_GET_";
  cache.cacheData(platform::dataFromString("plain"), plain);
  cache.cacheData(platform::dataFromString("mine"), mine);
  cache.cacheData(platform::dataFromString("theirs"), theirs);
  EXPECT_EQ(cache.resourceWithUrl(mine), platform::dataFromString("mine"));
  EXPECT_EQ(cache.resourceWithUrl(theirs), platform::dataFromString("theirs"));
  // Removing account 10001 deletes only keys with its prefix; the other account's reply and the
  // plain reply stay.
  cache.removeDataOfAccount("10001");
  EXPECT_FALSE(cache.resourceWithUrl(mine));
  EXPECT_EQ(cache.resourceWithUrl(theirs), platform::dataFromString("theirs"));
  EXPECT_EQ(cache.resourceWithUrl(plain), platform::dataFromString("plain"));
  // The memory cache does the same.
  SNSMemoryResponseCache memory;
  memory.cacheData(platform::dataFromString("mine"), mine);
  memory.cacheData(platform::dataFromString("theirs"), theirs);
  memory.removeDataOfAccount("10001");
  EXPECT_FALSE(memory.resourceWithUrl(mine));
  EXPECT_TRUE(memory.resourceWithUrl(theirs));
  // accountOfKey reads the account back from the prefix and gives nullopt when there is none.
  EXPECT_EQ(SNSResponseCache::accountOfKey(mine), "10001");
  EXPECT_EQ(SNSResponseCache::accountOfKey(plain), std::nullopt);
}

// The dispatcher keeps the replies of cache policy 1 on disk through the resource cache, where a
// later launch finds them.
class SLResourceReplyCacheLoopbackTest : public cgitest::CgiLoopbackTest {};

TEST_F(SLResourceReplyCacheLoopbackTest, CachePolicyRepliesLandInTheResourceCache) {
  SLResourceManager::resetForTesting();
  // The resource cache is installed as the service's response cache before the request.
  service->setResponseCache(std::make_shared<SLResourceResponseCache>());
  const std::string url = THBaseService::cgiPathWithCgiName("twyn_app_mainpage");
  // The argument 1 is the cache policy whose replies the dispatcher keeps on disk.
  ASSERT_TRUE(service->requestToURL(url, std::string("twyn.cgireq.mainpage"), "GET", platform::Value(), 1,
                                    std::nullopt, answers));
  ASSERT_TRUE(waitForAnswers(1));
  ASSERT_TRUE(answers->got[0]->isSuccess());
  ASSERT_TRUE(answers->got[0]->rawData());
  // After this reset, a new manager and a new cache object can read the reply only from disk.
  SLResourceManager::resetForTesting();
  SLResourceResponseCache cache;
  // The wrapped reply as the loader handed it over (the response protocol unwraps it when served).
  auto cached = cache.resourceWithUrl(url + "_GET_");
  ASSERT_TRUE(cached);
  EXPECT_FALSE(cached->empty());
  EXPECT_TRUE(platform::FileManager::fileExists(platform::Sandbox::cachesPath() +
                                                "/__slresource/cgi.twynhome.com/v2/cgi-bin/twyn_app_mainpage_GET_.tmp"));
}

}  // namespace

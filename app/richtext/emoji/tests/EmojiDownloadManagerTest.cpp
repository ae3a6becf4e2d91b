// Download and installation against the devserver's resource server on loopback: a good archive
// ends with every picture in the resource cache under its URL; the queue runs the most recently
// queued package next; duplicates, states and cancels; a failing URL; a cached archive; and the
// hostile and broken archives, which install nothing and write nothing outside their folder.

#include <gtest/gtest.h>

#include <chrono>

#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/tests/EmojiTestSupport.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"

namespace {

using platform::Value;

class EmojiDownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emojitest::installEmojiStore();
    emojitest::mountFixtures(server);
    ASSERT_TRUE(server.start());
    store = CgiEmojiStore::standard(server.urlFor("/emoji/"));
    manager = THEmojiDownloadManager::sharedManager();
  }
  void TearDown() override {
    manager->emojiDownloadQueue()->waitUntilAllOperationsAreFinished();
    platform::RunLoop::main()->drain();
    SNSHttpRequestManager::resetForTesting();
    server.stop();
  }
  bool pump(const std::function<bool()>& done) {
    return platform::RunLoop::main()->runUntil(done, std::chrono::seconds(15));
  }
  // Queues a standard package, its archive at another file of the fixtures when given.
  std::shared_ptr<THEmojiPackage> queue(int64_t id, const std::string& archive = "") {
    auto& p = *store.package(id);
    if (!archive.empty()) p.archiveUrl = server.urlFor("/emoji/" + archive);
    auto package = emojitest::packageOf(p);
    package->status = THEmojiPackage::kDownloading;
    manager->downloadEmojiPackageWithUrl(p.archiveUrl, package, emojitest::obtainReply(p));
    return package;
  }
  std::string cacheFileOf(const std::string& url) {
    return SLResourceManager::sharedManager()->absolutePathForUrl(url);
  }

  HttpResourceServer server;
  CgiEmojiStore store;
  std::shared_ptr<THEmojiDownloadManager> manager;
  emojitest::DownloadRecorder recorder;
};

TEST_F(EmojiDownloadManagerTest, AGoodArchiveInstallsEveryPicture) {
  server.setDelivery("/emoji/good.zip",
                     {HttpResourceServer::Delivery::Framing::ContentLength, 16 * 1024, std::chrono::milliseconds(2)});
  queue(101);
  EXPECT_EQ(manager->downloadStateWithIdentifier("101"), THEmojiDownloadItem::kWaiting);
  EXPECT_TRUE(manager->isDownloading());
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"101"});
  EXPECT_GT(recorder.progress, 1);  // a paced download reports as it goes
  // Progress (status 2), then installing (3), installed (4) and complete.
  ASSERT_GE(recorder.events.size(), 4u);
  EXPECT_EQ(recorder.events.front(), "__THEmojiDownloadProgressNotification:101/2");
  const std::vector<std::string> tail(recorder.events.end() - 3, recorder.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"__THEmojiDownloadItemStatusChangedNotification:101/3",
                                            "__THEmojiDownloadItemStatusChangedNotification:101/4",
                                            "__THEmojiDownloadCompleteNotification:101/4"}));
  EXPECT_FALSE(manager->isDownloading());
  EXPECT_EQ(manager->downloadStateWithIdentifier("101"), 0);

  auto collection = THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("101");
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->allEmojiData().size(), 8u);
  for (const auto& item : store.package(101)->items) {
    auto cached = SLResourceManager::sharedManager()->cachedDataWithUrl(item.url);
    ASSERT_TRUE(cached) << item.url;
    EXPECT_GT(cached->size(), 100u);
  }
  // The archive stays beside its folder and in the cache under its URL.
  const auto tmp = std::filesystem::path(platform::Sandbox::cachesPath()) / "__emojiTmp";
  auto files = emojitest::filesBelow(tmp);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".zip"); }), 1);
  EXPECT_TRUE(SLResourceManager::sharedManager()->cachedDataWithUrl(store.package(101)->archiveUrl));
}

TEST_F(EmojiDownloadManagerTest, QueueOrderDuplicatesAndStates) {
  queue(101);  // starts at once
  queue(102);
  queue(101);  // the running package is not compared: a second item
  EXPECT_EQ(manager->currentDownloadItem()->identifier, "101");
  ASSERT_EQ(manager->items().size(), 2u);
  queue(102);  // 102 is waiting: ignored
  EXPECT_EQ(manager->items().size(), 2u);
  auto& third = *store.package(103);
  third.archiveUrl = server.urlFor("/emoji/gif.zip");  // a waiting item with the same URL as 102
  manager->downloadEmojiPackageWithUrl(third.archiveUrl, emojitest::packageOf(third), emojitest::obtainReply(third));
  EXPECT_EQ(manager->items().size(), 2u);
  EXPECT_EQ(manager->downloadStateWithIdentifier("102"), THEmojiDownloadItem::kWaiting);
  EXPECT_EQ(manager->downloadStateWithIdentifier("999"), 0);
  EXPECT_EQ(manager->itemWithUrl(server.urlFor("/emoji/gif.zip"))->identifier, "102");
  ASSERT_TRUE(pump([&] { return recorder.finished() == 3; }));
  // The first, then the most recently queued (the second 101, already installed), then 102.
  EXPECT_EQ(recorder.completed, (std::vector<std::string>{"101", "101", "102"}));
  EXPECT_EQ(THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().size(), 2u);
}

TEST_F(EmojiDownloadManagerTest, ThreeQueuedRunFirstThirdSecond) {
  auto bytes = platform::FileManager::contentsAtPath((emojitest::fixtures() / "good.zip").string());
  ASSERT_TRUE(bytes);
  server.put("/emoji/copy.zip", *bytes);
  queue(102);  // starts at once; the other two wait
  queue(101);
  queue(103, "copy.zip");
  ASSERT_TRUE(pump([&] { return recorder.finished() == 3; }));
  EXPECT_EQ(recorder.completed, (std::vector<std::string>{"102", "103", "101"}));
  std::vector<std::string> installed;
  for (const auto& c : THEmojiDataBase::sharedDataBase()->allEmojiCollectionData())
    installed.push_back(*c->identifier());
  EXPECT_EQ(installed, (std::vector<std::string>{"102", "103", "101"}));
}

TEST_F(EmojiDownloadManagerTest, AFailingUrlEndsInFailureAndTheNextStarts) {
  queue(105);  // missing.zip: 404
  queue(101);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 2; }));
  EXPECT_EQ(recorder.failed, std::vector<std::string>{"105"});
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"101"});
  EXPECT_EQ(manager->downloadStateWithIdentifier("105"), 0);
  EXPECT_EQ(THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("105"), nullptr);

  // An archive address that is not a web address fails at once, without a request.
  auto& p = *store.package(102);
  p.archiveUrl = "file:///etc/passwd";
  auto package = emojitest::packageOf(p);
  manager->downloadEmojiPackageWithUrl(p.archiveUrl, package, emojitest::obtainReply(p));
  EXPECT_EQ(recorder.failed, (std::vector<std::string>{"105", "102"}));
  EXPECT_FALSE(manager->isDownloading());
}

TEST_F(EmojiDownloadManagerTest, ACachedArchiveInstallsWithoutTheNetwork) {
  auto& p = *store.package(101);
  auto bytes = platform::FileManager::contentsAtPath((emojitest::fixtures() / "good.zip").string());
  ASSERT_TRUE(bytes);
  SLResourceManager::sharedManager()->cacheData(*bytes, p.archiveUrl);
  queue(101);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"101"});
  EXPECT_EQ(recorder.progress, 0);
  EXPECT_TRUE(server.servedPaths().empty());
}

TEST_F(EmojiDownloadManagerTest, CancelsStopTheCurrentOrDropAWaitingOne) {
  server.setDelivery("/emoji/good.zip",
                     {HttpResourceServer::Delivery::Framing::ContentLength, 1024, std::chrono::milliseconds(20)});
  queue(101);
  queue(102);
  manager->cancelDownloadWithIdentifier("102");
  EXPECT_TRUE(manager->items().empty());
  queue(102);
  manager->cancelDownloadWithIdentifier("101");  // the current one: the next starts
  ASSERT_NE(manager->currentDownloadItem(), nullptr);
  EXPECT_EQ(manager->currentDownloadItem()->identifier, "102");
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"102"});
  queue(101);
  manager->cancelAllDownload();
  EXPECT_FALSE(manager->isDownloading());
}

TEST_F(EmojiDownloadManagerTest, HostileAndBrokenArchivesInstallNothing) {
  const auto caches = std::filesystem::path(platform::Sandbox::cachesPath());
  const auto home = caches.parent_path().parent_path();
  for (const char* archive : {"traversal.zip", "absolute.zip", "symlink.zip", "corrupt.zip", "empty.zip"}) {
    SCOPED_TRACE(archive);
    const auto before = emojitest::filesBelow(home);
    emojitest::DownloadRecorder one;
    queue(101, archive);
    ASSERT_TRUE(pump([&] { return one.finished() == 1; }));
    manager->emojiDownloadQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(one.failed, std::vector<std::string>{"101"});
    EXPECT_TRUE(one.completed.empty());
    EXPECT_EQ(THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("101"), nullptr);
    // Nothing new outside the temporary folder and the cached archive, and no picture moved.
    for (const auto& f : emojitest::filesBelow(home)) {
      if (std::find(before.begin(), before.end(), f) != before.end()) continue;
      const bool inTmp = f.find("Library/Caches/__emojiTmp/") == 0;
      const bool archiveCache = f.find("Library/Caches/__slresource/") == 0 && f.find(archive) != std::string::npos;
      const bool log = f.find("Documents/log/") == 0;  // the failure is logged
      EXPECT_TRUE(inTmp || archiveCache || log) << f;
      EXPECT_EQ(f.find("escape"), std::string::npos) << f;
    }
    for (const auto& item : store.package(101)->items)
      EXPECT_FALSE(SLResourceManager::sharedManager()->cachedDataWithUrl(item.url)) << item.url;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/twyn-emoji-absolute.png"));
}

// The store as a relaunched app finds it: only what was saved (the open context is dropped unsaved).
void reopenStoreFromItsFile() {
  emojitest::installEmojiStore();
  THEmojiDataBase::resetForTesting();
}

TEST_F(EmojiDownloadManagerTest, AnInstalledPackageIsInTheStoreFileWithItsFiles) {
  queue(101);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  ASSERT_EQ(recorder.completed, std::vector<std::string>{"101"});
  reopenStoreFromItsFile();  // nothing else saved the store
  auto collection = THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("101");
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->allEmojiData().size(), 8u);
  for (const auto& emoji : collection->allEmojiData())
    EXPECT_TRUE(SLResourceManager::sharedManager()->cachedDataWithUrl(emoji->url().value_or(""))) << *emoji->url();
}

TEST_F(EmojiDownloadManagerTest, ASaveDuringTheUnpackStoresNoHalfInstalledPackage) {
  // Another feature saves the store while the archive is being unpacked; then the app is killed
  // before the installation ends.
  queue(101);
  ASSERT_TRUE(pump([&] {
    return manager->currentDownloadItem() && manager->currentDownloadItem()->status == THEmojiDownloadItem::kInstalling;
  }));
  SNSCoreData::sharedCoreData()->save();
  manager.reset();
  THEmojiDownloadManager::resetForTesting();  // killed: the ending installation reaches no one
  platform::RunLoop::main()->drain();
  reopenStoreFromItsFile();
  EXPECT_EQ(THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("101"), nullptr);
  EXPECT_TRUE(recorder.completed.empty());

  // Installing it again works (the archive is answered from the resource cache).
  manager = THEmojiDownloadManager::sharedManager();
  queue(101);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"101"});
  reopenStoreFromItsFile();
  auto collection = THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("101");
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->allEmojiData().size(), 8u);
}

// Downloads belong to the account that obtained them: a logout withdraws them, and an install that
// ends after the store changed to another account's leaves that store alone.
TEST_F(EmojiDownloadManagerTest, DownloadsOfAnAccountNeverReachAnotherAccountsStore) {
  server.setDelivery("/emoji/good.zip",
                     {HttpResourceServer::Delivery::Framing::ContentLength, 1024, std::chrono::milliseconds(20)});
  queue(101);
  queue(102);
  ASSERT_TRUE(pump([&] { return recorder.progress > 0; }));
  platform::NotificationCenter::defaultCenter().postNotificationName(SNSLoginService::kLogoutNotification);
  EXPECT_FALSE(manager->isDownloading());

  // Queued for 10001's store (a good archive); the next account's store is open when it has
  // unpacked.
  queue(101);
  ASSERT_TRUE(pump([&] {
    return manager->currentDownloadItem() && manager->currentDownloadItem()->status == THEmojiDownloadItem::kInstalling;
  }));
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10003_10004.sqlite"));
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.failed, std::vector<std::string>{"101"});
  EXPECT_TRUE(THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().empty());
  // A package queued for this account installs here.
  queue(102);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 2; }));
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"102"});
  ASSERT_EQ(THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().size(), 1u);
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
  EXPECT_TRUE(THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().empty());
}

// The couple changes (another house key, the same store file) while the archive unpacks: the
// package obtained for the couple before is not stored for the couple of now.
TEST_F(EmojiDownloadManagerTest, AnInstallThatEndsAfterTheCoupleChangedStoresNothing) {
  auto home = std::make_shared<THHomeInfo>();
  home->houseKey = "10001_10002";
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  server.setDelivery("/emoji/good.zip",
                     {HttpResourceServer::Delivery::Framing::ContentLength, 1024, std::chrono::milliseconds(20)});
  queue(101);
  ASSERT_TRUE(pump([&] {
    return manager->currentDownloadItem() && manager->currentDownloadItem()->status == THEmojiDownloadItem::kInstalling;
  }));
  home->houseKey = "10001_10009";
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.failed, std::vector<std::string>{"101"});
  EXPECT_TRUE(THEmojiDataBase::sharedDataBase()->allEmojiCollectionData().empty());
  // Obtained for the couple of now, it installs.
  queue(102);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 2; }));
  EXPECT_EQ(recorder.completed, std::vector<std::string>{"102"});
}

TEST_F(EmojiDownloadManagerTest, ArchivesPastTheLimitsAreRefused) {
  platform::ZipLimits limits;
  limits.maxEntries = 4;  // good.zip holds nine
  manager->setZipLimits(limits);
  queue(101);
  ASSERT_TRUE(pump([&] { return recorder.finished() == 1; }));
  EXPECT_EQ(recorder.failed, std::vector<std::string>{"101"});
  EXPECT_EQ(THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier("101"), nullptr);
}

}  // namespace

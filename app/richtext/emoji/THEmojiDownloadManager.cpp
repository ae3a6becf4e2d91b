/*
 * Downloads and installs emoji packages one at a time on the main thread.
 * downloadEmojiPackageWithUrl queues an item with the current store and owner. downloadNextItem
 * either reads the item's archive from the resource cache or asks SLResourceManager for it, whose
 * callbacks report progress, errors and the loaded bytes. install keeps the package's file plan in
 * installing_ and hands only paths and bytes to a serial queue, which writes or links the archive,
 * unpacks it and moves each picture to its resource-cache path. Back on the main thread,
 * handleItemInstallCompleted stores and saves the package if the item is still current and its
 * store still open, then starts the next item.
 */
#include "app/richtext/emoji/THEmojiDownloadManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojisPackageParser.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"

namespace {
// Made by sharedManager, which also registers the logout observer; resetForTesting drains the
// queue and empties it.
platform::Immortal<std::shared_ptr<THEmojiDownloadManager>> gEmojiDownloadManager;

// THEmojiDownloadItem keeps byte counts as int32: values past its range are held at its ends
// rather than wrapping, so a 3 GB total shows as 2147483647.
int32_t emojiDownloadClamp(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

std::shared_ptr<THEmojiDownloadManager> THEmojiDownloadManager::sharedManager() {
  // The observer is added after construction, because weak_from_this needs the manager already
  // owned by a shared_ptr, which the constructor can't give.
  if (!*gEmojiDownloadManager) {
    *gEmojiDownloadManager = std::make_shared<THEmojiDownloadManager>();
    (*gEmojiDownloadManager)->observeLogout();
  }
  return *gEmojiDownloadManager;
}

void THEmojiDownloadManager::observeLogout() {
  std::weak_ptr<THEmojiDownloadManager> weak = weak_from_this();
  // The observer holds the manager weakly, so the notification center doesn't keep a reset manager
  // alive.
  logoutObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      SNSLoginService::kLogoutNotification, platform::Value(), [weak](const platform::Notification&) {
        // The account's downloads and installations end with it.
        if (auto self = weak.lock()) self->cancelAllDownload();
      });
}

bool THEmojiDownloadManager::isItemStoreOpen(const THEmojiDownloadItem& item) {
  // All three must hold: a store name recorded at request time, the same store file open now, and
  // the requesting owner still current. An item with no recorded store never installs.
  return item.store && SNSCoreData::sharedCoreData()->databaseFileName() == item.store && item.owner.isCurrent();
}

void THEmojiDownloadManager::resetForTesting() {
  if (auto& m = *gEmojiDownloadManager) {
    // Queued unpacking ends before the current item is dropped and the manager released.
    m->queue_->waitUntilAllOperationsAreFinished();
    m->stopCurrentDownloadItem();
  }
  gEmojiDownloadManager->reset();
}

THEmojiDownloadManager::THEmojiDownloadManager() : queue_(platform::OperationQueue::create("THEmojiDownloadQueue")) {
  // One operation at a time, so two archives are never unpacked at once.
  queue_->setMaxConcurrentOperationCount(1);
}

THEmojiDownloadManager::~THEmojiDownloadManager() = default;

void THEmojiDownloadManager::post(const char* name, const std::shared_ptr<THEmojiDownloadItem>& item) {
  // The item itself is the notification's object, so observers see its live status and byte
  // counts.
  platform::NotificationCenter::defaultCenter().postNotificationName(
      name, platform::Value(std::static_pointer_cast<platform::ValueObject>(item)));
}

void THEmojiDownloadManager::downloadEmojiPackageWithUrl(const std::string& url,
                                                         const std::shared_ptr<THEmojiPackage>& package,
                                                         const platform::Value& config) {
  if (!package) return;
  // A package already waiting, by identifier or by URL, is not queued twice. The running item has
  // left items_, so it isn't checked here.
  for (const auto& waiting : items_)
    if (waiting->identifier == package->identifier || waiting->url == url) return;
  // Requests beyond kMaxWaitingItems waiting items are dropped without a notification.
  if (items_.size() >= kMaxWaitingItems) return;
  auto item = std::make_shared<THEmojiDownloadItem>();
  item->identifier = package->identifier;
  item->url = url;
  item->package = package;
  item->config = config;
  // Store and owner are taken at request time and checked again before unpacking and before the
  // store is written.
  item->store = SNSCoreData::sharedCoreData()->databaseFileName();
  item->owner = THRequestOwner::current();
  items_.push_back(item);
  // A download starts only when none is running; otherwise the item waits for the current one to
  // end.
  if (!currentDownloadItem_) downloadNextItem();
}

void THEmojiDownloadManager::cancelDownloadWithIdentifier(const std::string& identifier) {
  // Cancelling the running item stops its request and moves straight to the next; a waiting item
  // is just removed. Neither case posts a notification.
  if (currentDownloadItem_ && currentDownloadItem_->identifier == identifier) {
    stopCurrentDownloadItem();
    downloadNextItem();
    return;
  }
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i->identifier == identifier; });
  if (it != items_.end()) items_.erase(it);
}

void THEmojiDownloadManager::cancelAllDownload() {
  // Waiting items are cleared first, so stopping the current one starts nothing new. An unpack
  // already queued still runs, and its result is dropped as withdrawn.
  items_.clear();
  stopCurrentDownloadItem();
}

std::shared_ptr<THEmojiDownloadItem> THEmojiDownloadManager::downloadItemWithIdentifier(
    const std::string& identifier) const {
  if (currentDownloadItem_ && currentDownloadItem_->identifier == identifier) return currentDownloadItem_;
  for (const auto& i : items_)
    if (i->identifier == identifier) return i;
  return nullptr;
}

int32_t THEmojiDownloadManager::downloadStateWithIdentifier(const std::string& identifier) const {
  auto item = downloadItemWithIdentifier(identifier);
  // 0 means neither waiting nor running; other values are THEmojiDownloadItem::Status.
  return item ? item->status : 0;
}

std::shared_ptr<THEmojiDownloadItem> THEmojiDownloadManager::itemWithUrl(const std::string& url) const {
  // The running item is checked before waiting ones, so resource callbacks for its URL reach it
  // first.
  if (currentDownloadItem_ && currentDownloadItem_->url == url) return currentDownloadItem_;
  for (const auto& i : items_)
    if (i->url == url) return i;
  return nullptr;
}

void THEmojiDownloadManager::stopCurrentDownloadItem() {
  if (!currentDownloadItem_) return;
  auto resources = SLResourceManager::sharedManager();
  // The shared request is cancelled only when no other delegate still waits on that URL, so
  // another user of the resource keeps its download.
  resources->removeRequestDelegate(shared_from_this(), currentDownloadItem_->url);
  if (resources->waitingDelegates(currentDownloadItem_->url).empty())
    resources->cancelRequestByUrl(currentDownloadItem_->url);
  currentDownloadItem_.reset();
}

void THEmojiDownloadManager::downloadNextItem() {
  if (currentDownloadItem_ || items_.empty()) return;
  // The most recently queued item goes next, not the oldest.
  auto item = items_.back();
  items_.pop_back();
  currentDownloadItem_ = item;
  // Archives are fetched over the web only.
  const auto parsed = platform::URL::parse(item->url);
  if (!parsed || !parsed->isHTTP()) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "emoji package {}: not a web address",
                               item->identifier);
    fail(item);
    return;
  }
  // An archive already in the resource cache is read by the installation itself, off the main thread.
  const std::string cached = platform::Sandbox::cachesPath() + "/" + SLResourceManager::relativePathForUrl(item->url);
  bool isDirectory = false;
  // A directory at that path doesn't count as a cached archive.
  if (platform::FileManager::fileExists(cached, &isDirectory) && !isDirectory) {
    install(item, nullptr, cached);
    return;
  }
  // The manager becomes a request delegate; the three manager callbacks below carry the download
  // on from here.
  SLResourceManager::sharedManager()->requestResourceWithUrl(item->url, shared_from_this());
}

void THEmojiDownloadManager::fail(const std::shared_ptr<THEmojiDownloadItem>& item) {
  item->status = THEmojiDownloadItem::kFailed;
  // The package goes back to not installed only if it was marked downloading; other package states
  // are left as they are.
  if (item->package && item->package->status == THEmojiPackage::kDownloading)
    item->package->status = THEmojiPackage::kNotInstalled;
  if (currentDownloadItem_ == item) currentDownloadItem_.reset();
  // Posted after the slot is cleared and before the next item starts.
  post(kErrorNotification, item);
  downloadNextItem();
}

bool THEmojiDownloadManager::managerUrlBytesloaded(SLResourceManager&, const std::string& url, int64_t loaded,
                                                   int64_t total) {
  auto item = itemWithUrl(url);
  // Callbacks for a URL that no item waits on are ignored.
  if (!item) return true;
  item->status = THEmojiDownloadItem::kDownloading;
  item->bytesLoaded = emojiDownloadClamp(loaded);
  item->bytesTotal = emojiDownloadClamp(total);
  post(kProgressNotification, item);
  return true;
}

bool THEmojiDownloadManager::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) {
  if (auto item = itemWithUrl(url)) {
    // A waiting item with this URL leaves items_ before it fails. For the running item the erase
    // finds nothing, and fail clears currentDownloadItem_.
    std::erase(items_, item);
    fail(item);
  }
  return true;
}

bool THEmojiDownloadManager::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  if (!res) return true;
  auto item = itemWithUrl(res->url);
  if (!item) return true;
  // The resource is not changed once made: the queue reads its bytes without a copy.
  install(item, std::shared_ptr<const platform::Data>(res, &res->data), std::string());
  return true;
}

void THEmojiDownloadManager::install(const std::shared_ptr<THEmojiDownloadItem>& item,
                                     std::shared_ptr<const platform::Data> bytes, std::string cachedFile) {
  item->status = THEmojiDownloadItem::kInstalling;
  // Observers hear of the installing state even when the item fails right after.
  post(kStatusChangedNotification, item);
  if (!item->package) {
    fail(item);
    return;
  }
  // Checked on the main thread before any file is written, and again once unpacking is done.
  if (!isItemStoreOpen(*item)) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__,
                               "emoji package {}: its account's store is closed or its couple changed",
                               item->identifier);
    fail(item);
    return;
  }
  if (THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier(item->package->identifier)) {
    // Installed already: nothing to unpack.
    handleItemInstallCompleted(item, platform::ZipError::kNone);
    return;
  }
  THEmojiInstallation installation = THEmojisPackageParser::installationWithConfig(item->config, *item->package);
  const std::string caches = platform::Sandbox::cachesPath();
  InstallPlan plan;
  // The archive is saved as <Caches>/<uncompressTempPath>/<uncompressIdentifier>.zip and unpacked
  // into <Caches>/<destPath>.
  plan.archivePath =
      fmt::format("{}/{}/{}.zip", caches, installation.uncompressTempPath, installation.uncompressIdentifier);
  plan.folder = fmt::format("{}/{}", caches, installation.destPath);
  plan.sourceFilePaths = installation.sourceFilePaths;
  plan.cacheFilePaths = installation.cacheFilePaths;
  // The store is written on the main thread once the files are in place; the queue sees only
  // paths and bytes.
  installing_[item.get()] = std::move(installation);
  std::weak_ptr<THEmojiDownloadManager> weakSelf = shared_from_this();
  // The limits are copied, so a later change to zipLimits_ doesn't reach an install already
  // queued.
  const platform::ZipLimits limits = zipLimits_;
  // bytes is set for a fresh download and null when the archive came from the cache.
  queue_->addOperationWithBlock([weakSelf, item, plan = std::move(plan), bytes, cachedFile, limits] {
    const platform::ZipError error =
        bytes ? installArchive(*bytes, plan, limits) : installCachedArchive(cachedFile, plan, limits);
    platform::DispatchQueue::main()->async([weakSelf, item, error] {
      // If the manager is gone by then, the result is dropped.
      if (auto self = weakSelf.lock()) self->handleItemInstallCompleted(item, error);
    });
  });
}

platform::ZipError THEmojiDownloadManager::installArchive(const platform::Data& archive, const InstallPlan& plan,
                                                          const platform::ZipLimits& limits) {
  // An archive over the size limit is refused before anything is written.
  if (archive.size() > limits.maxTotalSize) return platform::ZipError::kTooLarge;
  // Replaced by a rename, so the file is whole or absent; a copy for unpacking needs no flush to disk.
  const std::string temp = plan.archivePath + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    // A failed write leaves no .part file behind.
    if (!out.good()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return platform::ZipError::kWriteFailed;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, plan.archivePath, ec);
  if (ec) return platform::ZipError::kWriteFailed;
  return unpack(plan, limits);
}

platform::ZipError THEmojiDownloadManager::installCachedArchive(const std::string& cachedFile, const InstallPlan& plan,
                                                                const platform::ZipLimits& limits) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status makes a link at the cache path count as not a regular file instead of being
  // followed.
  if (!fs::is_regular_file(fs::symlink_status(cachedFile, ec))) return platform::ZipError::kCannotOpen;
  // The cached archive and its copy lie in Caches alike: a second name for the same bytes.
  fs::remove(plan.archivePath, ec);
  fs::create_hard_link(cachedFile, plan.archivePath, ec);
  // When linking fails, for instance across file systems, the archive is copied instead; only a
  // failed copy fails the install.
  if (ec && !fs::copy_file(cachedFile, plan.archivePath, fs::copy_options::overwrite_existing, ec))
    return platform::ZipError::kWriteFailed;
  return unpack(plan, limits);
}

platform::ZipError THEmojiDownloadManager::unpack(const InstallPlan& plan, const platform::ZipLimits& limits) {
  platform::ZipError error = platform::ZipError::kNone;
  // Listing checks the archive against the limits first. A listing error is returned as it is, and
  // an archive with no entries counts as corrupt.
  auto entries = platform::ZipArchive::list(plan.archivePath, limits, &error);
  if (!entries) return error;
  if (entries->empty()) return platform::ZipError::kCorrupt;
  error = platform::ZipArchive::extract(plan.archivePath, plan.folder, limits);
  if (error != platform::ZipError::kNone) return error;
  namespace fs = std::filesystem;
  // The two path lists pair up by position; any extra entries in the longer list are ignored.
  const size_t n = std::min(plan.sourceFilePaths.size(), plan.cacheFilePaths.size());
  std::string lastFolder;
  for (size_t i = 0; i < n; ++i) {
    std::error_code ec;
    // Only a plain file the archive put there moves; a missing one is skipped.
    if (!fs::is_regular_file(fs::symlink_status(plan.sourceFilePaths[i], ec))) continue;
    const std::string folder = fs::path(plan.cacheFilePaths[i]).parent_path().string();
    // create_directories runs only when the folder differs from the previous picture's, so a run
    // of pictures in one folder costs one call.
    if (folder != lastFolder) {
      fs::create_directories(folder, ec);
      lastFolder = folder;
    }
    // A failed move leaves that picture out without failing the install.
    fs::rename(plan.sourceFilePaths[i], plan.cacheFilePaths[i], ec);
  }
  return platform::ZipError::kNone;
}

void THEmojiDownloadManager::handleItemInstallCompleted(const std::shared_ptr<THEmojiDownloadItem>& item,
                                                        platform::ZipError error) {
  std::optional<THEmojiInstallation> installation;
  // The plan is taken out first, so it leaves installing_ whether or not the item is still
  // current.
  if (auto it = installing_.find(item.get()); it != installing_.end()) {
    installation = std::move(it->second);
    installing_.erase(it);
  }
  if (currentDownloadItem_ != item) {
    // Cancelled while its archive was unpacked (a logout among others): nothing is stored.
    KynLogger::instance()->log(1, __FILE__, __func__, __LINE__, "emoji package {} withdrawn before its install ended",
                               item->identifier);
    return;
  }
  if (error != platform::ZipError::kNone) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "emoji package {} not installed: {}", item->identifier,
                               platform::zipErrorText(error));
    fail(item);
    return;
  }
  // With no plan, install() found the package already stored, so there is nothing to insert.
  if (installation) {
    auto db = THEmojiDataBase::sharedDataBase();
    if (!isItemStoreOpen(*item)) {
      KynLogger::instance()->log(0, __FILE__, __func__, __LINE__,
                                 "emoji package {} not installed: its account's store is closed or its couple changed",
                                 item->identifier);
      fail(item);
      return;
    }
    // The files are in place: the package enters the store and is saved at once, so it survives
    // the app's end however soon that comes.
    if (!db->emojiCollectionWithIdentifier(installation->identifier)) {
      // The package may have been stored in the meantime, so it is inserted only while still
      // absent; a failed insert fails the item without a save.
      if (!THEmojisPackageParser::insertEmojiCollection(*installation)) {
        fail(item);
        return;
      }
      db->save();
    }
  }
  // Both notifications carry the item marked installed; it then leaves the manager, and later
  // status lookups give 0.
  item->status = THEmojiDownloadItem::kInstalled;
  post(kStatusChangedNotification, item);
  post(kCompleteNotification, item);
  // The slot is cleared only if it still holds this item.
  if (currentDownloadItem_ == item) currentDownloadItem_.reset();
  downloadNextItem();
}

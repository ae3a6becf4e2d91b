/*
 * Queues offline-app package downloads, one item per app id. Each item asks
 * THPlayTogetherInfoService for the zip URL, downloads it through SLResourceManager, and then
 * unpacks it on a one-at-a-time queue into a fresh folder that replaces the app's folder. items_
 * and unpacksPending_ are touched on the calling thread. The unpack block uses only captured
 * copies and reports back through the main queue. Progress, completion and error are posted as
 * notifications carrying the app id.
 */
#include "app/together/THOfflineAppDownloadCenter.h"

#include <filesystem>
#include <fstream>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/together/THPlayTogetherInfoService.h"
#include "app/together/THPlayTogetherSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;
namespace fs = std::filesystem;

platform::Immortal<std::shared_ptr<THOfflineAppDownloadCenter>> gOfflineAppDownloadCenter;

std::string offlineCacheRoot() {
  return platform::Sandbox::documentsPath() + "/" + THOfflineAppDownloadCenter::kCacheDirName;
}

void offlinePost(const char* name, Value object) {
  platform::NotificationCenter::defaultCenter().postNotificationName(name, std::move(object));
}

}  // namespace

std::shared_ptr<THOfflineAppDownloadCenter> THOfflineAppDownloadCenter::sharedCenter() {
  // The center is made lazily on first use and then shared.
  if (!*gOfflineAppDownloadCenter) *gOfflineAppDownloadCenter = std::make_shared<THOfflineAppDownloadCenter>();
  return *gOfflineAppDownloadCenter;
}

void THOfflineAppDownloadCenter::resetForTesting() {
  // Waits for queued unpacks first, so no unpack of the old center is still writing when it is
  // dropped.
  if (auto& c = *gOfflineAppDownloadCenter) c->queue_->waitUntilAllOperationsAreFinished();
  gOfflineAppDownloadCenter->reset();
}

THOfflineAppDownloadCenter::THOfflineAppDownloadCenter()
    : queue_(platform::OperationQueue::create("THOfflineAppUnpackQueue")) {
  // With one unpack at a time, two installs never share the ".unpacking" and ".replaced" folders
  // at once.
  queue_->setMaxConcurrentOperationCount(1);
}

THOfflineAppDownloadCenter::~THOfflineAppDownloadCenter() = default;

std::string THOfflineAppDownloadCenter::getAppDirPathWithAppID(const std::string& appID) {
  // Returns an empty string for ids that are not a safe path component or that start with '.'.
  // This keeps ids away from hidden names such as the install's working folders. Callers treat an
  // empty result as a refusal.
  if (!platform::URL::isSafePathComponent(appID) || appID[0] == '.') return {};
  return offlineCacheRoot() + "/" + appID;
}

std::optional<std::string> THOfflineAppDownloadCenter::startFilePath(const std::string& appID,
                                                                     const std::string& launchUrl) {
  const std::string dir = getAppDirPathWithAppID(appID);
  if (dir.empty()) return std::nullopt;
  std::string_view relative = launchUrl;
  // A single leading slash is dropped: "/index.html" maps to the app folder plus "/index.html". An
  // empty URL, or "/" alone, gives nullopt.
  if (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  if (relative.empty() || !platform::ZipArchive::isSafeEntryName(std::string(relative))) return std::nullopt;
  return dir + "/" + std::string(relative);
}

std::optional<Value> THOfflineAppDownloadCenter::getLocalTsDicValueBaseAppID(const std::string& appID) {
  const std::string dir = getAppDirPathWithAppID(appID);
  if (dir.empty()) return std::nullopt;
  const std::string path = dir + "/" + kVersionFileName;
  std::error_code ec;
  // symlink_status is used so a symbolic link counts as not a regular file. The file must also be
  // no larger than kMaxVersionFileBytes and parse to a dictionary.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxVersionFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto json = platform::Json::parse(std::string_view(text));
  if (!json || !json->isDictionary()) return std::nullopt;
  return json;
}

std::optional<std::string> THOfflineAppDownloadCenter::getAppResourseTsWithAppID(const std::string& appID) {
  auto dict = getLocalTsDicValueBaseAppID(appID);
  if (!dict) return std::nullopt;
  // A string version is returned as it is, and a numeric one as its description text. Any other
  // type gives nullopt.
  const Value& version = (*dict)["cur_ver_no"];
  if (version.isString()) return version.string();
  if (version.isNumber()) return version.description();
  return std::nullopt;
}

std::shared_ptr<THAppDownloadItem> THOfflineAppDownloadCenter::getItemWithAppID(const std::string& appID) const {
  for (const auto& item : items_)
    if (item->appID == appID) return item;
  return nullptr;
}

std::shared_ptr<THAppDownloadItem> THOfflineAppDownloadCenter::getItemWithUrl(const std::string& url) const {
  // A URL matches the item's main or backup zip path.
  for (const auto& item : items_)
    if (item->zipPath == url || item->bakZipPath == url) return item;
  return nullptr;
}

std::shared_ptr<THAppDownloadItem> THOfflineAppDownloadCenter::getNextDownloadItem() const {
  // Returns the first item not marked isInUploading, in the order the items were added.
  for (const auto& item : items_)
    if (!item->isInUploading) return item;
  return nullptr;
}

void THOfflineAppDownloadCenter::deleteItemWithItem(const std::shared_ptr<THAppDownloadItem>& item) {
  std::erase(items_, item);
}

void THOfflineAppDownloadCenter::downloadAppWithAppID(const std::string& appID) {
  // A second request for an app already in the list is dropped without a notification. An unusable
  // id, or a list at kMaxDownloads, posts the error notification.
  if (isAlreadyInDownloadList(appID)) return;
  if (getAppDirPathWithAppID(appID).empty() || items_.size() >= kMaxDownloads) {
    notifyDownloadResultWithResult(false, appID);
    return;
  }
  auto item = std::make_shared<THAppDownloadItem>();
  item->appID = appID;
  // An installed package supplies its current version as tsStr for the service request, and its
  // config file name.
  if (auto installed = getLocalTsDicValueBaseAppID(appID)) {
    item->tsStr = getAppResourseTsWithAppID(appID);
    if ((*installed)["cur_sc_list_filename"].isString())
      item->configFileName = (*installed)["cur_sc_list_filename"].string();
  }
  items_.push_back(item);
  downloadNextTarget();
}

void THOfflineAppDownloadCenter::downloadNextTarget() {
  // Does nothing on an empty list. Otherwise startDownload picks the next item that is not
  // downloading.
  if (!items_.empty()) startDownload();
}

void THOfflineAppDownloadCenter::startDownload() {
  auto item = getNextDownloadItem();
  if (!item) return;
  setItemInDownloadStatus(item);
  // The service reply holds the center weakly, so a center that was reset ignores a late reply.
  std::weak_ptr<THOfflineAppDownloadCenter> weakSelf = shared_from_this();
  auto service = std::make_shared<THPlayTogetherInfoService>();
  service->getPlayTogetherResourceUrlWithAppID(
      item->appID, item->tsStr, [weakSelf, item](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto self = weakSelf.lock();
        if (!self) return;
        std::optional<std::string> url;
        if (response->success()) {
          if (auto urls = std::static_pointer_cast<Value>(response->userInfo())) {
            const Value& zip = (*urls)[THPlayTogetherInfoService::kZipUrlKey];
            if (zip.isString()) url = zip.string();
          }
        }
        // Packages become trusted pages in the web view: only from the package hosts, over https
        // (or from this machine), and so is every address a redirect leads to.
        if (!url || !THPlayTogetherSettings::isPackageURL(*url)) {
          if (url) KYN_LOG(0, "offline app {}: package not from a package host", item->appID);
          self->fail(item);
          return;
        }
        item->zipPath = url;
        // The same host check is given to the manager for the download's URL.
        SLResourceManager::sharedManager()->requestResourceWithUrl(
            *url, self, [](const std::string& target) { return THPlayTogetherSettings::isPackageURL(target); });
      });
}

// A failed item is reported, removed, and the queue moves on, so one bad package does not stall
// the others.
void THOfflineAppDownloadCenter::fail(const std::shared_ptr<THAppDownloadItem>& item) {
  notifyDownloadResultWithResult(false, item->appID);
  deleteItemWithItem(item);
  downloadNextTarget();
}

void THOfflineAppDownloadCenter::notifyDownloadResultWithResult(bool result, const std::string& appID) {
  offlinePost(result ? kCompleteNotification : kErrorNotification, Value(appID));
}

bool THOfflineAppDownloadCenter::managerUrlBytesloaded(SLResourceManager&, const std::string& url, int64_t loaded,
                                                       int64_t total) {
  auto item = getItemWithUrl(url);
  if (!item) return true;
  // When total is below 1, the posted progress is 0 and the item's stored progress is left as it
  // was. Loaded is clamped to total: 25 of 100 gives 0.25, and 150 of 100 gives 1.0.
  float progress = 0;
  if (total >= 1) {
    progress =
        static_cast<float>(static_cast<double>(std::clamp<int64_t>(loaded, 0, total)) / static_cast<double>(total));
    item->progress = progress;
  }
  Value info = Value::emptyDictionary();
  info.set(kProcessKey, static_cast<double>(progress));
  info.set(kAppIDKey, item->appID);
  offlinePost(kProgressNotification, info);
  return true;
}

bool THOfflineAppDownloadCenter::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  if (!res) return true;
  auto item = getItemWithUrl(res->url);
  if (item) {
    // The resource is not changed once made: the queue reads its bytes without a copy.
    updateLocalOfflineResourseWithAppID(item->appID, std::shared_ptr<const platform::Data>(res, &res->data), res->url);
    deleteItemWithItem(item);
  } else {
    // A package of no download in the list: nothing is unpacked, and the download still ends
    // with its notification (there is no app id to give).
    offlinePost(kErrorNotification, Value());
  }
  // Each finished download, matched or not, lets the next waiting item start.
  downloadNextTarget();
  return true;
}

bool THOfflineAppDownloadCenter::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) {
  // An error for a URL no item holds is ignored.
  if (auto item = getItemWithUrl(url)) fail(item);
  return true;
}

void THOfflineAppDownloadCenter::updateLocalOfflineResourseWithAppID(const std::string& appID,
                                                                     std::shared_ptr<const platform::Data> zipData,
                                                                     const std::string& downloadUrl) {
  const std::string appDir = getAppDirPathWithAppID(appID);
  if (appDir.empty() || !zipData) {
    notifyDownloadResultWithResult(false, appID);
    return;
  }
  // The unpacking tip is shown only when the app has a key window; the unpack runs either way.
  if (auto app = platform::Application::sharedApplication()) {
    if (auto window = app->keyWindow()) {
      auto tip = SLTipView::create(std::string(kUnpackingTip), true, window, true);
      tip->setDuration(kUnpackingTipSeconds);
      tip->setNeedsMask(true);
      tip->show();
    }
  }
  ++unpacksPending_;
  const std::string packagePath = platform::Sandbox::cachesPath() + "/" + appID;
  // The limits are copied, so the queued block never reads the center's fields off the main
  // thread.
  const platform::ZipLimits limits = zipLimits_;
  std::weak_ptr<THOfflineAppDownloadCenter> weakSelf = shared_from_this();
  queue_->addOperationWithBlock([weakSelf, appID, zipData, packagePath, appDir, limits, downloadUrl] {
    // Runs on queue_ off the main thread and uses only the captured values. The result comes back
    // to the main queue, which drops it when the center is gone.
    const platform::ZipError error = installPackage(*zipData, packagePath, appDir, limits);
    platform::DispatchQueue::main()->async([weakSelf, appID, error, downloadUrl] {
      auto self = weakSelf.lock();
      if (!self) return;
      --self->unpacksPending_;
      // The next request of the same URL downloads again.
      SLResourceManager::sharedManager()->removeCachedResourceByUrl(downloadUrl);
      if (error != platform::ZipError::kNone)
        KYN_LOG(0, "offline app {} not installed: {}", appID, platform::zipErrorText(error));
      self->notifyDownloadResultWithResult(error == platform::ZipError::kNone, appID);
    });
  });
}

platform::ZipError THOfflineAppDownloadCenter::installPackage(const platform::Data& zipData,
                                                              const std::string& packagePath, const std::string& appDir,
                                                              const platform::ZipLimits& limits) {
  // An archive larger than maxTotalSize is refused before anything is written.
  if (zipData.size() > limits.maxTotalSize) return platform::ZipError::kTooLarge;
  std::error_code ec;
  const fs::path dir(appDir);
  // Errors from creating the parent folders are ignored here. A missing folder shows up as a
  // failed write or rename below.
  fs::create_directories(dir.parent_path(), ec);
  fs::create_directories(fs::path(packagePath).parent_path(), ec);
  // The package, whole or absent.
  const std::string temp = packagePath + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // The package is written under a ".part" name and renamed only after a good write, so
    // packagePath never holds a partial file.
    out.write(reinterpret_cast<const char*>(zipData.data()), static_cast<std::streamsize>(zipData.size()));
    if (!out.good()) {
      fs::remove(temp, ec);
      return platform::ZipError::kWriteFailed;
    }
  }
  fs::rename(temp, packagePath, ec);
  if (ec) return platform::ZipError::kWriteFailed;

  platform::ZipError error = platform::ZipError::kNone;
  auto entries = platform::ZipArchive::list(packagePath, limits, &error);
  // A failed listing returns the listing's own error, and an archive with no entries counts as
  // corrupt.
  if (!entries) return error;
  if (entries->empty()) return platform::ZipError::kCorrupt;
  // A fresh folder beside the app's, put in its place only once complete.
  const fs::path fresh = dir.parent_path() / ("." + dir.filename().string() + ".unpacking");
  const fs::path old = dir.parent_path() / ("." + dir.filename().string() + ".replaced");
  fs::remove_all(fresh, ec);
  error = platform::ZipArchive::extract(packagePath, fresh.string(), limits);
  if (error != platform::ZipError::kNone) {
    fs::remove_all(fresh, ec);
    return error;
  }
  fs::remove_all(old, ec);
  // symlink_status makes a link at the app path count as existing, so it is moved aside like a
  // folder.
  const bool hadOld = fs::exists(fs::symlink_status(dir, ec));
  if (hadOld) {
    fs::rename(dir, old, ec);
    if (ec) {
      fs::remove_all(fresh, ec);
      return platform::ZipError::kWriteFailed;
    }
  }
  fs::rename(fresh, dir, ec);
  if (ec) {
    std::error_code back;
    // When the fresh folder cannot take its place, the old folder is renamed back and the fresh
    // one removed.
    if (hadOld) fs::rename(old, dir, back);
    fs::remove_all(fresh, back);
    return platform::ZipError::kWriteFailed;
  }
  // The old folder is deleted only after the new one is in place. An error here still reports
  // success.
  fs::remove_all(old, ec);
  return platform::ZipError::kNone;
}

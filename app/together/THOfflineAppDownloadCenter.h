#pragma once
// THOfflineAppDownloadCenter: fetches the zip packages of offline web apps. A request for an app
// asks the server for its package URL ("twyn_game_update" with the installed version), downloads
// the package through the resource manager with progress, and unpacks it, one package at a time on
// a serial queue, into Documents "TWYN_GAME_CACHE_DIR"/<app id>. The installed version is
// "cur_ver_no" of the package's "sc_list_file_info.json".
//
// Packages are outside code-to-be: they are fetched only over http or https from the package
// hosts (THPlayTogetherSettings), unpacked through platform::ZipArchive (an archive with any unsafe
// entry or past its limits is refused whole) into a fresh folder, which replaces the app's folder
// only once it is complete. Success is announced once, after a complete unpack; a package that
// cannot be unpacked is announced as failed and the installed version stays.
//
// Notifications (the names the emoji store posts too): progress with a dictionary
// {kAppIDKey: id, kProcessKey: 0..1}; completion and failure with the app id as text.
// Main thread, except the file work of an unpack.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/together/THAppDownloadItem.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/ZipArchive.h"

namespace platform {
class OperationQueue;
}

class THOfflineAppDownloadCenter : public SLResourceManagerDelegate,
                                   public std::enable_shared_from_this<THOfflineAppDownloadCenter> {
 public:
  static constexpr const char* kCacheDirName = "TWYN_GAME_CACHE_DIR";
  static constexpr const char* kVersionFileName = "sc_list_file_info.json";
  static constexpr const char* kProgressNotification = "__THEmojiDownloadItemStatusChangedNotification";
  static constexpr const char* kCompleteNotification = "__THEmojiDownloadCompleteNotification";
  static constexpr const char* kErrorNotification = "__THEmojiDownloadErrorNotification";
  static constexpr const char* kAppIDKey = "__DownloadAppIDKey__";
  static constexpr const char* kProcessKey = "__DownloadAppProcessKey__";
  static constexpr const char* kUnpackingTip = "正在解压";
  static constexpr double kUnpackingTipSeconds = 3.0;
  // The largest version file read, and the most downloads at once.
  static constexpr size_t kMaxVersionFileBytes = 64 * 1024;
  static constexpr size_t kMaxDownloads = 16;

  static std::shared_ptr<THOfflineAppDownloadCenter> sharedCenter();
  // Waits for a running unpack, then forgets the centre.
  static void resetForTesting();

  THOfflineAppDownloadCenter();
  ~THOfflineAppDownloadCenter() override;

  // Documents/TWYN_GAME_CACHE_DIR/<id>; "" for an id that is not a plain folder name.
  static std::string getAppDirPathWithAppID(const std::string& appID);
  // The start file of an app: its folder, one separator, the launch path (a leading "/" dropped);
  // absent when the id or the path would leave the app's folder.
  static std::optional<std::string> startFilePath(const std::string& appID, const std::string& launchUrl);
  // The parsed version file (absent when missing, too large, not UTF-8 or not a JSON object).
  static std::optional<platform::Value> getLocalTsDicValueBaseAppID(const std::string& appID);
  // "cur_ver_no" of the version file as text.
  static std::optional<std::string> getAppResourseTsWithAppID(const std::string& appID);

  std::shared_ptr<THAppDownloadItem> getItemWithAppID(const std::string& appID) const;
  bool isAlreadyInDownloadList(const std::string& appID) const { return getItemWithAppID(appID) != nullptr; }
  std::shared_ptr<THAppDownloadItem> getItemWithUrl(const std::string& url) const;
  std::shared_ptr<THAppDownloadItem> getNextDownloadItem() const;
  void setItemInDownloadStatus(const std::shared_ptr<THAppDownloadItem>& item) { item->isInUploading = true; }
  void deleteItemWithItem(const std::shared_ptr<THAppDownloadItem>& item);
  const std::vector<std::shared_ptr<THAppDownloadItem>>& downloadList() const { return items_; }

  void downloadAppWithAppID(const std::string& appID);
  void downloadNextTarget();
  void startDownload();
  void notifyDownloadResultWithResult(bool result, const std::string& appID);
  // Queues the unpack of a downloaded package.
  void updateLocalOfflineResourseWithAppID(const std::string& appID, std::shared_ptr<const platform::Data> zipData,
                                           const std::string& downloadUrl);
  // How many unpacks are queued or running.
  size_t unpacksPending() const { return unpacksPending_; }
  const std::shared_ptr<platform::OperationQueue>& unpackQueue() const { return queue_; }

  const platform::ZipLimits& zipLimits() const { return zipLimits_; }
  void setZipLimits(const platform::ZipLimits& limits) { zipLimits_ = limits; }

  // The file work of an unpack, on any thread: writes the package to `packagePath`, unpacks it into
  // a fresh folder beside `appDir` and puts that folder in its place. kNone when it is installed.
  static platform::ZipError installPackage(const platform::Data& zipData, const std::string& packagePath,
                                           const std::string& appDir, const platform::ZipLimits& limits);

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;
  bool managerUrlBytesloaded(SLResourceManager& manager, const std::string& url, int64_t loaded,
                             int64_t total) override;

 private:
  void fail(const std::shared_ptr<THAppDownloadItem>& item);

  std::vector<std::shared_ptr<THAppDownloadItem>> items_;
  std::shared_ptr<platform::OperationQueue> queue_;
  platform::ZipLimits zipLimits_;
  size_t unpacksPending_ = 0;
};

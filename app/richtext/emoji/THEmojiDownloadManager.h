#pragma once
// THEmojiDownloadManager: downloads the zip archive of an obtained emoji package through the
// resource cache, one package at a time (the most recently queued waiting one next), then installs
// it on an operation queue of its own: the archive is written under Caches "__emojiTmp/<uuid>.zip",
// unpacked by platform::ZipArchive into "__emojiTmp/<uuid>" and every emoji picture is moved to the
// resource-cache file of its URL. Progress, status changes, completion and errors are posted on the
// main thread with the item as the object.
//
// The package enters the store, and the store is saved, only once its archive has unpacked and its
// pictures are in place: a package "installed" is in the store file with its files, and a save by
// anything else meanwhile writes no half-installed package. An archive that cannot be opened or
// unpacked (corrupt, empty, unsafe, too large) or an archive URL that is not http or https ends the
// item as failed (status 5, the error notification) with nothing stored. Pictures missing after a
// good unpack are skipped.
//
// A download belongs to the store of the account that obtained it: a logout withdraws every
// download (as cancelAllDownload), an install whose store is no longer the open one fails without
// touching the open store, and an installation that finishes after its item was cancelled stores
// nothing.
//
// Main thread, except the file work of an installation.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/richtext/emoji/THEmojiCollectionData.h"
#include "app/richtext/emoji/THEmojiDownloadItem.h"
#include "app/richtext/emoji/THEmojisPackageParser.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/ZipArchive.h"

namespace platform {
class OperationQueue;
}

class THEmojiDownloadManager : public SLResourceManagerDelegate,
                               public std::enable_shared_from_this<THEmojiDownloadManager> {
 public:
  static constexpr const char* kStatusChangedNotification = "__THEmojiDownloadItemStatusChangedNotification";
  static constexpr const char* kProgressNotification = "__THEmojiDownloadProgressNotification";
  static constexpr const char* kCompleteNotification = "__THEmojiDownloadCompleteNotification";
  static constexpr const char* kErrorNotification = "__THEmojiDownloadErrorNotification";
  // The most packages that may wait at once.
  static constexpr size_t kMaxWaitingItems = 64;

  static std::shared_ptr<THEmojiDownloadManager> sharedManager();
  static void resetForTesting();

  THEmojiDownloadManager();
  ~THEmojiDownloadManager() override;

  void downloadEmojiPackageWithUrl(const std::string& url, const std::shared_ptr<THEmojiPackage>& package,
                                   const platform::Value& config);
  void cancelDownloadWithIdentifier(const std::string& identifier);
  void cancelAllDownload();
  // 0 for a package the manager does not hold.
  int32_t downloadStateWithIdentifier(const std::string& identifier) const;
  std::shared_ptr<THEmojiDownloadItem> downloadItemWithIdentifier(const std::string& identifier) const;
  std::shared_ptr<THEmojiDownloadItem> itemWithUrl(const std::string& url) const;
  bool isDownloading() const { return !items_.empty() || currentDownloadItem_ != nullptr; }
  void stopCurrentDownloadItem();
  void downloadNextItem();

  const std::vector<std::shared_ptr<THEmojiDownloadItem>>& items() const { return items_; }
  const std::shared_ptr<THEmojiDownloadItem>& currentDownloadItem() const { return currentDownloadItem_; }
  const std::shared_ptr<platform::OperationQueue>& emojiDownloadQueue() const { return queue_; }

  // The limits archives are unpacked under.
  const platform::ZipLimits& zipLimits() const { return zipLimits_; }
  void setZipLimits(const platform::ZipLimits& limits) { zipLimits_ = limits; }

  // The installation's file work, on any thread: writes the archive, unpacks it into the folder and
  // moves the pictures. Answers what went wrong (kNone when the archive unpacked).
  struct InstallPlan {
    std::string archivePath;  // absolute
    std::string folder;       // absolute
    std::vector<std::string> sourceFilePaths;
    std::vector<std::string> cacheFilePaths;
  };
  static platform::ZipError installArchive(const platform::Data& archive, const InstallPlan& plan,
                                           const platform::ZipLimits& limits);
  // The same from an archive file already in the resource cache.
  static platform::ZipError installCachedArchive(const std::string& cachedFile, const InstallPlan& plan,
                                                 const platform::ZipLimits& limits);

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;
  bool managerUrlBytesloaded(SLResourceManager& manager, const std::string& url, int64_t loaded,
                             int64_t total) override;

 private:
  void post(const char* name, const std::shared_ptr<THEmojiDownloadItem>& item);
  // Prepares the package and queues its installation from the bytes, or else from the cached file.
  void install(const std::shared_ptr<THEmojiDownloadItem>& item, std::shared_ptr<const platform::Data> bytes,
               std::string cachedFile);
  void fail(const std::shared_ptr<THEmojiDownloadItem>& item);
  static platform::ZipError unpack(const InstallPlan& plan, const platform::ZipLimits& limits);
  void handleItemInstallCompleted(const std::shared_ptr<THEmojiDownloadItem>& item, platform::ZipError error);
  // True while the account, couple and store the item was obtained for are the ones of now.
  static bool isItemStoreOpen(const THEmojiDownloadItem& item);
  void observeLogout();

  std::vector<std::shared_ptr<THEmojiDownloadItem>> items_;
  std::shared_ptr<THEmojiDownloadItem> currentDownloadItem_;
  // The packages prepared for the archives being unpacked, by item (main thread only).
  std::map<const THEmojiDownloadItem*, THEmojiInstallation> installing_;
  platform::NotificationCenter::ObserverToken logoutObserver_;
  std::shared_ptr<platform::OperationQueue> queue_;
  platform::ZipLimits zipLimits_;
};

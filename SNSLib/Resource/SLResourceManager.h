#pragma once
// SLResourceManager: the app's one download-and-disk cache. A caller asks for a URL and gets the
// bytes at once when they are on disk; otherwise it waits, with every other caller of that URL, in
// the order they asked, for a single HTTP GET (SNSHttpRequestManager). The same disk store keeps
// the request service's cached replies under their cache keys (SLResourceResponseCache).
//
// Files live under Caches/"__slresource": "http://" is dropped from the key, the rest is split at
// "/", every step is percent-encoded and becomes a folder, and the last one names the file with
// ".tmp" added. A key whose folders would be "", "." or "..", whose names would exceed the file
// system's name limit, or whose path would be longer than kMaxRelativePathBytes is stored under
// "%hashed" by the MD5 of the key instead, so nothing is ever read, written or removed outside the
// cache folder, and every key can be cached.
//
// Main thread, except the first steps of the asynchronous image path (a global queue). The file
// operations hold one re-entrant lock; the waiting lists are touched on the main thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "platform/foundation/Data.h"

class SLResource;
class SLResourceManagerDelegate;

class SLResourceManager : public SNSLoaderDelegate, public std::enable_shared_from_this<SLResourceManager> {
 public:
  static constexpr const char* kCacheFolder = "__slresource";
  static constexpr const char* kHashedFolder = "%hashed";
  static constexpr const char* kFileSuffix = "tmp";
  // The longest file or folder name the file system takes.
  static constexpr size_t kMaxNameBytes = 255;
  // The longest path kept below Caches before the key is hashed.
  static constexpr size_t kMaxRelativePathBytes = 1024;
  // Addresses whose reply was refused for its size, remembered (the oldest forgotten first).
  static constexpr size_t kMaxRefusedAddresses = 1024;

  using Delegate = std::shared_ptr<SLResourceManagerDelegate>;

  static std::shared_ptr<SLResourceManager> sharedManager();
  static void resetForTesting();

  // The path of the key's cache file relative to Caches; creates its missing folders.
  std::string pathForUrl(const std::string& url);
  // The same path without touching the disk (any thread).
  static std::string relativePathForUrl(const std::string& url);
  // The absolute path of the key's cache file.
  std::string absolutePathForUrl(const std::string& url);
  // Replaces the key's cache file with the bytes.
  void cacheData(const platform::Data& data, const std::string& url);
  void cacheResource(const SLResource& resource);
  std::optional<platform::Data> cachedDataWithUrl(const std::string& url);
  // None for no URL or a missing file.
  std::shared_ptr<SLResource> resourceWithUrl(const std::optional<std::string>& url);

  using RedirectCheck = SNSRequestProtocol::RedirectCheck;

  // Answers from disk at once, or queues the delegate for the URL's one download. With a redirect
  // check, that download follows a redirect only to an address the check takes (a refused
  // redirect fails it for every caller waiting); a caller whose check refuses a redirect the
  // running download already followed hears a failure at once. A caller with a check is never
  // answered from disk: the disk does not say where its bytes came from, and a download without a
  // check may have followed any redirect to them.
  void requestResourceWithUrl(const std::optional<std::string>& url, const Delegate& delegate,
                              RedirectCheck redirectCheck = {});
  // The image path of reusable views: the picture is made on a global queue by the delegate; the
  // delegate is queued for a download when there is none, and nothing happens once its view's
  // tag no longer equals `tag`.
  void asyncRequestResourceWithUrl(const std::string& url, int32_t tag, const Delegate& delegate);
  void cancelRequestByUrl(const std::string& url);
  void removeRequestDelegate(const Delegate& delegate, const std::string& url);
  void removeRequestWithDelegate(const Delegate& delegate);
  void removeCachedResourceByUrl(const std::optional<std::string>& url);
  void removeAllCachedResource();

  // Whether the address's reply was refused for its size: it is not downloaded again (until its
  // cached resource or the whole cache is removed); its callers hear managerResourceRefusedWithUrl
  // at once. Any thread.
  bool isRefused(const std::string& url) const;

  // The delegates waiting for a URL (empty when no download of it runs).
  std::vector<Delegate> waitingDelegates(const std::string& url) const;
  // Picture loads not answered yet: downloads running and asynchronous lookups not back on the
  // main thread (a driver waits for none before it draws the screen). Main thread.
  size_t loadsInFlight() const { return requests_.size() + lookupsInFlight_.load(); }

  // SNSLoaderDelegate (the HTTP request manager's reports)
  void loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) override;
  void loaderDidError(SNSLoader& loader) override;
  bool loaderBytesLoaded(SNSLoader& loader, int64_t loaded, int64_t total) override;
  bool loaderDidTimeout(SNSLoader& loader) override;

  SLResourceManager();

 private:
  // The checks of the callers of a running download, and the addresses it was redirected to.
  struct RedirectState {
    std::vector<RedirectCheck> checks;
    std::vector<std::string> followed;
  };

  void enqueue(const std::string& url, const Delegate& delegate, RedirectCheck redirectCheck = {});
  bool mayFollowRedirect(const std::string& url, const std::string& target);
  void forgetDownload(const std::string& url);
  static std::optional<std::string> urlOf(SNSLoader& loader);
  // Tells every waiter of the loader's address that it failed (refused: the reply was refused for
  // its size).
  void failAll(SNSLoader& loader, bool refused = false);

  std::recursive_mutex mutex_;
  std::map<std::string, std::vector<Delegate>> requests_;
  // Addresses refused for their size, and the order they were refused in (under refusedMutex_).
  mutable std::mutex refusedMutex_;
  std::set<std::string> refused_;
  std::deque<std::string> refusedOrder_;
  void noteRefused(const std::string& url);
  void forgetRefused(const std::string& url);
  std::map<std::string, RedirectState> redirects_;
  std::atomic<size_t> lookupsInFlight_{0};
};

/*
 * Caches downloaded resources as files under the caches folder and merges concurrent downloads of
 * one address. requests_ maps each address to the delegates waiting for it, and redirects_ holds
 * the redirect checks and the redirect targets taken for that download. The manager is itself the
 * loader delegate: it ends the download and tells every waiter. An address whose reply was refused
 * for its size is remembered, up to kMaxRefusedAddresses, and answered as refused without
 * downloading until its cache entry is removed. File paths are built from the URL's parts, or from
 * its MD5 when those parts cannot serve as names.
 */
#include "SNSLib/Resource/SLResourceManager.h"

#include <algorithm>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Sandbox.h"

namespace {

// Guards creation and reset of the one shared instance.
platform::Immortal<std::mutex> gSLResourceManagerMutex;
platform::Immortal<std::shared_ptr<SLResourceManager>> gSLResourceManagerInstance;

// An empty name, ".", "..", or a name longer than kMaxNameBytes in folder position makes
// relativePathForUrl fall back to the hashed path.
bool slResourceFolderNameIsUnsafe(const std::string& encoded) {
  return encoded.empty() || encoded == "." || encoded == ".." || encoded.size() > SLResourceManager::kMaxNameBytes;
}

}  // namespace

std::shared_ptr<SLResourceManager> SLResourceManager::sharedManager() {
  std::lock_guard lock(*gSLResourceManagerMutex);
  auto& instance = *gSLResourceManagerInstance;
  // Made on first use. After resetForTesting the next call makes a new instance, while holders of
  // the old pointer keep the old one.
  if (!instance) instance = std::make_shared<SLResourceManager>();
  return instance;
}

void SLResourceManager::resetForTesting() {
  std::lock_guard lock(*gSLResourceManagerMutex);
  gSLResourceManagerInstance->reset();
}

SLResourceManager::SLResourceManager() {
  // The top cache folder exists from construction; the deeper folders are made by pathForUrl.
  platform::FileManager::createDirectory(platform::Sandbox::cachesPath() + "/" + kCacheFolder);
}

std::string SLResourceManager::relativePathForUrl(const std::string& url) {
  std::string rest = url;
  static constexpr std::string_view kHttp = "http://";
  for (size_t at = rest.find(kHttp); at != std::string::npos; at = rest.find(kHttp, at)) rest.erase(at, kHttp.size());

  // Each slash-separated part is encoded on its own, so the slashes remain folder separators:
  // "a.com/img/x.png" gives the parts a.com, img and x.png, each encoded.
  std::vector<std::string> steps;
  size_t start = 0;
  while (true) {
    const size_t slash = rest.find('/', start);
    steps.push_back(SLStringUtil::encodeURIComponent(
        std::string_view(rest).substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }

  // The file name is the last part plus "." and kFileSuffix, so its length is checked with both
  // added.
  bool hashed = steps.back().size() + 1 + std::string_view(kFileSuffix).size() > kMaxNameBytes;
  size_t length = std::string_view(kCacheFolder).size() + 1;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i + 1 < steps.size() && slResourceFolderNameIsUnsafe(steps[i])) hashed = true;
    length += steps[i].size() + 1;
  }
  length += std::string_view(kFileSuffix).size();
  if (length > kMaxRelativePathBytes) hashed = true;
  // Any unusable part or an over-long path puts the file at kHashedFolder/<md5 of the whole URL>,
  // so the same URL always maps to one fixed name.
  if (hashed) steps = {kHashedFolder, platform::Digest::md5Hex(url)};

  std::string path = std::string(kCacheFolder) + "/";
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    path += steps[i];
    path += "/";
  }
  path += steps.back();
  path += ".";
  path += kFileSuffix;
  return path;
}

std::string SLResourceManager::pathForUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  const std::string path = relativePathForUrl(url);
  const std::string caches = platform::Sandbox::cachesPath() + "/";
  // Every folder on the way, from the top.
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // The prefix runs up to and including each slash, so the cache folder and each subfolder are
    // checked in turn. A path that exists but is not a directory is also passed to
    // createDirectory.
    const std::string folder = caches + path.substr(0, slash + 1);
    bool isDirectory = false;
    if (!platform::FileManager::fileExists(folder, &isDirectory) || !isDirectory)
      platform::FileManager::createDirectory(folder);
  }
  return path;
}

std::string SLResourceManager::absolutePathForUrl(const std::string& url) {
  // pathForUrl also makes the folders, so every caller that builds an absolute path can write to
  // it.
  return platform::Sandbox::cachesPath() + "/" + pathForUrl(url);
}

void SLResourceManager::cacheData(const platform::Data& data, const std::string& url) {
  std::lock_guard lock(mutex_);
  std::string error;
  // Replaced atomically, so a reader on the image queue sees the old bytes or the new ones.
  if (!platform::FileManager::writeAtomically(absolutePathForUrl(url), data, &error))
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "resource cache write failed: {}", error);
}

void SLResourceManager::cacheResource(const SLResource& resource) {
  std::lock_guard lock(mutex_);
  // The resource's url is the key, so the cached file is found again by that URL.
  cacheData(resource.data, resource.url);
}

std::optional<platform::Data> SLResourceManager::cachedDataWithUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  return platform::FileManager::contentsAtPath(absolutePathForUrl(url));
}

std::shared_ptr<SLResource> SLResourceManager::resourceWithUrl(const std::optional<std::string>& url) {
  if (!url) return nullptr;
  // Read under the lock too, so a file being replaced is never seen half written.
  std::lock_guard lock(mutex_);
  // Only reads the file; a miss here never starts a download.
  const std::string path = absolutePathForUrl(*url);
  auto data = platform::FileManager::contentsAtPath(path);
  if (!data) return nullptr;
  auto resource = std::make_shared<SLResource>();
  resource->url = *url;
  resource->data = std::move(*data);
  resource->cachePath = path;
  return resource;
}

void SLResourceManager::requestResourceWithUrl(const std::optional<std::string>& url, const Delegate& delegate,
                                               RedirectCheck redirectCheck) {
  if (!url || !delegate) return;
  // A caller with a redirect check never takes the cached file, because the file does not record
  // which redirects brought it and the check could not be applied.
  if (!redirectCheck) {
    if (auto resource = resourceWithUrl(url)) {
      delegate->managerDidResourceLoaded(*this, resource);
      return;
    }
  }
  enqueue(*url, delegate, std::move(redirectCheck));
}

void SLResourceManager::enqueue(const std::string& url, const Delegate& delegate, RedirectCheck redirectCheck) {
  // The same address would bring the same reply: nothing is downloaded again.
  if (isRefused(url)) {
    delegate->managerResourceRefusedWithUrl(*this, url);
    return;
  }
  auto it = requests_.find(url);
  if (it == requests_.end()) {
    it = requests_.emplace(url, std::vector<Delegate>{}).first;
    RedirectState& state = redirects_[url];
    // Any state left from an earlier download of this address is replaced.
    state = RedirectState{};
    if (redirectCheck) state.checks.push_back(std::move(redirectCheck));
    std::weak_ptr<SLResourceManager> weak = weak_from_this();
    // The redirect callback holds the manager weakly and asks mayFollowRedirect, so every check
    // registered by then must allow the target.
    SNSHttpRequestManager::sharedRequestManager()->requestURL(url, shared_from_this(),
                                                              [weak, url](const std::string& target) {
                                                                auto self = weak.lock();
                                                                return self && self->mayFollowRedirect(url, target);
                                                              });
  } else if (redirectCheck) {
    RedirectState& state = redirects_[url];
    // A joiner may arrive after redirects were already followed. If its check refuses any of them,
    // only this delegate fails, and the running download goes on for the others.
    for (const auto& target : state.followed) {
      if (!redirectCheck(target)) {
        KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "resource {} came by a redirect not taken", url);
        delegate->managerResourceIOErrorWithUrl(*this, url);
        return;
      }
    }
    // Kept for the redirects still to come.
    state.checks.push_back(std::move(redirectCheck));
  }
  // A delegate that asks twice is listed twice and is told twice.
  it->second.push_back(delegate);
}

bool SLResourceManager::mayFollowRedirect(const std::string& url, const std::string& target) {
  auto it = redirects_.find(url);
  if (it == redirects_.end()) return false;  // nobody waits for this download any more
  for (const auto& check : it->second.checks)
    if (!check(target)) return false;
  // Recorded so that a delegate joining later can test the redirects already taken.
  it->second.followed.push_back(target);
  return true;
}

void SLResourceManager::forgetDownload(const std::string& url) {
  // Both maps are cleared together; with no redirect state left, any later redirect of this
  // download is refused.
  requests_.erase(url);
  redirects_.erase(url);
}

void SLResourceManager::asyncRequestResourceWithUrl(const std::string& url, int32_t tag, const Delegate& delegate) {
  if (!delegate) return;
  auto self = shared_from_this();
  // Counts lookups between the background read and the main-queue answer; each path below lowers
  // it exactly once.
  ++lookupsInFlight_;
  platform::DispatchQueue::global()->async([self, url, tag, delegate] {
    // The tag is checked before the read and again on the main queue, so a view reused for another
    // tag in between gets nothing. An absent tag skips the check.
    auto current = delegate->tagFromView();
    if (current && *current != tag) {
      --self->lookupsInFlight_;
      return;
    }
    // The file is read and turned into an image on the background queue.
    auto image = delegate->managerImageFromResource(*self, self->resourceWithUrl(url));
    platform::DispatchQueue::main()->async([self, url, tag, delegate, image] {
      --self->lookupsInFlight_;
      auto now = delegate->tagFromView();
      if (now && *now != tag) return;
      if (image) {
        delegate->managerSetImage(*self, image);
      } else {
        // A miss, or bytes the delegate could not turn into an image, starts or joins the
        // download.
        self->enqueue(url, delegate);
      }
    });
  });
}

void SLResourceManager::cancelRequestByUrl(const std::string& url) {
  // Waiters are forgotten first, so no delegate hears about the cancelled download.
  forgetDownload(url);
  SNSHttpRequestManager::sharedRequestManager()->cancelRequestWithURL(url, shared_from_this());
}

void SLResourceManager::removeRequestDelegate(const Delegate& delegate, const std::string& url) {
  auto it = requests_.find(url);
  if (it == requests_.end()) return;
  // Only this delegate leaves. The download goes on even when the list becomes empty, and its file
  // is still cached.
  std::erase(it->second, delegate);
}

void SLResourceManager::removeRequestWithDelegate(const Delegate& delegate) {
  for (auto& [url, list] : requests_) std::erase(list, delegate);
}

bool SLResourceManager::isRefused(const std::string& url) const {
  std::lock_guard lock(refusedMutex_);
  return refused_.count(url) != 0;
}

void SLResourceManager::noteRefused(const std::string& url) {
  std::lock_guard lock(refusedMutex_);
  // A duplicate is not listed again, so refusedOrder_ holds each address once.
  if (!refused_.insert(url).second) return;
  refusedOrder_.push_back(url);
  // Past kMaxRefusedAddresses the oldest refused address is forgotten and may be downloaded again.
  if (refusedOrder_.size() > kMaxRefusedAddresses) {
    refused_.erase(refusedOrder_.front());
    refusedOrder_.pop_front();
  }
}

void SLResourceManager::forgetRefused(const std::string& url) {
  std::lock_guard lock(refusedMutex_);
  if (refused_.erase(url) == 0) return;
  std::erase(refusedOrder_, url);
}

void SLResourceManager::removeCachedResourceByUrl(const std::optional<std::string>& url) {
  if (!url) return;
  // Removing the cache entry also lifts a refusal, so the next request downloads again.
  forgetRefused(*url);
  std::lock_guard lock(mutex_);
  platform::FileManager::removeItem(absolutePathForUrl(*url));
}

void SLResourceManager::removeAllCachedResource() {
  {
    // The refused list is cleared under its own lock before the file lock is taken.
    std::lock_guard refusedLock(refusedMutex_);
    refused_.clear();
    refusedOrder_.clear();
  }
  std::lock_guard lock(mutex_);
  std::string error;
  const std::string folder = platform::Sandbox::cachesPath() + "/" + kCacheFolder;
  // The whole cache folder is removed; the next pathForUrl makes the folders again.
  if (platform::FileManager::fileExists(folder) && !platform::FileManager::removeItem(folder, &error))
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "error = {}", error);
}

std::vector<SLResourceManager::Delegate> SLResourceManager::waitingDelegates(const std::string& url) const {
  auto it = requests_.find(url);
  // Returns a copy, so the caller may iterate while the list changes.
  return it == requests_.end() ? std::vector<Delegate>{} : it->second;
}

std::optional<std::string> SLResourceManager::urlOf(SNSLoader& loader) {
  auto request = loader.requestProtocol();
  if (!request) return std::nullopt;
  return request->url();
}

void SLResourceManager::loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) {
  auto url = urlOf(loader);
  if (!url) return;
  // The HTTP loader completes any reply with a whole body; only a successful one is the
  // resource (an error page must not be cached as the picture).
  if (loader.code() < 200 || loader.code() > 299) {
    // Reported as an I/O error, not a refusal, so the address may be tried again.
    failAll(loader);
    return;
  }
  auto resource = std::make_shared<SLResource>();
  resource->url = *url;
  resource->data = data;
  resource->cachePath = absolutePathForUrl(*url);
  // Cached before the waiters are looked up, so a download whose waiters all left still fills the
  // cache.
  cacheData(data, *url);
  auto it = requests_.find(*url);
  if (it == requests_.end()) return;
  // The list leaves before anyone is told, so a delegate that asks again starts afresh.
  std::vector<Delegate> waiting = std::move(it->second);
  forgetDownload(*url);
  for (const auto& delegate : waiting) delegate->managerDidResourceLoaded(*this, resource);
}

bool SLResourceManager::loaderBytesLoaded(SNSLoader& loader, int64_t loaded, int64_t total) {
  auto url = urlOf(loader);
  if (!url) return true;
  auto it = requests_.find(*url);
  if (it == requests_.end()) return true;
  // Copied so that a delegate removing itself during the callback does not change the list being
  // walked.
  std::vector<Delegate> waiting = it->second;
  for (const auto& delegate : waiting) delegate->managerUrlBytesloaded(*this, *url, loaded, total);
  // Always true: progress never stops the download.
  return true;
}

void SLResourceManager::failAll(SNSLoader& loader, bool refused) {
  auto url = urlOf(loader);
  if (!url) return;
  // Noted even when nobody waits any more (the views that asked were reused meanwhile).
  if (refused) noteRefused(*url);
  auto it = requests_.find(*url);
  if (it == requests_.end()) return;
  // The list is moved out and the download forgotten before anyone is told. A delegate that asks
  // again then starts a new download, or for a refused address is answered refused at once.
  std::vector<Delegate> waiting = std::move(it->second);
  forgetDownload(*url);
  for (const auto& delegate : waiting) {
    if (refused) {
      delegate->managerResourceRefusedWithUrl(*this, *url);
    } else {
      delegate->managerResourceIOErrorWithUrl(*this, *url);
    }
  }
}

void SLResourceManager::loaderDidError(SNSLoader& loader) {
  // A body over the loader's cap or the connection's own cap counts as refused; every other error
  // is an I/O error.
  failAll(loader, loader.bodyRefused());
}

bool SLResourceManager::loaderDidTimeout(SNSLoader& loader) {
  // A time-out is an I/O error rather than a refusal, so the address is not remembered as refused.
  failAll(loader);
  return true;
}

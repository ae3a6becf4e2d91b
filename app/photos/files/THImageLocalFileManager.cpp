/*
 * Keeps picture files directly inside the sandbox's Documents folder. Every public call first runs
 * the caller's path through documentsFileOf, which normalises it and refuses anything not directly
 * inside Documents, before any disk access. Writes encode to JPEG and go through an atomic write;
 * reads check existence and size before loading bytes. Announced writes share three lists under
 * writesMutex_: a per-path count of pending writes, the set of those deleted meanwhile, and
 * waiters whose callbacks go to the main queue once none of their paths is pending.
 */
#include "app/photos/files/THImageLocalFileManager.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"

// A function-local static, so it is built once, on first use, even when first called from several
// threads.
THImageLocalFileManager& THImageLocalFileManager::shareImageFileManager() {
  static THImageLocalFileManager instance;
  return instance;
}

std::optional<std::string> THImageLocalFileManager::filePathForPath(const std::string& name) const {
  // A name of 255 bytes passes and one of 256 fails; with no separator and no dot names, the
  // joined path stays one level inside Documents.
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return (std::filesystem::path(platform::Sandbox::documentsPath()) / name).string();
}

std::optional<std::string> THImageLocalFileManager::documentsFileOf(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // lexically_normal folds dot parts before the check, so "Documents/a/../b.jpg" becomes
  // "Documents/b.jpg" and is accepted, while a ".." that climbs out of Documents leaves a
  // different parent and is refused.
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  std::filesystem::path docs = std::filesystem::path(platform::Sandbox::documentsPath()).lexically_normal();
  // A Documents path ending in a separator normalises with an empty file name; taking its parent
  // drops the separator so it compares equal to p.parent_path().
  if (!docs.has_filename()) docs = docs.parent_path();
  if (!p.is_absolute() || p.parent_path() != docs) return std::nullopt;
  const std::string name = p.filename().string();
  // The Documents folder itself, written with a trailing separator, has Documents as its parent
  // and an empty file name, and is refused here.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return p.string();
}

bool THImageLocalFileManager::imageSaveToPath(const std::shared_ptr<const platform::Image>& image,
                                              const std::string& path) const {
  // The path is checked before encoding, so a refused path costs no JPEG encode.
  const auto target = documentsFileOf(path);
  if (!image || !target) return false;
  const auto jpeg = image->jpegData(kJpegQuality);
  if (!jpeg) return false;
  std::string error;
  if (!platform::FileManager::writeAtomically(*target, *jpeg, &error)) {
    TWYN_LOG_WARN("picture file not written: {}", error);
    return false;
  }
  return true;
}

bool THImageLocalFileManager::pathExit(const std::string& path) const {
  const auto target = documentsFileOf(path);
  bool isDirectory = false;
  // False for refused paths and for directories as well as for missing files.
  return target && platform::FileManager::fileExists(*target, &isDirectory) && !isDirectory;
}

std::optional<platform::Data> THImageLocalFileManager::imageDataByPath(const std::string& path) const {
  if (!pathExit(path)) return std::nullopt;
  const auto target = documentsFileOf(path);
  // pathExit returned true only when documentsFileOf gave a value for this same path, so the
  // dereference has one.
  const auto attributes = platform::FileManager::attributesOfItem(*target);
  // Files whose attributes cannot be read, or that exceed kMaxFileBytes (64 MiB), are not loaded.
  if (!attributes || attributes->size > kMaxFileBytes) return std::nullopt;
  return platform::FileManager::contentsAtPath(*target);
}

std::shared_ptr<platform::Image> THImageLocalFileManager::imageByPath(const std::string& path) const {
  const auto data = imageDataByPath(path);
  if (!data) return nullptr;
  return platform::Image::imageWithData(*data);
}

void THImageLocalFileManager::announceWrite(const std::string& path) const {
  const auto target = documentsFileOf(path);
  if (!target) return;
  std::lock_guard lock(writesMutex_);
  // Announces count: two announces need two writeAnnouncedImage calls before the path is free.
  // Clearing the drop mark keeps a delete made before this announce from cancelling the new write.
  ++announced_[*target];
  dropped_.erase(*target);
}

void THImageLocalFileManager::endAnnouncedWrite(const std::string& target,
                                                std::vector<std::function<void()>>& ready) const {
  // The caller holds writesMutex_. Only when the count reaches zero are the path and its drop mark
  // forgotten and the waiters rechecked.
  auto it = announced_.find(target);
  if (it == announced_.end()) return;
  if (--it->second > 0) return;
  announced_.erase(it);
  dropped_.erase(target);
  // A waiter is freed only when none of its targets is still announced: one waiting on a and b
  // stays while b is pending. Its callback is moved into ready so the caller posts it after
  // unlocking.
  std::erase_if(waiters_, [&](Waiter& w) {
    const bool free = std::ranges::none_of(w.targets, [&](const std::string& t) { return announced_.contains(t); });
    if (free) ready.push_back(std::move(w.done));
    return free;
  });
}

bool THImageLocalFileManager::writeAnnouncedImage(const std::shared_ptr<const platform::Image>& image,
                                                  const std::string& path) const {
  const auto target = documentsFileOf(path);
  if (!target) return false;
  bool dropped;
  {
    std::lock_guard lock(writesMutex_);
    // This first check only spares the encode; the decision comes from the second check below.
    dropped = dropped_.contains(*target);
  }
  // The encode and the write run without the lock: a delete meanwhile is only noted, and the file
  // it asked to go is removed here.
  bool written = !dropped && imageSaveToPath(image, *target);
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(writesMutex_);
    dropped = dropped_.contains(*target);
    // Ending the announce under the same lock as the second check means any later delete finds no
    // announce and removes the file itself, so no delete falls between.
    endAnnouncedWrite(*target, ready);
  }
  if (dropped) {
    // The removal and the callbacks below run outside the lock.
    if (pathExit(*target)) platform::FileManager::removeItem(*target);
    written = false;
  }
  for (auto& done : ready) platform::DispatchQueue::main()->async(std::move(done));
  return written;
}

bool THImageLocalFileManager::isBeingWritten(const std::vector<std::string>& paths) const {
  std::lock_guard lock(writesMutex_);
  // An empty list, or paths outside Documents, give false.
  return std::ranges::any_of(paths, [&](const std::string& path) {
    const auto target = documentsFileOf(path);
    return target && announced_.contains(*target);
  });
}

void THImageLocalFileManager::whenWritten(const std::vector<std::string>& paths, std::function<void()> done) const {
  std::vector<std::string> targets;
  for (const auto& path : paths) {
    // Paths outside Documents are dropped; when none is left, or none is announced, done is posted
    // at once.
    if (auto target = documentsFileOf(path)) targets.push_back(*target);
  }
  {
    std::lock_guard lock(writesMutex_);
    // The check and the registration share one lock, so an ending write cannot slip between them
    // and leave the waiter unfreed.
    if (std::ranges::any_of(targets, [&](const std::string& t) { return announced_.contains(t); })) {
      waiters_.push_back(Waiter{std::move(targets), std::move(done)});
      return;
    }
  }
  platform::DispatchQueue::main()->async(std::move(done));
}

void THImageLocalFileManager::deleteImageByPath(const std::string& path) const {
  const auto target = documentsFileOf(path);
  if (!target) return;
  {
    std::lock_guard lock(writesMutex_);
    // A write still to come or under way: its writer leaves nothing behind.
    if (announced_.contains(*target)) {
      dropped_.insert(*target);
      return;
    }
  }
  // pathExit also skips directories, so only a regular file is removed.
  if (!pathExit(path)) return;
  platform::FileManager::removeItem(*target);
}

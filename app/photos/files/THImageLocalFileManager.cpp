#include "app/photos/files/THImageLocalFileManager.h"

#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"

THImageLocalFileManager& THImageLocalFileManager::shareImageFileManager() {
  static THImageLocalFileManager instance;
  return instance;
}

std::optional<std::string> THImageLocalFileManager::filePathForPath(const std::string& name) const {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return (std::filesystem::path(platform::Sandbox::documentsPath()) / name).string();
}

std::optional<std::string> THImageLocalFileManager::documentsFileOf(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  std::filesystem::path docs = std::filesystem::path(platform::Sandbox::documentsPath()).lexically_normal();
  if (!docs.has_filename()) docs = docs.parent_path();
  if (!p.is_absolute() || p.parent_path() != docs) return std::nullopt;
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return p.string();
}

bool THImageLocalFileManager::imageSaveToPath(const std::shared_ptr<const platform::Image>& image,
                                              const std::string& path) const {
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
  return target && platform::FileManager::fileExists(*target, &isDirectory) && !isDirectory;
}

std::optional<platform::Data> THImageLocalFileManager::imageDataByPath(const std::string& path) const {
  if (!pathExit(path)) return std::nullopt;
  const auto target = documentsFileOf(path);
  const auto attributes = platform::FileManager::attributesOfItem(*target);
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
  announced_.insert(*target);
  dropped_.erase(*target);
}

bool THImageLocalFileManager::writeAnnouncedImage(const std::shared_ptr<const platform::Image>& image,
                                                  const std::string& path) const {
  const auto target = documentsFileOf(path);
  if (!target) return false;
  // A delete waits for a write under way, so that it never comes before the file.
  std::lock_guard lock(writesMutex_);
  announced_.erase(*target);
  if (dropped_.erase(*target) > 0) return false;
  return imageSaveToPath(image, *target);
}

void THImageLocalFileManager::deleteImageByPath(const std::string& path) const {
  const auto target = documentsFileOf(path);
  if (!target) return;
  std::lock_guard lock(writesMutex_);
  if (announced_.contains(*target)) dropped_.insert(*target);
  if (!pathExit(path)) return;
  platform::FileManager::removeItem(*target);
}

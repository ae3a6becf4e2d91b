/*
 * Joins relative paths below the bundle, Documents or Caches folder and wraps the platform file
 * manager's exists, read, create-folder, write and delete calls for them. Files are written with
 * writeAtomically. The extension cleanup lists a single folder, not its subfolders, and removes
 * each entry whose extension matches without regard to case, whether that entry is a file or a
 * folder.
 */
#include "SNSLib/Resource/SLResourceUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {

std::string slResourceUtilJoin(const std::string& folder, const std::string& path) {
  // An empty path gives the folder itself. A path that already starts with '/' gets no extra
  // separator, so ("/a", "/b") and ("/a", "b") both give "/a/b".
  if (path.empty()) return folder;
  return folder + (path.front() == '/' ? "" : "/") + path;
}

std::string slResourceUtilLower(std::string text) {
  // Each char is cast to unsigned char first, because std::tolower is undefined for negative
  // values, which bytes above 127 have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void slResourceUtilDeleteWithExtname(const std::string& extname, const std::string& folder) {
  bool isDirectory = false;
  // Nothing happens when the path is missing or names a file rather than a folder.
  if (!platform::FileManager::fileExists(folder, &isDirectory) || !isDirectory) return;
  const std::string wanted = slResourceUtilLower(extname);
  // A folder whose contents cannot be listed is treated as empty, so nothing is deleted.
  for (const auto& name : platform::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
    std::string ext = std::filesystem::path(name).extension().string();
    // extension() keeps the leading dot, so "a.PNG" gives ".PNG" and is compared as "png". A name
    // without a dot, or a dot-file such as ".png", has an empty extension and matches only an
    // empty extname.
    if (!ext.empty()) ext.erase(0, 1);
    if (slResourceUtilLower(ext) == wanted) platform::FileManager::removeItem(folder + "/" + name);
  }
}

}  // namespace

std::string SLResourceUtil::filePathInBundle(const std::string& name) {
  return slResourceUtilJoin(platform::Sandbox::bundlePath(), name);
}
std::string SLResourceUtil::filePathInUserDir(const std::string& path) {
  return slResourceUtilJoin(platform::Sandbox::documentsPath(), path);
}
std::string SLResourceUtil::filePathInCacheDir(const std::string& path) {
  return slResourceUtilJoin(platform::Sandbox::cachesPath(), path);
}
bool SLResourceUtil::fileExistsAtUserDir(const std::string& path) {
  return platform::FileManager::fileExists(filePathInUserDir(path));
}
bool SLResourceUtil::fileExistsAtCacheDir(const std::string& path) {
  return platform::FileManager::fileExists(filePathInCacheDir(path));
}
std::optional<platform::Data> SLResourceUtil::fileContentAtUserDir(const std::string& path) {
  return platform::FileManager::contentsAtPath(filePathInUserDir(path));
}
std::optional<platform::Data> SLResourceUtil::fileContentAtCacheDir(const std::string& path) {
  return platform::FileManager::contentsAtPath(filePathInCacheDir(path));
}
std::optional<platform::Data> SLResourceUtil::fileContentInBundle(const std::string& name) {
  // The bundle file is found through the platform's resource lookup, not through filePathInBundle,
  // and the result is absent when no path is found.
  auto path = platform::Sandbox::pathForResource(name);
  if (!path) return std::nullopt;
  return platform::FileManager::contentsAtPath(*path);
}
bool SLResourceUtil::createDirectoryInUserDir(const std::string& path) {
  return platform::FileManager::createDirectory(filePathInUserDir(path));
}
bool SLResourceUtil::createDirectoryInCacheDir(const std::string& path) {
  return platform::FileManager::createDirectory(filePathInCacheDir(path));
}
bool SLResourceUtil::deleteFileAtUserDir(const std::string& path) {
  return platform::FileManager::removeItem(filePathInUserDir(path));
}
bool SLResourceUtil::deleteFileAtCacheDir(const std::string& path) {
  std::string error;
  // Only this delete logs the failure text; the Documents variant returns false without logging.
  if (platform::FileManager::removeItem(filePathInCacheDir(path), &error)) return true;
  TWYN_LOG_ERROR("error = {}", error);
  return false;
}
bool SLResourceUtil::createFileInUserDir(const std::string& path, const platform::Data& data) {
  return platform::FileManager::writeAtomically(filePathInUserDir(path), data);
}
bool SLResourceUtil::createFileInCacheDir(const std::string& path, const platform::Data& data) {
  return platform::FileManager::writeAtomically(filePathInCacheDir(path), data);
}
void SLResourceUtil::deleteDirectoryContentWithExtnameAtUserDir(const std::string& extname, const std::string& path) {
  slResourceUtilDeleteWithExtname(extname, filePathInUserDir(path));
}
void SLResourceUtil::deleteDirectoryContentWithExtnameAtCacheDir(const std::string& extname,
                                                                 const std::string& path) {
  slResourceUtilDeleteWithExtname(extname, filePathInCacheDir(path));
}

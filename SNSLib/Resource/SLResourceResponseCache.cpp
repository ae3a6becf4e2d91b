/*
 * Maps each reply-cache key onto a key of the shared resource cache and passes storing and reading
 * on to it. A key that names an account is stored as "replies/<MD5 of account>/<MD5 of key>", so
 * all of one account's replies share one folder. Any other key goes through unchanged.
 * removeDataOfAccount gets that folder's absolute path from the resource cache and deletes the
 * whole folder.
 */
#include "SNSLib/Resource/SLResourceResponseCache.h"

#include "SNSLib/Resource/SLResourceManager.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"

namespace {

constexpr const char* kResponseCacheAccountFolder = "replies";

std::string slResponseCacheAccountFolder(const std::string& account) {
  return std::string(kResponseCacheAccountFolder) + "/" + platform::Digest::md5Hex(account);
}

// Where the resource cache keeps a key: an account's replies under the account's folder.
std::string slResponseCacheUrl(const std::string& key) {
  auto account = SNSResponseCache::accountOfKey(key);
  // A key with no account keeps its own text, so the resource cache's path and hashing rules apply
  // to it directly.
  if (!account) return key;
  return slResponseCacheAccountFolder(*account) + "/" + platform::Digest::md5Hex(key);
}

}  // namespace

void SLResourceResponseCache::cacheData(const platform::Data& data, const std::string& key) {
  SLResourceManager::sharedManager()->cacheData(data, slResponseCacheUrl(key));
}

std::optional<platform::Data> SLResourceResponseCache::resourceWithUrl(const std::string& key) {
  return SLResourceManager::sharedManager()->cachedDataWithUrl(slResponseCacheUrl(key));
}

void SLResourceResponseCache::removeDataOfAccount(const std::string& account) {
  // absolutePathForUrl maps a file key, so a file name is appended below the account folder and
  // then cut off again at the last '/' to get the folder's absolute path.
  const std::string file =
      SLResourceManager::sharedManager()->absolutePathForUrl(slResponseCacheAccountFolder(account) + "/x");
  const std::string folder = file.substr(0, file.rfind('/'));
  // The folder is missing when the account never cached a reply, and then nothing is removed.
  if (platform::FileManager::fileExists(folder)) platform::FileManager::removeItem(folder);
}

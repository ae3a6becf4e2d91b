/*
 * Keeps each secure item as its own binary property-list file in one folder, named from the hex
 * form of the identifier. The constructor and every write run prepareFolder, so the folder exists
 * and has mode 0700 before anything is stored. read sets group and other bits on an item file back
 * to 0600 before decoding it. Every public operation holds mutex_, so calls on one store run one
 * at a time. read reports a missing file as NotFound only while the folder exists; remove treats
 * an absent file as success.
 */
#include "platform/foundation/FileSecureItemStore.h"

#include <sys/stat.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {
// Owner-only access: 0700 lets only the owner list and enter the folder, and 0600 lets only the
// owner read and write an item file.
constexpr uint32_t kFolderMode = 0700;
constexpr uint32_t kFileMode = 0600;
}  // namespace

// The result of prepareFolder is only logged here. write calls it again, so the folder can still
// be created later. The lock is taken because prepareFolder otherwise always runs under mutex_.
FileSecureItemStore::FileSecureItemStore(std::string folder) : folder_(std::move(folder)) {
  std::lock_guard lock(mutex_);
  prepareFolder();
}

bool FileSecureItemStore::prepareFolder() {
  std::string error;
  if (!FileManager::createDirectory(folder_, true, &error, kFolderMode)) {
    TWYN_LOG_ERROR("secure item store: {}", error);
    return false;
  }
  auto attributes = FileManager::attributesOfItem(folder_, &error);
  // Anything at the folder path that is not a directory, or whose attributes cannot be read, is
  // refused rather than written through.
  if (!attributes || attributes->type != FileAttributes::Type::Directory) {
    TWYN_LOG_ERROR("secure item store: \"{}\" is not a folder", folder_);
    return false;
  }
  // Permissions are reset only when they differ, so a folder found at 0755 becomes 0700 and a
  // folder already at 0700 needs no call.
  if (attributes->permissions != kFolderMode && !FileManager::setPermissions(folder_, kFolderMode, &error)) {
    TWYN_LOG_ERROR("secure item store: {}", error);
    return false;
  }
  return true;
}

std::string FileSecureItemStore::pathForIdentifier(const std::string& identifier) const {
  // An empty identifier, or one longer than 100 bytes, gives an empty path, and every caller turns
  // that into Failed.
  if (identifier.empty() || identifier.size() > kMaxIdentifierLength) return {};
  // Hex keeps any identifier a plain file name.
  return folder_ + "/item-" + hexString(dataFromString(identifier));
}

SecureItemStore::ReadResult FileSecureItemStore::read(const std::string& identifier) {
  std::lock_guard lock(mutex_);
  std::string path = pathForIdentifier(identifier);
  if (path.empty()) return {Status::Failed, {}};
  auto attributes = FileManager::attributesOfItem(path);
  // A missing file means NotFound only while the folder exists. If the folder itself is gone the
  // result is Failed, so a lost store is not taken for an absent item.
  if (!attributes) return {FileManager::fileExists(folder_) ? Status::NotFound : Status::Failed, {}};
  if (attributes->type != FileAttributes::Type::Regular) {
    TWYN_LOG_ERROR("secure item store: \"{}\" is not a regular file", path);
    return {Status::Failed, {}};
  }
  // Any group or other bit (mask 077), as in 0644, is narrowed to 0600. The result is ignored, so
  // the read goes on either way.
  if ((attributes->permissions & 077) != 0) FileManager::setPermissions(path, kFileMode);
  std::string error;
  auto content = PropertyList::readFromFile(path, &error);
  // The stored identifier must equal the requested one, so a file copied under another item's name
  // is rejected. Both account and value must be data.
  if (!content || !content->isDictionary() || (*content)["identifier"].string() != identifier ||
      !(*content)["account"].isData() || !(*content)["value"].isData()) {
    TWYN_LOG_ERROR("secure item store: item \"{}\" unreadable {}", identifier, error);
    return {Status::Failed, {}};
  }
  return {Status::Ok, SecureItem{(*content)["account"].data(), (*content)["value"].data()}};
}

SecureItemStore::Status FileSecureItemStore::write(const std::string& identifier, const SecureItem& item) {
  std::lock_guard lock(mutex_);
  std::string path = pathForIdentifier(identifier);
  // The folder is re-created or re-narrowed before each write, in case it was removed or loosened
  // after construction.
  if (path.empty() || !prepareFolder()) return Status::Failed;
  Value content = Value::emptyDictionary();
  content.set("identifier", identifier);
  content.set("account", item.account);
  content.set("value", item.value);
  auto bytes = PropertyList::write(content, PropertyList::Format::Binary);
  std::string error;
  // The item is replaced as a whole with mode 0600, as the header describes, rather than edited in
  // place.
  if (!bytes || !FileManager::writeAtomically(path, *bytes, &error, kFileMode)) {
    TWYN_LOG_ERROR("secure item store: {}", error);
    return Status::Failed;
  }
  return Status::Ok;
}

SecureItemStore::Status FileSecureItemStore::remove(const std::string& identifier) {
  std::lock_guard lock(mutex_);
  std::string path = pathForIdentifier(identifier);
  if (path.empty()) return Status::Failed;
  // Absence counts as success, so removing an item twice, or removing one never written, returns
  // Ok.
  if (!FileManager::attributesOfItem(path)) return Status::Ok;
  std::string error;
  if (!FileManager::removeItem(path, &error)) {
    TWYN_LOG_ERROR("secure item store: {}", error);
    return Status::Failed;
  }
  return Status::Ok;
}

}  // namespace platform

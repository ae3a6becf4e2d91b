#include "KynSDK/extern/OrvoSDK/Common/SafeSingleItemWrapper.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecureItemStore.h"

namespace {

constexpr uint32_t kSafeSingleItemWrapperFilePermissions = 0600;
constexpr uint32_t kSafeSingleItemWrapperFolderPermissions = 0700;

bool isKnownKey(const std::string& key) {
  return key == SafeSingleItemWrapper::kSecAttrAccount || key == SafeSingleItemWrapper::kSecValueData;
}

}  // namespace

// The keychain item: its values are loaded once and read from memory; a write stores the whole
// item. An item that cannot be loaded is loaded again on its next use.
class SafeSingleItemWrapper::KeychainItem {
 public:
  enum class WriteResult { Stored, Unchanged, Refused };

  explicit KeychainItem(std::string identifier)
      : identifier_(std::move(identifier)), store_(platform::SecureItemStore::shared()) {
    load();
  }

  // None when the item cannot be read.
  std::optional<platform::Data> objectForKey(const std::string& key) {
    if (!loaded_ && !load()) return std::nullopt;
    if (!isKnownKey(key)) return std::nullopt;
    return key == kSecAttrAccount ? item_.account : item_.value;
  }

  WriteResult setObject(const std::optional<platform::Data>& value, const std::string& key) {
    if (!value || !isKnownKey(key)) return WriteResult::Unchanged;
    if (!loaded_ && !load()) return WriteResult::Refused;
    platform::SecureItem item = item_;
    platform::Data& slot = key == kSecAttrAccount ? item.account : item.value;
    if (slot == *value) return WriteResult::Unchanged;
    slot = *value;
    if (store_->write(identifier_, item) != platform::SecureItemStore::Status::Ok) return WriteResult::Refused;
    item_ = std::move(item);
    return WriteResult::Stored;
  }

  bool reset() {
    bool removed = store_->remove(identifier_) == platform::SecureItemStore::Status::Ok;
    item_ = {};
    loaded_ = true;
    return removed;
  }

 private:
  bool load() {
    auto result = store_->read(identifier_);
    switch (result.status) {
      case platform::SecureItemStore::Status::Ok:
        item_ = std::move(result.item);
        loaded_ = true;
        break;
      case platform::SecureItemStore::Status::NotFound:
        item_ = {};
        loaded_ = true;
        break;
      case platform::SecureItemStore::Status::Failed:
        loaded_ = false;
        break;
    }
    return loaded_;
  }

  std::string identifier_;
  std::shared_ptr<platform::SecureItemStore> store_;
  platform::SecureItem item_;
  bool loaded_ = false;
};

SafeSingleItemWrapper::SafeSingleItemWrapper(const std::string& identifier, const std::optional<std::string>&) {
  filePath_ = dataSafeFilePathWithName(identifier);
  OrvoStoreWriter::shared().waitForWrites();
  if (platform::FileManager::fileExists(filePath_)) {
    ORVO_LOG(3, "Using <<<<  file  >>>> for ksid and pwd sigkey");
    isUseFile_ = true;
    auto dictionary = platform::PropertyList::readFromFile(filePath_);
    if (dictionary && dictionary->isDictionary() && dictionary->contains(kSecAttrAccount)) {
      wapperDict_ = std::move(*dictionary);
      return;
    }
    isUseFile_ = false;
    wapper_ = std::make_unique<KeychainItem>(identifier);
    OrvoStoreWriter::shared().remove(filePath_);
    return;
  }
  ORVO_LOG(3, "Using <<<<  keychain  >>>> for ksid and pwd sigkey");
  isUseFile_ = false;
  wapper_ = std::make_unique<KeychainItem>(identifier);
}

SafeSingleItemWrapper::~SafeSingleItemWrapper() = default;

std::string SafeSingleItemWrapper::dataSafeFilePathWithName(const std::string& name) {
  std::string folder = platform::Sandbox::libraryPath() + "/" + kFolderName;
  bool isDirectory = false;
  if (!platform::FileManager::fileExists(folder, &isDirectory) || !isDirectory) {
    platform::FileManager::createDirectory(folder, true, nullptr, kSafeSingleItemWrapperFolderPermissions);
  }
  std::string path = folder + "/" + name;
  ORVO_LOG(4, "Keychain FilePath {}", path);
  return path;
}

bool SafeSingleItemWrapper::storeInFile(const platform::Data& value, const std::string& key) {
  ORVO_LOG(3, "Set ksid and pwd sigkey into <<<<  file  >>>> ");
  if (!isKnownKey(key)) return false;
  const platform::Value* held = wapperDict_->find(key);
  if (held && held->isData() && held->data() == value) return false;
  ORVO_LOG(4, "set File object <{} bytes>  for key {}", value.size(), key);
  wapperDict_->set(key, value);
  auto bytes = platform::PropertyList::write(*wapperDict_, platform::PropertyList::Format::XML);
  if (!bytes) {
    ORVO_LOG(1, "write File failed");
  } else {
    OrvoStoreWriter::shared().write(filePath_, std::move(*bytes), kSafeSingleItemWrapperFilePermissions,
                                    [](const std::string&) { ORVO_LOG(1, "write File failed"); });
  }
  return true;
}

bool SafeSingleItemWrapper::setSafeObject(const std::optional<platform::Data>& value, const std::string& key) {
  if (isUseFile_) {
    if (!value) {
      ORVO_LOG(3, "Set ksid and pwd sigkey into <<<<  file  >>>> ");
      return false;
    }
    return storeInFile(*value, key);
  }
  ORVO_LOG(3, "Set ksid and pwd sigkey into <<<<  Keychain  >>>> ");
  ORVO_LOG(4, "set Keychain object <{} bytes>  for key {}", value ? value->size() : 0, key);
  switch (wapper_->setObject(value, key)) {
    case KeychainItem::WriteResult::Stored:
      return true;
    case KeychainItem::WriteResult::Unchanged:
      return false;
    case KeychainItem::WriteResult::Refused:
      break;
  }
  ORVO_LOG(2, "Set  <<<<  Keychain  >>>>  ERROR, use file");
  // Both values move to the file: the one being stored and the other one the item holds.
  platform::Value carried = platform::Value::emptyDictionary();
  std::string other = key == kSecAttrAccount ? kSecValueData : kSecAttrAccount;
  if (auto held = wapper_->objectForKey(other); held && !held->empty()) carried.set(other, *held);
  wapper_.reset();
  isUseFile_ = true;
  wapperDict_ = std::move(carried);
  ORVO_LOG(4, "reset object <{} bytes>  for key {}", value->size(), key);
  return storeInFile(*value, key);
}

std::optional<platform::Data> SafeSingleItemWrapper::safeObjectForKey(const std::string& key) {
  if (isUseFile_) {
    ORVO_LOG(3, "Read ksid and pwd sigkey from <<<<  file  >>>> ");
    const platform::Value* held = wapperDict_->find(key);
    if (!held || !held->isData()) return std::nullopt;
    return held->data();
  }
  ORVO_LOG(3, "Read ksid and pwd sigkey from <<<<  Keychain  >>>> ");
  auto value = wapper_->objectForKey(key);
  if (!value) ORVO_LOG(2, " <<<<  Keychain  >>>> ERROR, use Default");
  return value;
}

void SafeSingleItemWrapper::resetSafeKeychainItem() {
  if (isUseFile_) {
    OrvoStoreWriter::shared().remove(filePath_);
    return;
  }
  wapper_->reset();
}

#include "KynSDK/extern/OrvoSDK/Common/SafeSingleItemWrapper.h"

#include <atomic>
#include <set>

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

// The fallback file's bytes; none (logged) when they cannot be made.
std::optional<platform::Data> fallbackBytes(const platform::Value& dictionary) {
  auto bytes = platform::PropertyList::write(dictionary, platform::PropertyList::Format::XML);
  if (!bytes) ORVO_LOG(1, "write File failed");
  return bytes;
}

}  // namespace

// The keychain item: its values are loaded once and kept in memory, where a value set reads back at
// once. The store itself is written off the calling thread, by the stores' writer (OrvoStoreWriter):
// the whole item, in the order asked among the SDK's other store writes, a newer item taking the
// place of one that waits; a reset removes it there too, after the writes asked before it. When the
// store refuses a write, the writer's thread puts the item's values in the fallback file itself, in
// that same order, and every later write of the item goes to the file as well; the wrapper learns it
// at its next use (moved()) and keeps to the file from then on. An item that cannot be loaded is
// loaded again on its next use.
class SafeSingleItemWrapper::KeychainItem {
 public:
  enum class WriteResult { Stored, Unchanged, Refused };

  KeychainItem(std::string identifier, std::string fallbackPath)
      : disk_(std::make_shared<Disk>(std::move(identifier), std::move(fallbackPath))) {
    load();
  }

  // None when the item cannot be read.
  std::optional<platform::Data> objectForKey(const std::string& key) {
    if (!loaded_ && !load()) return std::nullopt;
    if (!isKnownKey(key)) return std::nullopt;
    return key == kSecAttrAccount ? item_.account : item_.value;
  }

  // Refused only when the item cannot be loaded (it cannot be rewritten whole); a refusal of the
  // store itself comes later, through moved().
  WriteResult setObject(const std::optional<platform::Data>& value, const std::string& key) {
    if (!value || !isKnownKey(key)) return WriteResult::Unchanged;
    if (!loaded_ && !load()) return WriteResult::Refused;
    platform::Data& slot = key == kSecAttrAccount ? item_.account : item_.value;
    if (slot == *value) return WriteResult::Unchanged;
    slot = *value;
    setKeys_.insert(key);
    OrvoStoreWriter::shared().run(disk_->taskName,
                                  [disk = disk_, item = item_, dictionary = fallbackDictionary()] {
                                    disk->store(item, dictionary);
                                  });
    return WriteResult::Stored;
  }

  void reset() {
    item_ = {};
    setKeys_.clear();
    loaded_ = true;
    OrvoStoreWriter::shared().run(disk_->taskName, [disk = disk_] { disk->remove(); });
  }

  // Whether the store refused a write of the item: its values are in the fallback file since.
  bool moved() const { return disk_->moved; }

  // The values as the fallback file keeps them: those the item holds, and those set in this run even
  // when empty.
  platform::Value fallbackDictionary() const {
    platform::Value dictionary = platform::Value::emptyDictionary();
    if (!item_.account.empty() || setKeys_.contains(kSecAttrAccount)) dictionary.set(kSecAttrAccount, item_.account);
    if (!item_.value.empty() || setKeys_.contains(kSecValueData)) dictionary.set(kSecValueData, item_.value);
    return dictionary;
  }

 private:
  // What the writer's thread works on: it outlives the wrapper while its writes wait.
  struct Disk {
    Disk(std::string identifier, std::string fallbackPath)
        : identifier(std::move(identifier)),
          fallbackPath(std::move(fallbackPath)),
          taskName("keychain item " + this->identifier),
          secureStore(platform::SecureItemStore::shared()) {}

    void store(const platform::SecureItem& item, const platform::Value& dictionary) {
      if (!moved) {
        if (secureStore->write(identifier, item) == platform::SecureItemStore::Status::Ok) return;
        ORVO_LOG(2, "Set  <<<<  Keychain  >>>>  ERROR, use file");
      }
      auto bytes = fallbackBytes(dictionary);
      std::string error;
      if (bytes && !platform::FileManager::writeAtomically(fallbackPath, *bytes, &error,
                                                           kSafeSingleItemWrapperFilePermissions)) {
        ORVO_LOG(1, "write File failed");
      }
      moved = true;
    }

    // Both places, whichever holds the values now (a failed removal is dropped).
    void remove() {
      secureStore->remove(identifier);
      if (moved) platform::FileManager::removeItem(fallbackPath);
    }

    const std::string identifier;
    const std::string fallbackPath;
    const std::string taskName;
    const std::shared_ptr<platform::SecureItemStore> secureStore;
    std::atomic<bool> moved{false};
  };

  bool load() {
    auto result = disk_->secureStore->read(disk_->identifier);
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

  std::shared_ptr<Disk> disk_;
  platform::SecureItem item_;
  std::set<std::string> setKeys_;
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
    wapper_ = std::make_unique<KeychainItem>(identifier, filePath_);
    OrvoStoreWriter::shared().remove(filePath_);
    return;
  }
  ORVO_LOG(3, "Using <<<<  keychain  >>>> for ksid and pwd sigkey");
  isUseFile_ = false;
  wapper_ = std::make_unique<KeychainItem>(identifier, filePath_);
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
  if (auto bytes = fallbackBytes(*wapperDict_)) {
    OrvoStoreWriter::shared().write(filePath_, std::move(*bytes), kSafeSingleItemWrapperFilePermissions,
                                    [](const std::string&) { ORVO_LOG(1, "write File failed"); });
  }
  return true;
}

bool SafeSingleItemWrapper::isUseFile() const {
  return isUseFile_ || wapper_->moved();
}

void SafeSingleItemWrapper::followMovedItem() {
  if (isUseFile_ || !wapper_->moved()) return;
  // The writer's thread has put the item's values in the fallback file; later writes of the item
  // have gone there too, so the file holds these values once they are made.
  wapperDict_ = wapper_->fallbackDictionary();
  wapper_.reset();
  isUseFile_ = true;
}

bool SafeSingleItemWrapper::setSafeObject(const std::optional<platform::Data>& value, const std::string& key) {
  followMovedItem();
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
  followMovedItem();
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
  followMovedItem();
  if (isUseFile_) {
    OrvoStoreWriter::shared().remove(filePath_);
    return;
  }
  wapper_->reset();
}

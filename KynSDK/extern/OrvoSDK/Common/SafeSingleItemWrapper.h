#pragma once
// Keeps the login SDK's two secrets outside its own files: the TGTGT key (under the account
// attribute, kSecAttrAccount) and the ksid (under the value data, kSecValueData), both bytes, in
// one item of the platform's secure item store. When the store refuses a write, the values move
// to a fallback file for the rest of the object's life: a property list (attribute name to data),
// mode 0600, in a folder of its own (mode 0700) under Library.
//
// Values are read from memory: a value set reads back at once. The item and the file are written
// (and a reset removed) later, off the calling thread, by the stores' writer (OrvoStoreWriter), in
// the order asked; a new object made in this process, or the next run after a normal exit, reads
// what was last set. A refusal of the store is learnt on the writer's thread, which puts both values
// in the file itself; the object turns to the file at its next use.
//
// Modes: creation uses the fallback file when it exists and holds a TGTGT key; otherwise it
// deletes the file and uses the secure store. A read that fails answers no value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class SafeSingleItemWrapper {
 public:
  // The keychain's own attribute names, also the keys of the fallback file.
  static constexpr const char* kSecAttrAccount = "acct";
  static constexpr const char* kSecValueData = "v_Data";
  // The fallback file's folder under Library.
  static constexpr const char* kFolderName = "OrvoSafe";

  // initSafeWithIdentifier:accessGroup: (the platform's store has no access groups).
  SafeSingleItemWrapper(const std::string& identifier, const std::optional<std::string>& accessGroup = std::nullopt);
  ~SafeSingleItemWrapper();
  SafeSingleItemWrapper(const SafeSingleItemWrapper&) = delete;
  SafeSingleItemWrapper& operator=(const SafeSingleItemWrapper&) = delete;

  // Stores a value: false when it is none, equal to the stored one, or under another key.
  bool setSafeObject(const std::optional<platform::Data>& value, const std::string& key);
  // The stored value; an empty one when the secure store never held it; none when it cannot be
  // read (or, in file mode, was never stored).
  std::optional<platform::Data> safeObjectForKey(const std::string& key);
  // Forgets both values on disk (in file mode the values stay readable until the next creation).
  void resetSafeKeychainItem();

  // Library/OrvoSafe/<name>, creating the folder (0700) when missing.
  static std::string dataSafeFilePathWithName(const std::string& name);

  // In file mode, or the store has refused a write of the item (the next use turns to the file).
  bool isUseFile() const;
  const std::string& filePath() const { return filePath_; }

 private:
  class KeychainItem;
  bool storeInFile(const platform::Data& value, const std::string& key);
  // Turns to the file when the writer found the store refusing the item.
  void followMovedItem();

  std::unique_ptr<KeychainItem> wapper_;
  std::optional<platform::Value> wapperDict_;
  std::string filePath_;
  bool isUseFile_ = false;
};

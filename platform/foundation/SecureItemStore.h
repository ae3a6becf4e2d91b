#pragma once
// platform::SecureItemStore: the keychain stand-in. One item per identifier, holding an account
// attribute and value data (both bytes). The shared store keeps items in files of their own under
// the sandbox's Library (FileSecureItemStore); tests may install a double
// (FailingSecureItemStore) that refuses writes or fails reads.

#include <memory>
#include <string>

#include "platform/foundation/Data.h"

namespace platform {

struct SecureItem {
  Data account;
  Data value;
  bool operator==(const SecureItem&) const = default;
};

class SecureItemStore {
 public:
  enum class Status {
    Ok,
    NotFound,  // reads only: no item under the identifier
    Failed,    // the store refused the write or could not read the item
  };
  struct ReadResult {
    Status status = Status::NotFound;
    SecureItem item;
  };

  virtual ~SecureItemStore() = default;

  virtual ReadResult read(const std::string& identifier) = 0;
  // Adds or replaces the item.
  virtual Status write(const std::string& identifier, const SecureItem& item) = 0;
  // Deletes the item; a missing item counts as deleted.
  virtual Status remove(const std::string& identifier) = 0;

  // The store the system uses: unless one was installed, a FileSecureItemStore in
  // Library/<FileSecureItemStore::kFolderName> of the sandbox.
  static std::shared_ptr<SecureItemStore> shared();
  static void setShared(std::shared_ptr<SecureItemStore> store);
  static void resetForTesting();
};

}  // namespace platform

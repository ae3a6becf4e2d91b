#pragma once
// platform::FileSecureItemStore: items kept one per file (mode 0600) in a folder of their own
// (mode 0700), apart from the files they protect. Each file holds the identifier, the account
// attribute and the value data as a binary property list, replaced atomically. A file that is not
// a regular file of this store, or cannot be decoded, reads as a failure, never as an empty item.

#include <mutex>
#include <string>

#include "platform/foundation/SecureItemStore.h"

namespace platform {

class FileSecureItemStore : public SecureItemStore {
 public:
  static constexpr const char* kFolderName = "Keychain";
  // Identifiers longer than this (in bytes) are refused.
  static constexpr size_t kMaxIdentifierLength = 100;

  // Creates the folder when missing and narrows its permissions to 0700.
  explicit FileSecureItemStore(std::string folder);

  ReadResult read(const std::string& identifier) override;
  Status write(const std::string& identifier, const SecureItem& item) override;
  Status remove(const std::string& identifier) override;

  const std::string& folder() const { return folder_; }
  // The file of an identifier (empty for an identifier that cannot be stored).
  std::string pathForIdentifier(const std::string& identifier) const;

 private:
  bool prepareFolder();
  std::string folder_;
  std::mutex mutex_;
};

}  // namespace platform

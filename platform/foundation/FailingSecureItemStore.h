#pragma once
// platform::FailingSecureItemStore: a test double of the keychain stand-in. It keeps items in
// memory and, when told, refuses every write or fails every read (as a keychain that rejects an
// add or cannot fetch an item's data).

#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/SecureItemStore.h"

namespace platform {

class FailingSecureItemStore : public SecureItemStore {
 public:
  ReadResult read(const std::string& identifier) override;
  Status write(const std::string& identifier, const SecureItem& item) override;
  Status remove(const std::string& identifier) override;

  void setRefusesWrites(bool refuses);
  void setFailsReads(bool fails);
  // Failed removals as well (a reset the keychain rejects).
  void setFailsRemoves(bool fails);

  size_t writeAttempts() const;
  size_t readAttempts() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SecureItem> items_;
  bool refusesWrites_ = false;
  bool failsReads_ = false;
  bool failsRemoves_ = false;
  size_t writes_ = 0;
  size_t reads_ = 0;
};

}  // namespace platform

/*
 * Holds the process-wide SecureItemStore behind one mutex. shared() builds the file-backed store
 * under the sandbox's Library on first use. setShared installs any store, or null, and
 * resetForTesting clears it so the next shared() builds a fresh one.
 */
#include "platform/foundation/SecureItemStore.h"

#include <mutex>

#include "platform/foundation/FileSecureItemStore.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

namespace {
std::mutex gMutex;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::shared_ptr<SecureItemStore>> gSharedHolder;
// A plain reference into the never-destroyed holder, so the functions below read and assign the
// pointer directly.
constinit std::shared_ptr<SecureItemStore>& gShared = *gSharedHolder;
}  // namespace

std::shared_ptr<SecureItemStore> SecureItemStore::shared() {
  std::lock_guard lock(gMutex);
  if (!gShared) {
    // The path is read from Sandbox only here, so the root in effect at the first call decides
    // where items live.
    gShared = std::make_shared<FileSecureItemStore>(Sandbox::libraryPath() + "/" + FileSecureItemStore::kFolderName);
  }
  return gShared;
}

void SecureItemStore::setShared(std::shared_ptr<SecureItemStore> store) {
  std::lock_guard lock(gMutex);
  gShared = std::move(store);
}

void SecureItemStore::resetForTesting() {
  setShared(nullptr);
}

}  // namespace platform

// The network service's stored memory of sealed units taken, read at a process's first take: any
// bytes in its place are read within the ring's bound, and a unit is still taken once.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "KynSDK/RequestMgr/TakenUnits.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The store lives under the sandbox: a folder of the temporary directory, never ./sandbox.
  static const bool rooted = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_kyn_taken_units").string());
    return true;
  }();
  (void)rooted;
  if (!platform::FileManager::writeAtomically(TakenUnits::storePath(), platform::ByteView(data, size))) return 0;
  TakenUnits units;
  const platform::Data unit = platform::dataFromString("a sealed unit");
  if (!units.takeOnce(unit)) return 0;  // the stored ring may name it
  if (units.takeOnce(unit)) __builtin_trap();
  return 0;
}

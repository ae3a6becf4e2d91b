// Zip archives from downloads: listing refuses damage and unsafe entries without crashing, and an
// archive that lists extracts only inside its folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = fs::temp_directory_path() / ("fuzz_zip_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string archive = (root / "a.zip").string();
  {
    std::ofstream out(archive, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::ZipLimits limits;
  limits.maxEntrySize = 1 << 20;
  limits.maxTotalSize = 4 << 20;
  limits.maxEntries = 256;
  if (platform::ZipArchive::list(archive, limits)) {
    fs::create_directories(root / "out");  // the folder's parent exists, so entries are really written
    (void)platform::ZipArchive::extract(archive, (root / "out" / "in").string(), limits);
    // nothing but the archive and the folder it was given
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path().filename() != "a.zip" && entry.path().filename() != "out") std::abort();
    }
    for (const auto& entry : fs::directory_iterator(root / "out")) {
      if (entry.path().filename() != "in") std::abort();
    }
  }
  fs::remove_all(root);
  return 0;
}

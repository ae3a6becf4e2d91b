#pragma once
// MachImageInfo: one loaded image of the process (the main program and every shared object the
// dynamic loader lists): its path and short name, load address (the ELF header), the size from
// there to the end of its executable segment, its GNU build id as the image id, and its
// architecture. The list is taken once, while the capture is installed.

#include <cstdint>
#include <string>
#include <vector>

struct MachImageInfo {
  std::string path;
  std::string name;  // after the last "/"
  uint64_t loadAddress = 0;
  uint64_t textSize = 0;
  std::string uuid;  // the build id, lower-case hex
  std::string arch;
  int32_t index = 0;

  bool contains(uint64_t address) const { return loadAddress <= address && address <= loadAddress + textSize; }

  // The images the loader lists now, in its order, each with an executable segment and a build id.
  static std::vector<MachImageInfo> loadedImages();
  // The path of the running program.
  static std::string executablePath();
  // The architecture name of an ELF machine number ("x86_64", "arm64", ...).
  static std::string archName(uint16_t machine);
  // The last image whose range holds the address, or none.
  static const MachImageInfo* find(const std::vector<MachImageInfo>& images, uint64_t address);
};

/*
 * Lists the loaded ELF images through dl_iterate_phdr, which calls visit once per object with a
 * shared Walk context. visit takes the lowest PT_LOAD address as the load address and the end of
 * the highest executable segment as the range end. It takes the GNU build id from a PT_NOTE
 * segment. It adds an entry only when all three are found. An object the loader lists with no name
 * gets the path read from /proc/self/exe.
 */
#include "crashreport/crash/MachImageInfo.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// index counts every object visit sees, including ones it skips, so the stored indexes can have
// gaps.
struct Walk {
  std::vector<MachImageInfo>* images;
  std::string exe;
  int32_t index = 0;
};

// Writes two lower-case hex digits per byte; for example, {0xab, 0x01} becomes "ab01".
std::string hex(const uint8_t* bytes, size_t length) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

int visit(struct dl_phdr_info* info, size_t, void* context) {
  auto* walk = static_cast<Walk*>(context);
  int32_t index = walk->index++;
  uint64_t lowest = UINT64_MAX;
  uint64_t textEnd = 0;
  bool headerMapped = false;
  std::string buildId;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD) {
      uint64_t start = info->dlpi_addr + header.p_vaddr;
      if (start < lowest) {
        lowest = start;
        // The lowest segment maps the ELF header only when it starts at file offset 0; only then
        // is e_machine read from memory below.
        headerMapped = header.p_offset == 0;
      }
      // For example, with lowest 0x1000 and an executable segment at 0x2000 with memsz 0x500,
      // textEnd is 0x2500 and textSize is 0x1500.
      if (header.p_flags & PF_X) textEnd = std::max<uint64_t>(textEnd, start + header.p_memsz);
    } else if (header.p_type == PT_NOTE && buildId.empty()) {
      const auto* note = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
      size_t offset = 0;
      // Each note is a 12-byte header, then its name and its descriptor, each padded to 4 bytes.
      // For example, namesz 4 and descsz 20 put the name at offset+12, the descriptor at offset+16
      // and the next note at offset+36.
      while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
        ElfW(Nhdr) n;
        std::memcpy(&n, note + offset, sizeof n);
        size_t nameStart = offset + sizeof n;
        size_t descStart = nameStart + ((n.n_namesz + 3) & ~3u);
        size_t next = descStart + ((n.n_descsz + 3) & ~3u);
        // A note that would run past the segment ends the scan of that segment.
        if (next > header.p_memsz) break;
        if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(note + nameStart, "GNU", 4) == 0) {
          buildId = hex(note + descStart, n.n_descsz);
          break;
        }
        offset = next;
      }
    }
  }
  // Returning 0 lets dl_iterate_phdr go on to the next object, whether or not this one was kept.
  if (lowest == UINT64_MAX || textEnd == 0 || buildId.empty()) return 0;
  MachImageInfo image;
  image.path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : walk->exe;
  size_t slash = image.path.rfind('/');
  image.name = slash == std::string::npos ? image.path : image.path.substr(slash + 1);
  image.loadAddress = lowest;
  image.textSize = textEnd - lowest;
  image.uuid = buildId;
  uint16_t machine = 0;
  // Without a mapped header, machine stays 0 and the architecture becomes "cpu_0.0".
  if (headerMapped)
    std::memcpy(&machine, reinterpret_cast<const uint8_t*>(lowest) + offsetof(ElfW(Ehdr), e_machine), 2);
  image.arch = MachImageInfo::archName(machine);
  image.index = index;
  walk->images->push_back(std::move(image));
  return 0;
}

}  // namespace

std::vector<MachImageInfo> MachImageInfo::loadedImages() {
  std::vector<MachImageInfo> images;
  Walk walk{&images, executablePath()};
  dl_iterate_phdr(&visit, &walk);
  return images;
}

std::string MachImageInfo::executablePath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink does not add a terminator, so only the n bytes it reports are used. A failure or an
  // empty result gives an empty string.
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string MachImageInfo::archName(uint16_t machine) {
  switch (machine) {
    case EM_X86_64:
      return "x86_64";
    case EM_AARCH64:
      return "arm64";
    case EM_386:
      return "x86";
    case EM_ARM:
      return "arm";
    default:
      return "cpu_" + std::to_string(machine) + ".0";
  }
}

// Every image is checked and a later match replaces an earlier one. contains counts the end
// address as inside the range.
const MachImageInfo* MachImageInfo::find(const std::vector<MachImageInfo>& images, uint64_t address) {
  const MachImageInfo* found = nullptr;
  for (const auto& image : images)
    if (image.contains(address)) found = &image;
  return found;
}

/*
 * Lets a signal handler write a line-based crash report, and parses that text back into a Report.
 * prepare opens the output file and snapshots the loaded images and the analytics facts into
 * static buffers. noteException stores the last exception block. write, run when a signal arrives,
 * builds the report with a fixed stack buffer and raw syscalls only. It writes a header, the
 * thread list, registers, unwound frames, the exception, facts, images and "end". Nothing is
 * written until prepare has succeeded, because write returns at once while gFd is -1.
 */
#include "crashreport/crash/AnaCrashRawReport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <libunwind.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>

#include "crashreport/core/Analytics.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/util/AnaDeviceUtil.h"
#include "platform/foundation/Clock.h"

namespace {

// Facts and exception blocks longer than these sizes are cut to fit; write emits at most
// kMaxFrames frames and kMaxThreads thread lines.
constexpr size_t kFactsCapacity = 16384;
constexpr size_t kExceptionCapacity = 8192;
constexpr int kMaxFrames = 256;
constexpr int kMaxThreads = 512;

// Prepared state, read by the signal handler.
std::mutex gPrepareMutex;
std::mutex gFactsMutex;
// -1 means not prepared; write and prepared() test this before anything else.
std::atomic<int> gFd{-1};
// Two facts buffers: refreshFacts fills the inactive one and then flips gFactsActive, so the
// handler reads a buffer that is not being filled at that moment.
char gFacts[2][kFactsCapacity];
std::atomic<size_t> gFactsLength[2];
std::atomic<int> gFactsActive{0};
// Allocated once and never freed, so the pointer in gImagesText stays valid for the handler.
std::string* gImages = nullptr;  // kept for the life of the process once prepared
std::atomic<const char*> gImagesText{nullptr};
std::atomic<size_t> gImagesLength{0};
// noteException sets the length to zero before copying and to the new size after, so a write that
// loads the length mid-copy sees zero and skips the block.
char gException[kExceptionCapacity];
std::atomic<size_t> gExceptionLength{0};
std::string gPath;

// ---- async-signal-safe writing ----

struct Out {
  // Bytes collect in a 2048-byte stack buffer and go out through write(2) when it fills or on
  // flush.
  explicit Out(int file) : fd(file) {}
  int fd;
  char buffer[2048];
  size_t used = 0;

  // Loops over partial writes and stops on error or a zero return, dropping what is left; used is
  // reset to 0 either way.
  void flush() {
    size_t done = 0;
    while (done < used) {
      ssize_t n = ::write(fd, buffer + done, used - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    used = 0;
  }
  // Text longer than the free room is split across several flushes.
  void raw(const char* text, size_t length) {
    while (length > 0) {
      if (used == sizeof buffer) flush();
      size_t room = sizeof buffer - used;
      size_t take = length < room ? length : room;
      std::memcpy(buffer + used, text, take);
      used += take;
      text += take;
      length -= take;
    }
  }
  void text(const char* t) { raw(t, std::strlen(t)); }
  // Negatives go through -(value+1)+1, so INT64_MIN maps to 2^63 without overflow; e.g. -5 gives
  // v=5. Digits are stored lowest first and emitted in reverse, and the do-while prints "0" for
  // zero.
  void dec(int64_t value) {
    char digits[24];
    int n = 0;
    uint64_t v = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0) raw("-", 1);
    while (n) raw(&digits[--n], 1);
  }
  // Lowercase, unpadded, always prefixed: 0 gives "0x0", 255 gives "0xff".
  void hex(uint64_t value) {
    char digits[18];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value);
    raw("0x", 2);
    while (n) raw(&digits[--n], 1);
  }
  // Emits "key value\n", e.g. line("pid", 42) gives "pid 42".
  void line(const char* key, int64_t value) {
    text(key);
    raw(" ", 1);
    dec(value);
    raw("\n", 1);
  }
};

// Record layout returned by getdents64; d_reclen is the full record length and d_name is
// NUL-terminated.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Any non-digit gives -1, which rejects "." and ".."; an empty name gives 0, which the caller also
// rejects.
int64_t parseDecimal(const char* text) {
  int64_t value = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return -1;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// Builds "/proc/self/task/<tid>/comm" by hand (tid 1234 gives ".../task/1234/comm"), reads at most
// 63 bytes, stops at the first line break and doubles backslashes to match unescape.
void writeThreadName(Out& out, int64_t tid) {
  char path[64] = "/proc/self/task/";
  size_t at = std::strlen(path);
  char digits[24];
  int n = 0;
  uint64_t v = static_cast<uint64_t>(tid);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) path[at++] = digits[--n];
  // Six bytes copy "/comm" together with its terminating NUL.
  std::memcpy(path + at, "/comm", 6);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char name[64];
  ssize_t got = ::read(fd, name, sizeof name - 1);
  ::close(fd);
  if (got <= 0) return;
  for (ssize_t i = 0; i < got; ++i) {
    if (name[i] == '\n' || name[i] == '\r') break;
    if (name[i] == '\\') {
      out.raw("\\\\", 2);
    } else {
      out.raw(&name[i], 1);
    }
  }
}

// Writes "thread <index> <tid> <name>" for each numeric task entry, then "crashed <index>", or -1
// if the calling tid was not listed. If the directory cannot be opened, no thread or crashed lines
// are written.
void writeThreads(Out& out, int64_t crashingTid) {
  int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // Aligned for the 8-byte fields that are read through LinuxDirent64.
  alignas(8) char buffer[4096];
  int32_t index = 0;
  int32_t crashed = -1;
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
      // The offset advances before filtering, so skipped entries still move the walk forward.
      offset += entry->d_reclen;
      int64_t tid = parseDecimal(entry->d_name);
      // Past kMaxThreads the loop keeps reading entries but writes no more of them.
      if (tid <= 0 || index >= kMaxThreads) continue;
      out.text("thread ");
      out.dec(index);
      out.raw(" ", 1);
      out.dec(tid);
      out.raw(" ", 1);
      writeThreadName(out, tid);
      out.raw("\n", 1);
      if (tid == crashingTid) crashed = index;
      index++;
    }
  }
  ::close(dir);
  out.line("crashed", crashed);
}

void writeRegister(Out& out, const char* name, uint64_t value) {
  out.text("reg ");
  out.text(name);
  out.raw(" ", 1);
  out.hex(value);
  out.raw("\n", 1);
}

void writeFrame(Out& out, uint64_t pc) {
  out.text("frame ");
  out.hex(pc);
  out.raw("\n", 1);
}

// Registers of the interrupted thread, then its frames, unwound by libunwind from the signal's
// machine context with the call-frame information of every image (code built without frame
// pointers is walked as well). libunwind's local unwinding is safe inside a signal handler.
void writeMachineState(Out& out, const void* context) {
  // A null context writes neither registers nor frames.
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return;
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  static const std::pair<const char*, int> kRegisters[] = {
      {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rdi", REG_RDI}, {"rsi", REG_RSI},
      {"rbp", REG_RBP}, {"rsp", REG_RSP}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},
      {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15}, {"rip", REG_RIP}, {"rflags", REG_EFL}};
  // Each register becomes "reg <name> 0x<hex>" in the table's order.
  for (const auto& [name, index] : kRegisters) writeRegister(out, name, static_cast<uint64_t>(g[index]));
#elif defined(__aarch64__)
  const auto& m = uc->uc_mcontext;
  static const char* const kNames[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",
                                       "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19",
                                       "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28"};
  // x0 to x28 come straight from regs; x29 and x30 follow under the names fp and lr.
  for (int i = 0; i < 29; ++i) writeRegister(out, kNames[i], m.regs[i]);
  writeRegister(out, "fp", m.regs[29]);
  writeRegister(out, "lr", m.regs[30]);
  writeRegister(out, "sp", m.sp);
  writeRegister(out, "pc", m.pc);
  writeRegister(out, "cpsr", m.pstate);
#endif
  // On Linux libunwind's context is the ucontext itself; the copy keeps the signal's own untouched.
  unw_context_t unwindContext;
  // Guarantees that the ucontext copy fits inside libunwind's context.
  static_assert(sizeof(unw_context_t) >= sizeof(ucontext_t));
  std::memcpy(&unwindContext, uc, sizeof(ucontext_t));
  unw_cursor_t cursor;
  // The signal-frame flag starts the walk at the interrupted instruction; if setup fails, the
  // registers are written but no frames.
  if (unw_init_local2(&cursor, &unwindContext, UNW_INIT_SIGNAL_FRAME) != 0) return;
  // Stops at kMaxFrames, at a zero pc, or when unw_step reports an error or the last frame.
  for (int depth = 0; depth < kMaxFrames; ++depth) {
    unw_word_t pc = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &pc) != 0 || pc == 0) break;
    writeFrame(out, static_cast<uint64_t>(pc));
    if (unw_step(&cursor) <= 0) break;
  }
}

// Writes "fact <key> <value>"; escaping keeps a value containing a newline on one line.
void appendFact(std::string& block, const char* key, const std::string& value) {
  block += "fact ";
  block += key;
  block += " ";
  block += AnaCrashRawReport::escape(value);
  block += "\n";
}

// An absent optional writes no line at all.
void appendFact(std::string& block, const char* key, const std::optional<std::string>& value) {
  if (value) appendFact(block, key, *value);
}

void appendFact(std::string& block, const char* key, int64_t value) {
  appendFact(block, key, std::to_string(value));
}

// Reads every remaining word as hex; a bad word makes stoull throw, and parse then drops the whole
// line.
std::vector<uint64_t> hexList(std::istringstream& in) {
  std::vector<uint64_t> values;
  std::string word;
  while (in >> word) values.push_back(std::stoull(word, nullptr, 16));
  return values;
}

}  // namespace

// refreshFacts runs after gPrepareMutex is released and takes gFactsMutex itself; if the file
// cannot be opened, the facts are not refreshed.
bool AnaCrashRawReport::prepare(const std::string& path) {
  {
    std::lock_guard lock(gPrepareMutex);
    if (!prepareLocked(path)) return false;
  }
  refreshFacts();
  return true;
}

bool AnaCrashRawReport::prepareLocked(const std::string& path) {
  // The lambda runs once per process, so the first unwind happens here rather than in the handler.
  static const bool unwinderReady = [] {
    // libunwind sets itself up on its first walk: that happens here, not inside the signal handler.
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0) unw_step(&cursor);
    return true;
  }();
  (void)unwinderReady;
  // The image list is captured only on the first prepare, as "image <load hex> <size hex> <arch>
  // <uuid> <escaped path>"; images loaded later are not listed.
  if (!gImages) {
    std::string text;
    for (const auto& image : MachImageInfo::loadedImages()) {
      char head[96];
      std::snprintf(head, sizeof head, "image %llx %llx %s %s ", static_cast<unsigned long long>(image.loadAddress),
                    static_cast<unsigned long long>(image.textSize), image.arch.c_str(), image.uuid.c_str());
      text += head + escape(image.path) + "\n";
    }
    gImages = new std::string(std::move(text));
    gImagesText = gImages->c_str();
    gImagesLength = gImages->size();
  }
  // Truncates any earlier file and creates it with mode 0600.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The swap lets a concurrent write see either the old or the new descriptor; the old one is
  // closed afterwards.
  int old = gFd.exchange(fd);
  if (old >= 0) ::close(old);
  gPath = path;
  return true;
}

// Builds the block with heap strings outside any lock, then only copies it under gFactsMutex.
void AnaCrashRawReport::refreshFacts() {
  auto model = AnaModel::getDefualtAnaModel();
  auto core = Analytics::getDefualtAnalytics();
  std::string block;
  appendFact(block, "hardwareModel", model->hardwareModel());
  appendFact(block, "localizedModel", AnaDeviceUtil::getDeviceModel());
  appendFact(block, "processName", AnaDeviceUtil::getProcessName());
  appendFact(block, "path", MachImageInfo::executablePath());
  appendFact(block, "bundleId", model->bundleId());
  appendFact(block, "appVersion", model->appVersion());
  appendFact(block, "parentName", AnaDeviceUtil::getParentProcessName());
  appendFact(block, "ppid", AnaDeviceUtil::getParentProcessId());
  appendFact(block, "osName", AnaDeviceUtil::getOSName());
  appendFact(block, "osVer", model->osVer());
  appendFact(block, "deviceName", model->deviceName());
  appendFact(block, "startTime", core->startTime());
  appendFact(block, "backGroundTime", core->backGroundTime());
  appendFact(block, "resumeTime", core->resumeTime());
  appendFact(block, "serverInitTime", core->serverInitTime());
  appendFact(block, "serverTimeDelta", model->serverTimeDelta());
  appendFact(block, "appUseTime", model->appUseTime());
  appendFact(block, "appAvaTime", model->appAvaTime());
  appendFact(block, "lastRecordTime", model->lastRecordTime());
  appendFact(block, "appVerbuild", model->appVerbuild());
  appendFact(block, "sdkId", model->sdkId());
  appendFact(block, "sdkVersion", model->sdkVersion());
  appendFact(block, "xua", model->xua());
  appendFact(block, "guid", model->guid());
  appendFact(block, "openudid", model->openudid());
  appendFact(block, "apn", model->apn());
  appendFact(block, "appId", model->appId());
  appendFact(block, "executeable", model->executeable());
  struct tm local {};
  time_t now = static_cast<time_t>(platform::Clock::wallTime());
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds; 19800 becomes 330 minutes.
  appendFact(block, "gmtOffsetMinutes", static_cast<int64_t>(local.tm_gmtoff / 60));
  // Cutting at the capacity can split the last fact mid-line.
  if (block.size() > kFactsCapacity) block.resize(kFactsCapacity);

  std::lock_guard lock(gFactsMutex);
  // Picks the other buffer: 0 gives 1 and 1 gives 0.
  int next = 1 - gFactsActive.load();
  std::memcpy(gFacts[next], block.data(), block.size());
  gFactsLength[next] = block.size();
  gFactsActive = next;
}

// Writes exc_type, exc_reason, exc_frames as space-separated hex (frames 0x1000 and 0x2000 give
// "exc_frames 1000 2000") and exc_symbols; no lock is taken.
void AnaCrashRawReport::noteException(const std::string& type, const std::string& reason, const void* const* frames,
                                      int frameCount, const std::string& symbols) {
  std::string block = "exc_type " + escape(type) + "\nexc_reason " + escape(reason) + "\nexc_frames";
  char address[24];
  for (int i = 0; i < frameCount; ++i) {
    std::snprintf(address, sizeof address, " %llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i])));
    block += address;
  }
  block += "\nexc_symbols " + escape(symbols) + "\n";
  if (block.size() > kExceptionCapacity) block.resize(kExceptionCapacity);
  gExceptionLength = 0;
  std::memcpy(gException, block.data(), block.size());
  gExceptionLength = block.size();
}

bool AnaCrashRawReport::prepared() {
  return gFd.load() >= 0;
}

// gPath is read under gPrepareMutex because prepareLocked writes it under the same lock.
std::string AnaCrashRawReport::path() {
  std::lock_guard lock(gPrepareMutex);
  return gPath;
}

void AnaCrashRawReport::write(int signal, const siginfo_t* info, const void* context, int32_t entry) {
  int fd = gFd.load();
  if (fd < 0) return;
  Out out(fd);
  // For entry 2 or above only an "entry" line is appended, with no new report; parse still counts
  // it.
  if (entry >= 2) {
    out.line("entry", entry);
    out.flush();
    return;
  }
  out.text("TWYNCRASH 1\n");
  out.line("entry", entry);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Milliseconds since the epoch: 12 s and 345678901 ns give 12345.
  out.line("time", static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  out.line("signal", signal);
  // Without siginfo, code and addr are written as 0 and 0x0.
  out.line("code", info ? info->si_code : 0);
  out.text("addr ");
  out.hex(info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);
  out.raw("\n", 1);
  int64_t tid = ::syscall(SYS_gettid);
  out.line("tid", tid);
  out.line("pid", ::getpid());
  writeThreads(out, tid);
  writeMachineState(out, context);
  size_t exceptionLength = gExceptionLength.load();
  if (exceptionLength) out.raw(gException, exceptionLength);
  // The active index is loaded once, so the text and its length come from the same buffer.
  int active = gFactsActive.load();
  out.raw(gFacts[active], gFactsLength[active].load());
  const char* images = gImagesText.load();
  if (images) out.raw(images, gImagesLength.load());
  out.text("end\n");
  out.flush();
}

// The first word of each line is its key and rest is the text after the first space. Lines before
// a TWYNCRASH header are ignored except "entry", and a line that throws is skipped.
AnaCrashRawReport::Parsed AnaCrashRawReport::parse(const std::string& text) {
  Parsed parsed;
  std::istringstream lines(text);
  std::string line;
  std::optional<Report> current;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    std::string rest;
    size_t space = line.find(' ');
    if (space != std::string::npos) rest = line.substr(space + 1);
    try {
      if (key == "TWYNCRASH") {
        current = Report();
      } else if (key == "entry") {
        int32_t entry = std::stoi(rest);
        // entries becomes the highest entry seen plus one, e.g. lines "entry 0" and "entry 2" give
        // 3, even outside a report.
        parsed.entries = std::max(parsed.entries, entry + 1);
        if (current) current->entry = entry;
      } else if (!current) {
        continue;
      } else if (key == "end") {
        // The report is complete; a later report in the same text replaces it.
        parsed.report = std::move(current);
        current.reset();
      } else if (key == "time") {
        current->time = std::stoll(rest);
      } else if (key == "signal") {
        current->signal = std::stoi(rest);
      } else if (key == "code") {
        current->code = std::stoi(rest);
      } else if (key == "addr") {
        current->faultAddress = std::stoull(rest, nullptr, 16);
      } else if (key == "tid") {
        current->tid = std::stoll(rest);
      } else if (key == "pid") {
        current->pid = std::stoll(rest);
      } else if (key == "thread") {
        Thread thread;
        in >> thread.index >> thread.tid;
        std::string name;
        std::getline(in, name);
        // The name is the rest of the line after the tid, minus one separating space.
        if (!name.empty() && name[0] == ' ') name.erase(0, 1);
        thread.name = unescape(name);
        current->threads.push_back(thread);
      } else if (key == "crashed") {
        current->crashedIndex = std::stoi(rest);
      } else if (key == "reg") {
        std::string name, value;
        in >> name >> value;
        // stoull with base 16 accepts the "0x" prefix that write puts on values.
        current->registers.emplace_back(name, std::stoull(value, nullptr, 16));
      } else if (key == "frame") {
        current->frames.push_back(std::stoull(rest, nullptr, 16));
      } else if (key == "exc_type") {
        current->exceptionType = unescape(rest);
      } else if (key == "exc_reason") {
        current->exceptionReason = unescape(rest);
      } else if (key == "exc_frames") {
        current->exceptionFrames = hexList(in);
      } else if (key == "exc_symbols") {
        current->exceptionSymbols = unescape(rest);
      } else if (key == "fact") {
        std::string name;
        in >> name;
        size_t value = rest.find(' ');
        // "fact ppid 42" has rest "ppid 42", so the value is "42"; a fact with no value is stored
        // as an empty string.
        current->facts[name] = value == std::string::npos ? std::string() : unescape(rest.substr(value + 1));
      } else if (key == "image") {
        MachImageInfo image;
        std::string load, size;
        in >> load >> size >> image.arch >> image.uuid;
        image.loadAddress = std::stoull(load, nullptr, 16);
        image.textSize = std::stoull(size, nullptr, 16);
        std::string path;
        std::getline(in, path);
        if (!path.empty() && path[0] == ' ') path.erase(0, 1);
        image.path = unescape(path);
        size_t slash = image.path.rfind('/');
        // The name is the path's last component, and index is the image's position in the list.
        image.name = slash == std::string::npos ? image.path : image.path.substr(slash + 1);
        image.index = static_cast<int32_t>(current->images.size());
        current->images.push_back(std::move(image));
      }
    } catch (const std::exception&) {
      // A damaged line is left out; the rest of the report still reads.
    }
  }
  // A report with no "end" line is still returned with the lines read so far.
  if (current && !parsed.report) parsed.report = std::move(current);  // cut short: what was written
  return parsed;
}

// Only backslash, newline and carriage return are escaped; spaces stay as they are.
std::string AnaCrashRawReport::escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string AnaCrashRawReport::unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[++i];
      // Any other escaped character is kept as is ("\\\\" gives "\\"), and a lone trailing
      // backslash is copied unchanged.
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Closes the file and clears the exception and path; the facts buffers and the image list are
// kept.
void AnaCrashRawReport::resetForTesting() {
  std::lock_guard lock(gPrepareMutex);
  int fd = gFd.exchange(-1);
  if (fd >= 0) ::close(fd);
  gExceptionLength = 0;
  gPath.clear();
}

/*
 * Buffers error-log lines in memory and appends them in batches to one file per local day under
 * the caches directory. Each batch is zlib-compressed and prefixed with its 4-byte big-endian
 * length. writeLog hands off to syncLog once kLinesPerBatch lines are held. readLog and
 * batchesFromData split a file back into batch texts, and the upload methods send a whole day's
 * file with the account's ST ticket through the upload tool. One shared instance comes from
 * singleton(). fileMutex_ serializes syncs and the full-file check, listMutex_ guards pending
 * lines, and fieldsMutex_ guards the account, the facade and the tool.
 */
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoBase64.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Sandbox.h"

namespace {

// Guards creation and reset of the shared instance.
std::mutex gSingletonMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<ErrorLogReport>> gSingletonHolder;
// Names the immortal's content, so the code below uses it as a plain shared_ptr.
constinit std::shared_ptr<ErrorLogReport>& gSingleton = *gSingletonHolder;

// Batches hold a few kilobytes of text; anything inflating beyond this is not a batch of ours.
constexpr size_t kMaxInflatedBatch = 1 << 20;

// The console of the error log's own failures (never the error log itself).
template <typename... Args>
void console(fmt::format_string<Args...> format, Args&&... args) {
  // Appends the newline before a single fputs, so each message reaches stderr in one call.
  std::string text = fmt::format(format, std::forward<Args>(args)...);
  text += '\n';
  std::fputs(text.c_str(), stderr);
}

// A corrupt batch, or one that would inflate beyond kMaxInflatedBatch, yields nullopt.
std::optional<std::string> inflateBatch(const uint8_t* data, size_t length) {
  auto out = platform::Compression::inflate(platform::ByteView(data, length), platform::CompressionFormat::kZlib,
                                            kMaxInflatedBatch);
  if (!out) return std::nullopt;
  return std::string(out->begin(), out->end());
}

// Signed decimal value of the text's leading number, as an account number (0 when it has none
// or it does not fit an unsigned 32-bit uin).
uint32_t uinFromAccountText(const std::string& text) {
  // Skips leading spaces, reads an optional sign and then digits. " +10001x" gives 10001, while
  // "-5" and "abc" give 0. Checking after every digit keeps the value at or below UINT32_MAX, so
  // "4294967296" gives 0 with no 64-bit overflow.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    if (value > UINT32_MAX) return 0;
    ++digits;
  }
  if (digits == 0 || negative) return 0;
  return static_cast<uint32_t>(value);
}

}  // namespace

// The instance is built on first use. After resetForTesting the next call builds a new one, which
// runs deleteOldFiles again.
std::shared_ptr<ErrorLogReport> ErrorLogReport::singleton() {
  std::lock_guard lock(gSingletonMutex);
  if (!gSingleton) gSingleton = std::make_shared<ErrorLogReport>();
  return gSingleton;
}

void ErrorLogReport::resetForTesting() {
  std::lock_guard lock(gSingletonMutex);
  gSingleton.reset();
}

// Reserving kLinesPerBatch avoids reallocation before the first sync. Files older than kMaxFileAge
// are removed at construction.
ErrorLogReport::ErrorLogReport() : uploadTool_value_(std::make_shared<UploadLogFile>()) {
  logArray_value_.reserve(kLinesPerBatch);
  deleteOldFiles();
}

void ErrorLogReport::deleteOldFiles() {
  std::string dir = _dirPath();
  auto names = platform::FileManager::contentsOfDirectory(dir);
  if (!names) return;
  // Files whose creation time is earlier than now minus kMaxFileAge are removed. Directories are
  // skipped, and a missing directory means nothing is done.
  double limit = platform::Clock::wallTime() - kMaxFileAge;
  for (const auto& name : *names) {
    std::string path = dir + "/" + name;
    auto attributes = platform::FileManager::attributesOfItem(path);
    if (!attributes || attributes->type == platform::FileAttributes::Type::Directory) continue;
    // Where the file system keeps no creation date, the last change stands in for it.
    platform::Date created = attributes->creationDate.value_or(attributes->modificationDate);
    if (created.timeIntervalSince1970() < limit) platform::FileManager::removeItem(path);
  }
}

std::string ErrorLogReport::dayText(double secondsSince1970) {
  // Floors to whole seconds and formats the local date as the year followed by a two-digit month
  // and day. If localtime_r fails, it returns an empty string, which callers treat as an error.
  time_t seconds = static_cast<time_t>(std::floor(secondsSince1970));
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

std::string ErrorLogReport::_curDay() {
  return dayText(platform::Clock::wallTime());
}

std::string ErrorLogReport::_dayByBase64(const std::string& day) {
  if (day.empty()) return {};
  // Base64 needs 4 characters per 3 bytes, rounded up, plus a terminator: 8 day digits need 13.
  // capacity goes in as the buffer size and comes back as the encoded length.
  std::vector<char> text(4 * ((day.size() + 2) / 3) + 1);
  int32_t capacity = static_cast<int32_t>(text.size());
  orvo_base64_encode(reinterpret_cast<const uint8_t*>(day.data()), static_cast<int32_t>(day.size()), text.data(),
                     &capacity);
  return std::string(text.data(), static_cast<size_t>(capacity));
}

std::string ErrorLogReport::_dirPath() {
  return platform::Sandbox::cachesPath() + "/" + kDirName;
}

std::string ErrorLogReport::_filePathWithDirName(const std::string& dirName, const std::string& fileName) {
  bool isDirectory = false;
  // Creates the directory with any missing parents. A failure is only reported on the console; the
  // path is still returned, and the later open fails.
  if (!platform::FileManager::fileExists(dirName, &isDirectory) || !isDirectory) {
    std::string error;
    if (!platform::FileManager::createDirectory(dirName, true, &error)) {
      console("OrvoLoginSDK.ErrorLogReport: create Directory: {} Failed: {}", dirName, error);
    }
  }
  return dirName + "/" + fileName;
}

std::string ErrorLogReport::generateDate() {
  return OrvoLog::generateDate();
}

int32_t ErrorLogReport::writeLog(const std::string& line) {
  // The flag is read first without the lock and checked again under fileMutex_. Writes return -106
  // for the rest of the full file's day. On a new day, the flags clear and logging resumes.
  if (outOfSize_) {
    // A full file closes the log for its own day only.
    std::lock_guard lock(fileMutex_);
    if (outOfSize_ && outOfSizeDay_ == _curDay()) return -106;
    outOfSize_ = false;
    outOfSizeAndHadSync_ = false;
  }
  // The line with its newline is cut by orvoUtf16Prefix to kMaxLineLength.
  std::string text = orvoUtf16Prefix(line + "\n", kMaxLineLength);
  size_t held = 0;
  {
    std::lock_guard lock(listMutex_);
    logArray_value_.push_back(std::move(text));
    held = logArray_value_.size();
  }
  // The line that brings the count to kLinesPerBatch triggers a sync and returns its result.
  // Otherwise lines wait in memory.
  if (held >= kLinesPerBatch) return syncLog();
  return 0;
}

int32_t ErrorLogReport::syncLog() {
  // fileMutex_ is held for the whole sync and listMutex_ only briefly inside it, so the lock order
  // is always file, then list.
  std::lock_guard fileLock(fileMutex_);
  {
    std::lock_guard lock(listMutex_);
    if (logArray_value_.empty()) return 0;
  }
  std::string day = _curDay();
  if (day.empty()) return -148;
  std::string name = _dayByBase64(day);
  if (name.empty()) return -152;
  std::string path = _filePathWithDirName(_dirPath(), name);
  if (path.empty()) return -157;

  // If the file cannot be written, it is created empty with mode 0600, and the full-file flags are
  // cleared for the new file.
  if (::access(path.c_str(), W_OK) != 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      console("OrvoLoginSDK.ErrorLogReport: can not find log file and create it failed!!!");
      return -167;
    }
    ::close(fd);
    outOfSize_ = false;
    outOfSizeAndHadSync_ = false;
  }

  struct stat info {};
  // If stat fails, the size counts as 0.
  uint64_t size = ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  // The first sync after the file reaches kMaxFileSize still appends its batch. The next one
  // returns -177 before clearing the list, so those lines stay in memory.
  if (size >= kMaxFileSize) {
    outOfSize_ = true;
    outOfSizeDay_ = day;
    if (outOfSizeAndHadSync_) {
      console("OrvoLoginSDK.ErrorLogReport: current fileSize: {}, max fileSize: {}", size, kMaxFileSize);
      return -177;
    }
  }

  std::string batch;
  {
    std::lock_guard lock(listMutex_);
    for (const auto& line : logArray_value_) batch += line;
    logArray_value_.clear();
  }

  // The whole batch is compressed, however long its lines.
  uLongf blockLength = compressBound(static_cast<uLong>(batch.size()));
  std::vector<uint8_t> record(4 + blockLength);
  int result = compress(record.data() + 4, &blockLength, reinterpret_cast<const Bytef*>(batch.data()),
                        static_cast<uLong>(batch.size()));
  if (result != Z_OK) {
    console("OrvoLoginSDK.ErrorLogReport: compress err: {}", result);
    return -201;
  }
  // Big-endian length prefix: a 300-byte block is written as 00 00 01 2C, the form batchesFromData
  // reads.
  record[0] = static_cast<uint8_t>(blockLength >> 24);
  record[1] = static_cast<uint8_t>(blockLength >> 16);
  record[2] = static_cast<uint8_t>(blockLength >> 8);
  record[3] = static_cast<uint8_t>(blockLength);
  record.resize(4 + blockLength);

  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    console("OrvoLoginSDK.ErrorLogReport: open log file for writting failed!!!");
    return -210;
  }
  size_t written = 0;
  // Retries on EINTR and keeps writing after partial writes until the whole record is written.
  while (written < record.size()) {
    ssize_t n = ::write(fd, record.data() + written, record.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);

  // Records that a batch has now gone into a full file, so the next sync refuses.
  if (outOfSize_) outOfSizeAndHadSync_ = true;
  return 0;
}

std::optional<std::vector<std::string>> ErrorLogReport::readLog() const {
  // Reads only today's file without syncing first, so lines still held in memory are not included.
  std::string path = _filePathWithDirName(_dirPath(), _dayByBase64(_curDay()));
  if (::access(path.c_str(), R_OK) != 0) {
    console("OrvoLoginSDK.ErrorLogReport: can not find log file!!!");
    return std::nullopt;
  }
  auto content = platform::FileManager::contentsAtPath(path);
  if (!content) {
    console("OrvoLoginSDK.ErrorLogReport: read log file failed!!!");
    return std::nullopt;
  }
  return batchesFromData(*content);
}

std::vector<std::string> ErrorLogReport::batchesFromData(platform::ByteView content) {
  std::vector<std::string> batches;
  size_t offset = 0;
  // Stops at a truncated header or a length that runs past the data. An uninflatable block is
  // skipped, but the offset still advances, so later batches are still read.
  while (offset + 4 <= content.size()) {
    const uint8_t* p = content.data() + offset;
    size_t length = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | size_t{p[3]};
    if (length > content.size() - offset - 4) break;
    if (auto text = inflateBatch(p + 4, length)) batches.push_back(std::move(*text));
    offset += 4 + length;
  }
  return batches;
}

int32_t ErrorLogReport::uploadLogWithDay(const std::string& day) {
  // Syncs first so held lines reach the file. They always go to today's file, whichever day is
  // uploaded.
  syncLog();
  std::string name = _dayByBase64(day);
  if (name.empty()) return -298;
  std::string path = _filePathWithDirName(_dirPath(), name);
  if (path.empty()) return -303;
  if (::access(path.c_str(), R_OK) != 0) {
    console("OrvoLoginSDK.ErrorLogReport: can not find log file!!!");
    return -310;
  }
  auto attributes = platform::FileManager::attributesOfItem(path);
  // A file of 2 bytes or less counts as nothing to upload, and the method returns 0.
  if (!attributes || attributes->size <= 2) return 0;

  std::string account = userAccount();
  std::shared_ptr<MemSig> st;
  if (auto sdk = orvoSdk()) {
    // Refreshes the uin from the facade and looks up the account's ST for appid_. If no ST is
    // found, the package is still made with a null ticket.
    if (auto info = sdk->getBasicUserInfo(account)) uin_value_ = info->dwUserUin();
    auto sigs = sdk->sdkSigDictionary();
    auto found = sigs.find(account);
    if (found != sigs.end() && found->second) st = found->second->sigByAppid(appid_, "ST");
  }

  auto content = platform::FileManager::contentsAtPath(path);
  if (!content) {
    console("OrvoLoginSDK.ErrorLogReport: can not find log file!!!");
    return -310;
  }
  platform::Date created = attributes->creationDate.value_or(attributes->modificationDate);
  auto tool = uploadTool_();
  if (!tool) return 0;
  auto package = tool->makeLogPkg(UploadLogFile::kErrorLogFile, *content, uin_value_, appid_, st,
                                  static_cast<int64_t>(created.timeIntervalSince1970()));
  tool->uploadLogPkg(std::move(package));
  return 0;
}

int32_t ErrorLogReport::uploadLogFromDay(int64_t fromTime, int64_t toTime) {
  if (toTime < fromTime) return -349;
  // Steps one day (86400 s) at a time from fromTime and stops after the first time at or past
  // toTime. From 0 to 86400 uploads two days, and equal times upload one. Each day's result is
  // ignored.
  for (int64_t time = fromTime;; time += 86400) {
    uploadLogWithDay(dayText(static_cast<double>(time)));
    if (time >= toTime) break;
  }
  return 0;
}

int32_t ErrorLogReport::uploadLog() {
  std::string day = _curDay();
  if (day.empty()) return -372;
  uploadLogWithDay(day);
  return 0;
}

void ErrorLogReport::setUserAccount(const std::string& account) {
  {
    std::lock_guard lock(fieldsMutex_);
    userAccount_ = account;
  }
  // Only when no uin is known yet, the account text supplies one: "10001" gives 10001 and a name
  // gives 0.
  if (uin_value_ == 0) uin_value_ = uinFromAccountText(account);
}

std::string ErrorLogReport::userAccount() const {
  std::lock_guard lock(fieldsMutex_);
  return userAccount_;
}

void ErrorLogReport::setOrvoSdk(std::weak_ptr<OrvoSdkAccounts> sdk) {
  {
    std::lock_guard lock(fieldsMutex_);
    orvoSdk_ = sdk;
  }
  // The lock is released before this point because userAccount() takes the same mutex again.
  if (auto facade = sdk.lock()) {
    if (auto info = facade->getBasicUserInfo(userAccount())) uin_value_ = info->dwUserUin();
  }
}

std::shared_ptr<OrvoSdkAccounts> ErrorLogReport::orvoSdk() const {
  std::lock_guard lock(fieldsMutex_);
  return orvoSdk_.lock();
}

std::vector<std::string> ErrorLogReport::logArray_() const {
  // Returns a copy taken under the lock, so callers never see the list change while they use it.
  std::lock_guard lock(listMutex_);
  return logArray_value_;
}

void ErrorLogReport::setLogArray_(std::vector<std::string> lines) {
  std::lock_guard lock(listMutex_);
  logArray_value_ = std::move(lines);
}

std::shared_ptr<UploadLogFile> ErrorLogReport::uploadTool_() const {
  std::lock_guard lock(fieldsMutex_);
  return uploadTool_value_;
}

void ErrorLogReport::setUploadTool_(std::shared_ptr<UploadLogFile> tool) {
  std::lock_guard lock(fieldsMutex_);
  uploadTool_value_ = std::move(tool);
}

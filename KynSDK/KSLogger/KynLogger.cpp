/*
 * Runs the program's one file logger. One KynLogger and one serial operation queue live in
 * never-destroyed shared pointers, each behind its own mutex. Lines come in through logMessage,
 * logFormatted and logString, all of which end in outPutLog. There they collect in caches_ under
 * lock_ until 100 are waiting or a main-loop timer finds the batch 5 seconds old, and then they go
 * to the queue as one shared batch. The queue's operation calls saveLogThread, which writes the
 * batch with writev, syncs it now and then and checks the size cap. The day file's handle is
 * guarded by fileMutex_. Wherever both locks are held, lock_ is taken first.
 */
#include "KynSDK/KSLogger/KynLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "Brio/BrioLogger.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KSLogInvocationOperation.h"
#include "KynSDK/KSLogger/KSLogItem.h"
#include "KynSDK/KSLogger/KSPureLogItem.h"
#include "KynSDK/KSLogger/KynLogPath.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

// Guards the lazy creation and the reset of the singleton below.
std::mutex gKynLoggerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynLogger>> gKynLoggerInstanceHolder;
// Aliases the pointer inside the immortal holder, so the rest of the file reads it like a plain
// global.
constinit std::shared_ptr<KynLogger>& gKynLoggerInstance = *gKynLoggerInstanceHolder;
std::mutex gQueueMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<platform::OperationQueue>> gQueueHolder;
constinit std::shared_ptr<platform::OperationQueue>& gQueue = *gQueueHolder;
// Read relaxed on every line. A stale value only costs or saves one console echo.
std::atomic<bool> gConsoleEcho{true};
// The platform log level from before start() raised it, restored by resetForTesting.
std::optional<platform::LogLevel> gPlatformLevelBefore;

// Lines of the Brio runtime go to the shared logger.
class KynBrioLogger : public BrioLogger {
 public:
  // Holds the logger weakly, so the Brio runtime's shared logger does not keep KynLogger alive.
  // Once the logger is gone, Brio lines are dropped.
  explicit KynBrioLogger(std::weak_ptr<KynLogger> logger) : logger_(std::move(logger)) {}
  void log(int level, const char* file, const char* function, int line, const std::string& message) override {
    if (auto logger = logger_.lock()) logger->logMessage(level, file, function, line, message);
  }

 private:
  std::weak_ptr<KynLogger> logger_;
};

// outPutLog passes an empty string when echo was off while it formatted the line. The flag is
// checked again here.
void echo(const std::string& text) {
  if (text.empty() || !gConsoleEcho.load(std::memory_order_relaxed)) return;
  std::fprintf(stderr, "%s\n", text.c_str());
}

// Folders, links and anything else that is not a regular file give nullopt, so the log-folder
// scans skip them.
std::optional<platform::FileAttributes> regularFile(const std::string& path) {
  auto attributes = platform::FileManager::attributesOfItem(path);
  if (!attributes || attributes->type != platform::FileAttributes::Type::Regular) return std::nullopt;
  return attributes;
}

// Falls back to the modification date when the platform reports no creation date.
platform::Date creationOf(const platform::FileAttributes& attributes) {
  return attributes.creationDate.value_or(attributes.modificationDate);
}

// Calls the block with the full path of each regular file of the log folder.
template <typename F>
void enumLogFiles(F&& block) {
  std::string folder = KynLogger::logFolder();
  auto names = platform::FileManager::contentsOfDirectory(folder);
  // A missing or unreadable folder means the block is never called.
  if (!names) return;
  for (const std::string& name : *names) {
    std::string path = folder + "/" + name;
    TWYN_LOG_DEBUG("process log file : {}", path);
    if (auto attributes = regularFile(path)) block(path, *attributes);
  }
}

}  // namespace

// ---- class operations ----

std::shared_ptr<KynLogger> KynLogger::instance() {
  // start() runs while this mutex is held. Concurrent first callers therefore get one started
  // logger, but start() must never call instance() itself, because the mutex does not allow
  // re-entry.
  std::lock_guard lock(gKynLoggerInstanceMutex);
  if (!gKynLoggerInstance) {
    // The logger must be owned by a shared_ptr before start(), because start() takes
    // weak_from_this for its observer, sink and Brio logger.
    gKynLoggerInstance = std::make_shared<KynLogger>();
    gKynLoggerInstance->start();
  }
  return gKynLoggerInstance;
}

std::shared_ptr<platform::OperationQueue> KynLogger::sharedQueue() {
  std::lock_guard lock(gQueueMutex);
  if (!gQueue) {
    gQueue = platform::OperationQueue::create("KynLogger");
    // One operation at a time: batches are written in the order they were handed over, and the
    // size check and pruning never overlap a write.
    gQueue->setMaxConcurrentOperationCount(1);
  }
  return gQueue;
}

// The queue is taken out under the lock and waited on outside it, so a thread calling sharedQueue
// meanwhile is not blocked. That call creates a fresh queue.
void KynLogger::freeSharedQueue() {
  std::shared_ptr<platform::OperationQueue> queue;
  {
    std::lock_guard lock(gQueueMutex);
    queue = std::move(gQueue);
  }
  if (queue) queue->waitUntilAllOperationsAreFinished();
}

// The order matters. The timer, the observer and the platform and Brio hooks are removed first so
// that no new lines arrive, then the queue is drained, and only after that is the file closed.
void KynLogger::resetForTesting() {
  std::shared_ptr<KynLogger> logger;
  {
    std::lock_guard lock(gKynLoggerInstanceMutex);
    logger = std::move(gKynLoggerInstance);
  }
  if (logger) {
    logger->clearTimer();
    logger->foregroundObserver_.reset();
    // Uninstalls the platform log sink before the platform level is restored.
    platform::setLogSink(nullptr);
    if (gPlatformLevelBefore) platform::setLogLevel(*gPlatformLevelBefore);
    gPlatformLevelBefore.reset();
    BrioLogger::setShared(nullptr);
  }
  freeSharedQueue();
  // Closing waits until the queue is finished, so no queued batch writes into a handle that is
  // already closed.
  if (logger) {
    std::lock_guard lock(logger->fileMutex_);
    logger->clearFileHandle();
  }
}

void KynLogger::setConsoleEchoEnabled(bool enabled) {
  gConsoleEcho = enabled;
}

std::string KynLogger::logFolder() {
  return KynLogPath::DocPath() + "/log";
}

// ---- creation ----

KynLogger::KynLogger() {
  // Keeps room for a full batch, so pushes below kBatchSize do not reallocate.
  caches_.reserve(kBatchSize);
}

// Syncs lines that were written but not yet synced before closing.
KynLogger::~KynLogger() {
  std::lock_guard lock(fileMutex_);
  clearFileHandle();
}

void KynLogger::start() {
  // Every callback below holds the logger weakly, so none of them keeps it alive.
  std::weak_ptr<KynLogger> weak = weak_from_this();
  foregroundObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kWillEnterForegroundNotification, platform::Value(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->WillEnterForeground();
      });
  // The day file is chosen and opened first. The pruning scan is only queued.
  initLogFile();
  checkLogFile();

  // The logger of the whole program: the platform log and the Brio runtime write through it.
  gPlatformLevelBefore = platform::logLevel();
  // Lets every platform line reach the sink. Filtering is done by KynLogger's own level in
  // logMessage.
  platform::setLogLevel(platform::LogLevel::Debug);
  platform::setLogSink([weak](platform::LogLevel level, const platform::LogSite& site, std::string_view message) {
    auto self = weak.lock();
    // Once the logger is gone, platform lines still reach stderr instead of vanishing.
    if (!self) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
      return;
    }
    self->logMessage(static_cast<int32_t>(level), site.file, site.function, site.line, message);
  });
  BrioLogger::setShared(std::make_shared<KynBrioLogger>(weak));
}

// Uses the current calendar's time zone, so the day file changes at local midnight.
std::string KynLogger::dateString() {
  return platform::Calendar::autoupdatingCurrent()->format(platform::Date::now(), "yyyy-MM-dd");
}

std::string KynLogger::logFile() const {
  std::lock_guard lock(fileMutex_);
  return logFile_;
}

// The path is built outside fileMutex_. When the day has changed, the old handle is synced and
// closed before the new path is opened.
void KynLogger::initLogFile() {
  std::string path = logFolder() + "/" + dateString() + ".log";
  std::lock_guard lock(fileMutex_);
  if (path != logFile_) {
    logFile_ = path;
    clearFileHandle();
  }
  // Also retries an earlier open that failed, because fd_ stays -1 after a failure.
  if (fd_ < 0) openFile();
}

// The day may have changed while the app was in the background, and old files may have aged past
// the cache time.
void KynLogger::WillEnterForeground() {
  initLogFile();
  checkLogFile();
}

// Callers hold fileMutex_. open() below has no O_CREAT, so the folder and an empty file are made
// first.
void KynLogger::openFile() {
  if (logFile_.empty()) return;
  if (!platform::FileManager::fileExists(logFile_)) {
    if (auto parent = KynLogPath::getParentDir(logFile_)) platform::FileManager::createDirectory(*parent);
    platform::FileManager::writeInPlace(logFile_, {});
  }
  // A file that cannot be both read and written is replaced by an empty one.
  if (::access(logFile_.c_str(), R_OK | W_OK) != 0) {
    platform::FileManager::removeItem(logFile_);
    platform::FileManager::writeInPlace(logFile_, {});
  }
  // Closes any earlier handle before the new open. If the open fails, fd_ stays -1 and the next
  // batch tries again.
  clearFileHandle();
  // O_APPEND puts every write at the current end, including after checkLogSizeOperation or
  // clearCurLog truncate the file to 0.
  fd_ = ::open(logFile_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

// Callers hold fileMutex_. Lines written since the last sync are synced before close.
void KynLogger::clearFileHandle() {
  if (fd_ < 0) return;
  if (unsynced_) ::fsync(fd_);
  ::close(fd_);
  fd_ = -1;
  unsynced_ = false;
}

// The timer is taken out under timerMutex_ and invalidated outside it.
void KynLogger::clearTimer() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard lock(timerMutex_);
    timer = std::move(timer_);
  }
  if (timer) timer->invalidate();
}

// ---- accepting lines ----

namespace {
std::mutex gLineObserverMutex;
constinit platform::Immortal<std::shared_ptr<KynLogger::LineObserver>> gLineObserver;
// Lets the line path skip the observer mutex entirely while no test observer is set.
std::atomic<bool> gLineObserved{false};

void observe(int32_t level, const char* file, std::string_view message) {
  std::lock_guard lock(gLineObserverMutex);
  // A null file reaches the observer as "".
  if (*gLineObserver) (**gLineObserver)(level, file ? file : "", std::string(message));
}
}  // namespace

void KynLogger::setLineObserverForTesting(LineObserver observer) {
  std::lock_guard lock(gLineObserverMutex);
  // The flag and the pointer change under the same mutex that observe() takes.
  gLineObserved = static_cast<bool>(observer);
  *gLineObserver = observer ? std::make_shared<LineObserver>(std::move(observer)) : nullptr;
}

// Checks the level before building the item, so a dropped line costs no formatting and no
// allocation.
void KynLogger::logMessage(int32_t level, const char* file, const char* /*func*/, int32_t line,
                           std::string_view message) {
  if (level > logLevel()) return;
  KSLogItem item(level, file ? file : "", line, message);
  if (gLineObserved.load(std::memory_order_relaxed)) observe(level, file, item.msg());
  outPutLog(std::move(item));
}

void KynLogger::logFormatted(int32_t level, const char* file, const char* /*func*/, int32_t line,
                             fmt::string_view format, fmt::format_args args) {
  // No level check here: the log() template has already done it before the arguments were packed.
  KSLogItem item(level, file ? file : "", line, format, args);
  if (gLineObserved.load(std::memory_order_relaxed)) observe(level, file, item.msg());
  outPutLog(std::move(item));
}

void KynLogger::logString(std::string text) {
  // No level check: a pure line is always kept. Once stored as a KSLogItem it keeps its pure form
  // through isPure.
  outPutLog(KSPureLogItem(text));
}

void KynLogger::outPutLog(KSLogItem item) {
  // The console text is built before the item is moved away, and outside lock_.
  std::string console = gConsoleEcho.load(std::memory_order_relaxed) ? item.outputConsole() : std::string();
  bool armTimer = false;
  {
    std::lock_guard lock(lock_);
    caches_.push_back(std::move(item));
    // The first line of a batch starts its clock. timeToSaveLog measures the batch's age from
    // here.
    if (caches_.size() == 1) batchStart_ = platform::Clock::now();
    // With 99 lines, only the first one arms the timer. The 100th hands the batch over at once and
    // leaves the timer as it is.
    if (caches_.size() < kBatchSize) {
      armTimer = !timerArmed_;
      timerArmed_ = true;
    } else {
      asyncSaveLog();
    }
  }
  // One timer waits for the batch under way. It outlives the batches handed over by size: when it
  // fires it writes the batch only once that batch has waited its interval, and waits again for
  // the rest, so a steady stream of lines makes one main-loop timer per interval, not one a batch.
  if (armTimer) scheduleTimer(kBatchInterval);
  // Echoes after lock_ is released, so other loggers do not wait on stderr.
  echo(console);
}

void KynLogger::scheduleTimer(double seconds) {
  // A one-shot timer on the main run loop, holding the logger weakly.
  std::weak_ptr<KynLogger> weak = weak_from_this();
  auto timer = platform::Timer::scheduledSeconds(
      seconds, false,
      [weak] {
        if (auto self = weak.lock()) self->timeToSaveLog();
      },
      platform::RunLoop::main());
  std::shared_ptr<platform::Timer> old;
  {
    std::lock_guard timerLock(timerMutex_);
    // The previous timer is swapped out under the lock and invalidated outside it.
    old = std::exchange(timer_, std::move(timer));
  }
  if (old) old->invalidate();
}

// Suppose the timer fires 5 s after it was armed, but the first batch already left by size and a
// new batch began 2 s ago. Then waited is 2, left is 3, and the timer is armed again for 3 s.
void KynLogger::timeToSaveLog() {
  double left = 0;
  {
    std::lock_guard lock(lock_);
    if (!caches_.empty()) {
      const auto waited = std::chrono::duration<double>(platform::Clock::now() - batchStart_).count();
      if (waited >= kBatchInterval) {
        asyncSaveLog();
      } else {
        left = kBatchInterval - waited;
      }
    }
    // An empty cache or a batch just handed over clears the flag, so the next line arms a new
    // timer.
    timerArmed_ = left > 0;
  }
  // A timer that has fired stays in timer_ until the next one replaces it (dropping it here could
  // drop a timer another thread has just armed).
  if (left > 0) scheduleTimer(left);
}

// lock_ must be held. The batch becomes shared and const, so the queued operation and a flush can
// both read it.
void KynLogger::asyncSaveLog() {
  if (caches_.empty()) return;
  auto batch = std::make_shared<const Batch>(std::move(caches_));
  // The vector is given a known empty state after the move, then regains a full batch's capacity.
  caches_ = Batch();
  caches_.reserve(kBatchSize);
  sharedQueue()->addOperation(std::make_shared<KSLogInvocationOperation>(weak_from_this(), std::move(batch)));
}

// ---- the queue's work ----

void KynLogger::writeLines(const Batch& batch) {
  // Callers hold neither lock. fileMutex_ is taken here.
  if (batch.empty()) return;
  std::lock_guard lock(fileMutex_);
  if (fd_ < 0) openFile();
  // The open failed: this batch is dropped.
  if (fd_ < 0) return;
  // The items' own buffers are gathered by the kernel: the lines are not copied into one text.
  constexpr size_t kGather = 1024;  // at most IOV_MAX pieces a call
  // A batch of 2500 lines goes out in gathers of 1024, 1024 and 452 pieces.
  iovec pieces[kGather];
  size_t next = 0;
  while (next < batch.size()) {
    size_t count = 0;
    for (; count < kGather && next + count < batch.size(); ++count) {
      const std::string_view text = batch[next + count].output();
      pieces[count].iov_base = const_cast<char*>(text.data());
      pieces[count].iov_len = text.size();
    }
    next += count;
    iovec* at = pieces;
    size_t left = count;
    while (left > 0) {
      const ssize_t n = ::writev(fd_, at, static_cast<int>(left));
      // A failed write drops the rest of the batch. unsynced_ is still set, because part of the
      // batch may already be in the file.
      if (n <= 0) {
        unsynced_ = true;
        return;
      }
      // Past the pieces written whole, then into the one written in part.
      size_t done = static_cast<size_t>(n);
      // For pieces of 30, 40 and 50 bytes and n = 50, the first piece is skipped, done becomes 20,
      // and the second piece is advanced to its last 20 bytes.
      while (left > 0 && done >= at->iov_len) {
        done -= at->iov_len;
        ++at;
        --left;
      }
      if (left > 0) {
        at->iov_base = static_cast<char*>(at->iov_base) + done;
        at->iov_len -= done;
      }
    }
  }
  unsynced_ = true;
}

// With a sync at 0 s, batches at 2 s and 4 s skip the sync and the batch at 6 s syncs. Lines not
// yet synced wait for a later batch, a flush or a close.
void KynLogger::synchronizeFile(bool force) {
  std::lock_guard lock(fileMutex_);
  if (fd_ < 0 || !unsynced_) return;
  const platform::MonoTime now = platform::Clock::now();
  if (!force && lastSync_ && now - *lastSync_ < std::chrono::duration<double>(kSyncInterval)) return;
  ::fsync(fd_);
  lastSync_ = now;
  unsynced_ = false;
}

void KynLogger::saveLogThread(const Batch& batch) {
  // A flush under way writes this batch itself.
  if (!canSaveLogOpt_.load()) return;
  // While a flush holds lock_ the flag is false, so an operation that starts then writes nothing.
  // The flush itself writes that batch.
  writeLines(batch);
  synchronizeFile(false);
  // The day file's size after each batch, on the same pass of the queue.
  checkLogSizeOperation();
}

void KynLogger::saveLog(const Batch& batch) {
  writeLines(batch);
}

// The size is taken from the open handle under fileMutex_ and clamped to the int32 range like
// getFileSize. The path is used only when there is no handle.
void KynLogger::checkLogSizeOperation() {
  std::string path;
  int64_t size = -1;
  {
    // The open handle's size is the day file's: one call, no path lookups.
    std::lock_guard lock(fileMutex_);
    path = logFile_;
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
      size = std::min<int64_t>(info.st_size, std::numeric_limits<int32_t>::max());
  }
  if (size < 0) size = KynLogPath::getFileSize(path);
  int64_t megabytes = DataStore::sharedInstance()->commonParm()->maxLogFileSize();
  // A missing or non-positive setting means 6 MB, a cap of 6291456 bytes.
  if (megabytes <= 0) megabytes = 6;
  int64_t cap = megabytes * 1048576;
  if (size < cap) return;
  {
    std::lock_guard lock(fileMutex_);
    if (fd_ >= 0) {
      ::lseek(fd_, 0, SEEK_SET);
      // The handle is appending, so the next line lands at offset 0 of the emptied file.
      if (::ftruncate(fd_, 0) != 0) return;
    } else if (::truncate(path.c_str(), 0) != 0) {
      return;
    }
  }
  // Logged after fileMutex_ is released, because log() goes through outPutLog, which takes lock_.
  // The notice opens a new batch, and it is dropped when the level is below 2.
  log(2, __FILE__, __func__, __LINE__, "超过最大限制，清除log重新写 maxSize:{} fSize:{}", cap, size);
}

void KynLogger::checkLogFile() {
  std::weak_ptr<KynLogger> weak = weak_from_this();
  // Queued, so the scan runs off the caller's thread and after the writes queued before it.
  sharedQueue()->addOperationWithBlock([weak] {
    if (auto self = weak.lock()) self->processCheckLogFile();
  });
}

void KynLogger::processCheckLogFile() {
  int32_t days = DataStore::sharedInstance()->commonParm()->logCacheTime();
  double now = platform::Clock::wallTime();
  enumLogFiles([&](const std::string& path, const platform::FileAttributes& attributes) {
    // The age is truncated to whole days. With a cache time of 7, a file 6 days 23 hours old is
    // age 6 and stays, while one 7 days 1 hour old is age 7 and is removed.
    auto age = static_cast<int64_t>((now - creationOf(attributes).timeIntervalSince1970()) / 86400.0);
    if (age >= days) platform::FileManager::removeItem(path);
  });
}

// ---- flush ----

void KynLogger::flush() {
  // The timer is cleared first, so it cannot hand a batch over while the flush is running.
  clearTimer();
  {
    std::lock_guard lock(lock_);
    timerArmed_ = false;
    canSaveLogOpt_ = false;
    auto queue = sharedQueue();
    // Suspended, the queue starts no further operation. Batches waiting in it are written here in
    // queue order and then cancelled, so none is written twice.
    queue->setSuspended(true);
    for (const auto& operation : queue->operations()) {
      if (auto write = std::dynamic_pointer_cast<KSLogInvocationOperation>(operation)) saveLog(*write->batch());
    }
    queue->cancelAllOperations();
    queue->setSuspended(false);
    // The lines still in memory are newer than every queued batch, so they go last and the file
    // stays in order of acceptance.
    saveLog(caches_);
    caches_.clear();
    canSaveLogOpt_ = true;
  }
  // Outside the lines' lock: a line logged meanwhile (the request thread taking an answer) does
  // not wait for the disk.
  synchronizeFile(true);
}

// ---- reading back ----

std::string KynLogger::logStringBegin(int32_t begin, int32_t end) {
  // A file counts as overlapping when it was modified no earlier than 600 s before begin and
  // created no later than end.
  std::string text;
  try {
    enumLogFiles([&](const std::string& path, const platform::FileAttributes& attributes) {
      double c = creationOf(attributes).timeIntervalSince1970();
      double m = attributes.modificationDate.timeIntervalSince1970();
      TWYN_LOG_DEBUG("tm >= bTime && tc <= eTime, {:.0f}, {}, {:.0f}, {}", m, begin, c, end);
      // Modified 599 s before begin is kept; 601 s before is left out.
      if (m + 600 >= begin && c <= end) {
        auto bytes = platform::FileManager::contentsAtPath(path);
        if (!bytes || bytes->empty()) return;
        std::string content = platform::stringFromData(*bytes);
        // A file that is not valid UTF-8 is skipped whole.
        if (kynIsValidUtf8(content)) text += content;
      }
    });
  } catch (const std::exception&) {
    // An exception while gathering stops the scan, and the text gathered so far is returned.
    log(0, __FILE__, __func__, __LINE__, "log report outof Memory");
  }
  return text;
}

std::optional<std::string> KynLogger::showLogFile() {
  // Built from today's date rather than taken from logFile_, which may still name the previous
  // day.
  std::string today = logFolder() + "/" + dateString() + ".log";
  if (KynLogPath::isFileExist(today)) return today;
  std::optional<std::string> newest;
  double newestTime = 0;
  enumLogFiles([&](const std::string& path, const platform::FileAttributes& attributes) {
    double created = creationOf(attributes).timeIntervalSince1970();
    // Newest by creation. A tie keeps the file listed first. With no regular files, nullopt is
    // returned.
    if (!newest || created > newestTime) {
      newest = path;
      newestTime = created;
    }
  });
  return newest;
}

std::string KynLogger::curLogString() {
  auto path = showLogFile();
  if (!path) return {};
  auto bytes = platform::FileManager::contentsAtPath(*path);
  if (!bytes) return {};
  std::string content = platform::stringFromData(*bytes);
  // Content that is not valid UTF-8 reads as empty.
  return kynIsValidUtf8(content) ? content : std::string();
}

std::vector<std::string> KynLogger::showAllLogFileName() {
  auto names = platform::FileManager::contentsOfDirectory(logFolder());
  if (!names) return {};
  std::vector<std::string> sorted = *names;
  // Names are sorted in descending string order, which puts yyyy-MM-dd names newest day first.
  // Every entry of the folder is listed, regular file or not.
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  return sorted;
}

void KynLogger::clearCurLog() {
  // Takes lock_ before fileMutex_, in the same order as flush. While it holds lock_, no line is
  // added and no flush runs.
  std::lock_guard lock(lock_);
  std::lock_guard fileLock(fileMutex_);
  if (fd_ >= 0) {
    ::fsync(fd_);
    ::lseek(fd_, 0, SEEK_SET);
    // Synced before the truncation, so the last written lines reach the disk before they are cut.
    if (::ftruncate(fd_, 0) != 0) TWYN_LOG_DEBUG("log file not emptied");
    return;
  }
  // With no handle open, the file that showLogFile picks is emptied by path.
  auto path = showLogFile();
  if (path && KynLogPath::isFileExist(*path)) platform::FileManager::writeInPlace(*path, {});
}

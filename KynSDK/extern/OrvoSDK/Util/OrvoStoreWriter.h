#pragma once
// Whole-file writes of the SDKs' stores (the account SDK's tickets, configuration and tables, the
// network service's configuration store), made off the thread that asks for them: the main thread
// and the network service's request thread take answers and must not wait on the disk. Each write
// replaces its file atomically and durably (platform::FileManager::writeAtomically, with its
// fsyncs) on one serial thread of its own, strictly in the order asked, across all files and
// tasks: nothing reaches the disk before what was asked earlier (tickets never before the keychain
// item holding the key that seals them). Two writes of one file (or two tasks of one name) are
// merged, the newer bytes winning, only when nothing else was asked between them. A store reads
// its file when it starts; one read again in the same process waits for the writes asked before
// (waitForWrites). A write that fails is told by the store that asked (its own words, in its own
// log), on the writer's thread. A store kept elsewhere than in a file of its own (the keychain
// item) gives its write as a task of a name, run in the same order. What an operation is told done
// waits for its writes without holding its thread: whenWritten hands the news back to the asking
// queue once every write asked before is made. The process leaves only once the writes asked
// before its exit are made (bounded by kExitWait): a login's tickets are there in the next run even
// when the process leaves right after it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

namespace platform {
class DispatchQueue;
}

class OrvoStoreWriter {
 public:
  // How long the exit of the process waits for the writes asked before it, at most.
  static constexpr std::chrono::seconds kExitWait{5};
  // Told on the writer's thread when a write fails, with the reason; the file keeps what it had.
  using Failure = std::function<void(const std::string& error)>;

  static OrvoStoreWriter& shared();

  // Replaces the file with the bytes, later (permissions as platform::FileManager::writeAtomically
  // takes them). Without `failed`, a failure is logged as the writer's.
  void write(const std::string& path, platform::Data bytes, std::optional<uint32_t> permissions = std::nullopt,
             Failure failed = nullptr);
  // Removes the file, later, after the writes asked before.
  void remove(const std::string& path);
  // Runs the task later on the writer's thread, after the writes asked before; when the last work
  // asked is a task of this name still waiting, this one takes its place. A name is never a file's
  // path.
  void run(const std::string& name, std::function<void()> task);
  // Runs `then` on `queue` once every write, removal and task asked before has been made (or
  // failed, told as usual); never on the calling thread's stack.
  void whenWritten(const std::shared_ptr<platform::DispatchQueue>& queue, std::function<void()> then);
  // The same, bounded: `then` runs once on `queue`, told true when the writes are made, or false
  // once `limit` has passed on that queue's clock without them (a disk that hangs never leaves
  // the one waiting for ever).
  void whenWritten(const std::shared_ptr<platform::DispatchQueue>& queue, std::function<void(bool written)> then,
                   std::chrono::milliseconds limit);
  // Returns once every write and removal asked before has been made.
  void waitForWrites();
  // The same, waiting at most `limit`: false when some were still to be made.
  bool waitForWrites(std::chrono::milliseconds limit);

  OrvoStoreWriter(const OrvoStoreWriter&) = delete;
  OrvoStoreWriter& operator=(const OrvoStoreWriter&) = delete;

 private:
  OrvoStoreWriter();
  // Work asked and not begun, in the order asked: the file's path or the task's name, and the work.
  // An empty name is never merged (a news of writes made).
  struct Pending {
    std::string name;
    std::function<void()> work;
  };
  void put(const std::string& name, std::function<void()> work);
  void runNext();

  std::shared_ptr<platform::DispatchQueue> queue_;
  std::mutex mutex_;
  std::deque<Pending> pending_;
};

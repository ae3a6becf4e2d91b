#pragma once
// Whole-file writes of the SDKs' stores (the account SDK's tickets, configuration and tables, the
// network service's configuration store), made off the thread that asks for them: the main thread
// and the network service's request thread take answers and must not wait on the disk. Each write
// replaces its file atomically and durably (platform::FileManager::writeAtomically, with its
// fsyncs) on one serial thread of its own, in the order asked; while a file's write waits, a newer
// one of the same file replaces it and is made in its own, later turn (never before what was asked
// between them). A store reads its file when it starts; one read again in
// the same process waits for the writes asked before (waitForWrites). A write that fails is told
// by the store that asked (its own words, in its own log), on the writer's thread. A store kept
// elsewhere than in a file of its own (the keychain item) gives its write as a task of a name, run
// in the same order, a newer task of the name replacing one that waits. The process
// leaves only once the writes asked before its exit are made (bounded by kExitWait): a login's
// tickets are there in the next run even when the process leaves right after it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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
  // Runs the task later on the writer's thread, after the writes asked before; a task of this name
  // still waiting is dropped. A name is never a file's path.
  void run(const std::string& name, std::function<void()> task);
  // Returns once every write and removal asked before has been made.
  void waitForWrites();
  // The same, waiting at most `limit`: false when some were still to be made.
  bool waitForWrites(std::chrono::milliseconds limit);

  OrvoStoreWriter(const OrvoStoreWriter&) = delete;
  OrvoStoreWriter& operator=(const OrvoStoreWriter&) = delete;

 private:
  OrvoStoreWriter();
  // Work waiting, by file path or task name (the newest asked of each), with the turn it was asked in (only the newest of a name runs, in its own turn).
  struct Pending {
    std::function<void()> work;
    uint64_t turn = 0;
  };
  void put(const std::string& name, std::function<void()> work);
  void flush(const std::string& name, uint64_t turn);

  std::shared_ptr<platform::DispatchQueue> queue_;
  std::mutex mutex_;
  std::map<std::string, Pending> pending_;
  uint64_t lastTurn_ = 0;
};

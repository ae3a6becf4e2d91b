/*
 * Holds fully built replies under ids until a test releases or drops them. offer checks holding_
 * and moves a matching reply's frames into held_. release and drop first take the entry out of
 * held_. They then write its frames to the session if it still lives, or, for an HTTP exchange,
 * store the outcome in finished_, where the thread blocked in awaitExchange collects it. changed_
 * is signalled when held_ or finished_ gains an entry.
 */
#include "devserver/kyn/KynDevHeldReplies.h"

#include "devserver/kyn/KynDevRequest.h"
#include "devserver/kyn/KynDevSession.h"

void KynDevHeldReplies::hold(const std::string& command, int count, uint64_t uin) {
  std::lock_guard lock(mutex_);
  if (count == 0) {
    holding_.erase({command, uin});
  } else {
    holding_[{command, uin}] = count;
  }
}

void KynDevHeldReplies::stopHolding() {
  std::lock_guard lock(mutex_);
  holding_.clear();
}

bool KynDevHeldReplies::matches(const std::string& command, uint64_t uin) {
  // Commands starting with "kyn." are the server's own; a "*" hold never applies to them.
  const bool business = command.rfind("kyn.", 0) != 0;
  auto it = holding_.end();
  // Most specific key first: this command for this account, then for any account, then "*" for
  // this account, then for any. The first hit wins, and for "kyn." commands the loop stops before
  // the "*" keys.
  for (const auto& key : {std::pair{command, uin}, std::pair{command, uint64_t{0}}, std::pair{std::string("*"), uin},
                          std::pair{std::string("*"), uint64_t{0}}}) {
    if (key.first == "*" && !business) break;
    it = holding_.find(key);
    if (it != holding_.end()) break;
  }
  if (it == holding_.end()) return false;
  // A negative count is never decremented, so it holds until cleared; a count of 2 holds two
  // replies and its key is erased on the second.
  if (it->second > 0 && --it->second == 0) holding_.erase(it);
  return true;
}

uint64_t KynDevHeldReplies::offer(const KynDevRequest& request, const std::shared_ptr<KynDevSession>& session,
                                  std::vector<platform::Data>& frames) {
  // Answering 0 leaves the caller to send the frames itself.
  if (!session || frames.empty()) return 0;
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (!matches(request.command(), request.accountUin)) return 0;
    if (held_.size() >= kMaxHeld) {
      ++refused_;
      return 0;
    }
    auto entry = std::make_shared<Entry>();
    id = nextId_++;
    entry->info = {id, request.command(), request.head.seqNo, request.accountUin};
    entry->session = session;
    entry->frames = std::move(frames);
    entry->exchange = request.transport == KynDevRequest::Transport::Http;
    // Cleared after the move, so the caller's vector is known to be empty.
    frames.clear();
    held_[id] = std::move(entry);
  }
  changed_.notify_all();
  return id;
}

std::vector<platform::Data> KynDevHeldReplies::awaitExchange(uint64_t id, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return finished_.count(id) != 0; })) {
    // Removing the entry makes a later release or drop of this id answer false.
    held_.erase(id);  // waited too long: dropped
    return {};
  }
  auto frames = std::move(finished_[id]);
  finished_.erase(id);
  return frames;
}

void KynDevHeldReplies::finishExchange(const std::shared_ptr<Entry>& entry, bool released) {
  {
    std::lock_guard lock(mutex_);
    // A dropped exchange gets an empty vector, which its waiting thread returns as no frames.
    finished_[entry->info.id] = released ? std::move(entry->frames) : std::vector<platform::Data>{};
  }
  changed_.notify_all();
}

void KynDevHeldReplies::finishAll() {
  stopHolding();
  dropAll();
}

std::vector<KynDevHeldReplies::Held> KynDevHeldReplies::held() const {
  std::lock_guard lock(mutex_);
  std::vector<Held> out;
  for (const auto& [id, entry] : held_) out.push_back(entry->info);
  return out;
}

bool KynDevHeldReplies::waitForHeld(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return held_.size() >= count; });
}

std::shared_ptr<KynDevHeldReplies::Entry> KynDevHeldReplies::take(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = held_.find(id);
  if (it == held_.end()) return nullptr;
  auto entry = std::move(it->second);
  held_.erase(it);
  return entry;
}

bool KynDevHeldReplies::write(const Entry& entry) {
  auto session = entry.session.lock();
  if (!session) return false;
  platform::Data bytes;
  // All frames are joined and go out in one write.
  for (const auto& frame : entry.frames) platform::append(bytes, frame);
  return session->write(bytes);
}

bool KynDevHeldReplies::edit(uint64_t id, const std::function<void(std::vector<platform::Data>&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = held_.find(id);
  if (it == held_.end()) return false;
  change(it->second->frames);
  return true;
}

bool KynDevHeldReplies::writeAhead(uint64_t id, const platform::Data& bytes) {
  std::shared_ptr<KynDevSession> session;
  {
    std::lock_guard lock(mutex_);
    auto it = held_.find(id);
    if (it == held_.end() || it->second->exchange) return false;
    session = it->second->session.lock();
  }
  // The write happens outside the lock.
  return session && session->write(bytes);
}

bool KynDevHeldReplies::release(uint64_t id) {
  auto entry = take(id);
  if (!entry) return false;
  // An exchange's frames go to its waiting thread, not to the session.
  if (entry->exchange) {
    finishExchange(entry, true);
    return true;
  }
  return write(*entry);
}

bool KynDevHeldReplies::drop(uint64_t id) {
  auto entry = take(id);
  if (!entry) return false;
  if (entry->exchange) finishExchange(entry, false);
  return true;
}

size_t KynDevHeldReplies::releaseAll() {
  size_t n = 0;
  // Works on a snapshot; an id another caller takes in the meantime fails and is not counted.
  for (const auto& h : held())
    if (release(h.id)) ++n;
  return n;
}

size_t KynDevHeldReplies::dropAll() {
  size_t n = 0;
  for (const auto& h : held())
    if (drop(h.id)) ++n;
  return n;
}

size_t KynDevHeldReplies::refusedForRoom() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

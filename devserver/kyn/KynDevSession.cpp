/*
 * Keeps one client's state behind two locks: mutex_ guards the account and the session-id map,
 * while writeMutex_ guards the connection pointer and every write or close through it, so a
 * pushing thread and the connection's own thread never interleave their bytes. Once detach has
 * cleared the pointer, write, writeSlowly and sleepFor return false and both closes do nothing.
 */
#include "devserver/kyn/KynDevSession.h"

#include <algorithm>

#include "devserver/DevConnection.h"

KynDevSession::KynDevSession(uint64_t id, KynDevRequest::Transport transport, uint16_t localPort,
                             DevConnection* connection)
    : id_(id), transport_(transport), localPort_(localPort), connection_(connection) {}

void KynDevSession::setAccount(Account account) {
  std::lock_guard lock(mutex_);
  account_ = std::move(account);
}

std::optional<KynDevSession::Account> KynDevSession::account() const {
  std::lock_guard lock(mutex_);
  return account_;
}

void KynDevSession::remember(uint32_t sessionId, LongIdentifier identifier) {
  std::lock_guard lock(mutex_);
  // A session id sent again replaces the identifier remembered for it.
  identifiers_[sessionId] = std::move(identifier);
}

std::optional<KynDevSession::LongIdentifier> KynDevSession::lookup(uint32_t sessionId) const {
  std::lock_guard lock(mutex_);
  auto it = identifiers_.find(sessionId);
  if (it == identifiers_.end()) return std::nullopt;
  return it->second;
}

bool KynDevSession::write(platform::ByteView bytes) {
  std::lock_guard lock(writeMutex_);
  return connection_ && connection_->write(bytes);
}

bool KynDevSession::writeSlowly(platform::ByteView bytes, size_t piece, std::chrono::milliseconds pause) {
  std::lock_guard lock(writeMutex_);
  if (!connection_) return false;
  // The bytes go out in slices of piece bytes; for example, 8 bytes with a piece of 3 are written
  // as 3, 3 and 2.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // The pause comes before every slice but the first, and a sleep that reports the connection
    // ending stops the write with false.
    if (at > 0 && !connection_->sleepFor(pause)) return false;
    if (!connection_->write(bytes.subspan(at, std::min(piece, bytes.size() - at)))) return false;
  }
  return true;
}

void KynDevSession::closeGracefully() {
  std::lock_guard lock(writeMutex_);
  if (connection_) connection_->closeGracefully();
}

void KynDevSession::closeWithReset() {
  std::lock_guard lock(writeMutex_);
  if (connection_) connection_->closeWithReset();
}

bool KynDevSession::sleepFor(std::chrono::milliseconds d) {
  DevConnection* connection;
  {
    // The pointer is copied under writeMutex_ and the lock is dropped before sleeping, so a write
    // from another thread is not held up for the whole pause.
    std::lock_guard lock(writeMutex_);
    connection = connection_;
  }
  return connection ? connection->sleepFor(d) : false;
}

void KynDevSession::detach() {
  std::lock_guard lock(writeMutex_);
  connection_ = nullptr;
}

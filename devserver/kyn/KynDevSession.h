#pragma once
// One client of the long-connection server: a TCP connection for its whole life, or one HTTP
// exchange. It knows the account it speaks for once a B2-keyed packet or a login went through it
// (pushes go out under that B2 key), and the long identifiers behind the session ids its client
// sent, so later packets may leave them out. Writes are serialised: the connection's own thread
// answers while a test thread pushes.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/kyn/KynDevRequest.h"
#include "platform/foundation/Data.h"

class DevConnection;

class KynDevSession {
 public:
  struct Account {
    uint64_t uin = 0;
    platform::Data b2;
    platform::Data b2Key;
  };
  struct LongIdentifier {
    std::string xua;
    std::string deviceInfo;
    std::vector<char> token;
  };

  KynDevSession(uint64_t id, KynDevRequest::Transport transport, uint16_t localPort, DevConnection* connection);

  uint64_t id() const { return id_; }
  KynDevRequest::Transport transport() const { return transport_; }
  uint16_t localPort() const { return localPort_; }

  void setAccount(Account account);
  std::optional<Account> account() const;

  void remember(uint32_t sessionId, LongIdentifier identifier);
  std::optional<LongIdentifier> lookup(uint32_t sessionId) const;

  // TCP only; false without a connection or when it is gone.
  bool write(platform::ByteView bytes);
  // Writes the bytes a few at a time with short pauses.
  bool writeSlowly(platform::ByteView bytes, size_t piece, std::chrono::milliseconds pause);
  void closeGracefully();
  void closeWithReset();
  bool sleepFor(std::chrono::milliseconds d);
  // The connection ended; later writes fail.
  void detach();

 private:
  const uint64_t id_;
  const KynDevRequest::Transport transport_;
  const uint16_t localPort_;
  mutable std::mutex mutex_;
  std::mutex writeMutex_;
  DevConnection* connection_;
  std::optional<Account> account_;
  std::map<uint32_t, LongIdentifier> identifiers_;
};

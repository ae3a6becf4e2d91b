#pragma once
// KynFramePeer: a scripted long-connection peer for the connections' tests. On every connection
// it first plays its greeting, then reads packets by their framing ("kyn" NUL and a big-endian
// total length counting the whole packet), keeps each whole packet, and plays what its responder
// answers for it. A head with another magic, or a length outside 8..16 MiB, ends the connection.
// It knows nothing of a packet's content.

#include <functional>
#include <mutex>
#include <vector>

#include "devserver/TcpServer.h"
#include "devserver/kynconn/PeerAction.h"
#include "platform/foundation/Data.h"

class KynFramePeer : public TcpServer {
 public:
  static constexpr uint32_t kMaxPacketLength = 16 * 1024 * 1024;
  // What to do after a packet (its index counts the packets of all connections).
  using Responder = std::function<std::vector<PeerAction>(const platform::Data& packet, size_t index)>;

  explicit KynFramePeer(std::string name = "kynframes", std::string host = "127.0.0.1", uint16_t port = 0);
  ~KynFramePeer() override;

  void setGreeting(std::vector<PeerAction> actions);
  void setResponder(Responder responder);
  // While paused, connections read nothing more (the client's writes back up).
  void setReadingPaused(bool paused);

  // Every whole packet read so far, in arrival order.
  std::vector<platform::Data> packets() const;
  size_t packetCount() const;

 protected:
  void serve(DevConnection& connection) override;

 private:
  mutable std::mutex mutex_;
  std::vector<PeerAction> greeting_;
  Responder responder_;
  bool readingPaused_ = false;
  std::vector<platform::Data> packets_;
};

/*
 * Serves each connection from a script. It copies and plays the greeting, then reads framed
 * packets in a loop, adds each to the shared packets_ list and plays the responder's actions for
 * it. The greeting, responder and pause flag are read under mutex_ every time, so a test may
 * change them while connections run. The responder is called outside the lock, so it can call
 * packets() itself.
 */
#include "devserver/kynconn/KynFramePeer.h"

#include <cstring>

#include "devserver/DevConnection.h"

namespace {

// Reads four bytes as one big-endian number; bytes 00 00 01 00 give 256.
uint32_t readUint32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

KynFramePeer::KynFramePeer(std::string name, std::string host, uint16_t port)
    : TcpServer(std::move(name), std::move(host), port) {}

KynFramePeer::~KynFramePeer() {
  stop();
}

void KynFramePeer::setGreeting(std::vector<PeerAction> actions) {
  std::lock_guard lock(mutex_);
  greeting_ = std::move(actions);
}

void KynFramePeer::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void KynFramePeer::setReadingPaused(bool paused) {
  std::lock_guard lock(mutex_);
  readingPaused_ = paused;
}

std::vector<platform::Data> KynFramePeer::packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

size_t KynFramePeer::packetCount() const {
  std::lock_guard lock(mutex_);
  return packets_.size();
}

void KynFramePeer::serve(DevConnection& connection) {
  std::vector<PeerAction> greeting;
  {
    std::lock_guard lock(mutex_);
    greeting = greeting_;
  }
  if (!PeerAction::perform(connection, greeting)) return;
  for (;;) {
    // While paused, the flag is checked every 5 ms and nothing is read, so the client's writes
    // stay in the socket. An ending connection stops serve.
    for (;;) {
      bool paused;
      {
        std::lock_guard lock(mutex_);
        paused = readingPaused_;
      }
      if (!paused) break;
      if (!connection.sleepFor(std::chrono::milliseconds(5))) return;
    }
    auto head = connection.readExactly(8);
    if (!head) return;
    static constexpr uint8_t kMagic[4] = {'k', 'y', 'n', 0};
    uint32_t total = readUint32BE(head->data() + 4);
    // A wrong magic or a length out of range returns from serve without reading further.
    if (std::memcmp(head->data(), kMagic, 4) != 0 || total < 8 || total > kMaxPacketLength) return;
    platform::Data packet = std::move(*head);
    // A total of exactly 8 is a packet made only of its head, so nothing more is read.
    if (total > 8) {
      auto rest = connection.readExactly(total - 8);
      if (!rest) return;
      platform::append(packet, *rest);
    }
    Responder responder;
    size_t index;
    {
      std::lock_guard lock(mutex_);
      // The index is taken under the same lock as the push, so it is unique across connections and
      // equals the packet's position in packets_.
      index = packets_.size();
      packets_.push_back(packet);
      responder = responder_;
    }
    // Without a responder nothing is played and the next packet is read.
    if (responder && !PeerAction::perform(connection, responder(packet, index))) return;
  }
}

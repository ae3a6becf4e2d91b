/*
 * Runs one loop for each accepted connection. It opens a session on the server, reads packets
 * framed by their 8-byte start, and passes each whole packet to handlePacket. The answer's frames
 * are joined and written in the way its misbehaviour asks. A failed read, a bad start, a close
 * request or a failed write ends the loop, after which the session is closed on the server.
 */
#include "devserver/kyn/KynDevTcpListener.h"

#include <cstring>
#include <string>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "devserver/kyn/KynDevServer.h"
#include "devserver/kyn/KynDevSession.h"

KynDevTcpListener::KynDevTcpListener(KynDevServer& server, std::string name, std::string host, uint16_t port)
    : TcpServer(std::move(name), std::move(host), port), server_(server) {}

KynDevTcpListener::~KynDevTcpListener() {
  stop();
}

void KynDevTcpListener::serve(DevConnection& connection) {
  auto session = server_.openSession(KynDevRequest::Transport::Tcp, port(), &connection);
  for (;;) {
    auto start = connection.readExactly(8);
    if (!start) break;
    // Bytes 4 to 7 give the big-endian total length, which counts the 8-byte start itself. A total
    // of 8 is therefore a packet with nothing after its start, and the next read asks for 0 bytes.
    const uint32_t total = getUint32BE(start->data() + 4);
    // The start is checked before the rest is read, so a length out of range never decides how
    // much is read.
    if (std::memcmp(start->data(), KynPacketHead::kMagic, 4) != 0 || total < 8 || total > kKynMaxPacketLength) {
      server_.noteError(std::memcmp(start->data(), KynPacketHead::kMagic, 4) != 0
                            ? "tcp: not a packet start"
                            : "tcp: packet length " + std::to_string(total) + " out of range");
      break;
    }
    auto rest = connection.readExactly(total - 8);
    if (!rest) break;
    platform::Data packet = std::move(*start);
    platform::append(packet, *rest);
    KynDevServer::Answer answer = server_.handlePacket(*session, packet);
    if (answer.closeConnection) break;
    // A frameless answer writes nothing and keeps the connection open for the next packet.
    if (answer.frames.empty()) continue;
    platform::Data bytes;
    for (const auto& frame : answer.frames) platform::append(bytes, frame);
    bool open = true;
    using Kind = KynDevMisbehaviour::Kind;
    switch (answer.misbehaviour.kind) {
      case Kind::Delay:
        // The frames are written only if the connection is still open after the delay.
        open = session->sleepFor(answer.misbehaviour.delay) && session->write(bytes);
        break;
      case Kind::CloseFin:
        session->closeGracefully();
        open = false;
        break;
      case Kind::CloseReset:
        session->closeWithReset();
        open = false;
        break;
      case Kind::Truncate:
        // Sends the first half, rounded down (45 bytes send 22), then closes with FIN.
        session->write(platform::ByteView(bytes).first(bytes.size() / 2));
        session->closeGracefully();
        open = false;
        break;
      case Kind::SplitWrites:
        // Splits the frames into 3-byte writes with 1 ms between them.
        open = session->writeSlowly(bytes, 3, std::chrono::milliseconds(1));
        break;
      default:
        open = session->write(bytes);
        break;
    }
    if (!open) break;
  }
  // Every way out of the loop ends here, so the session is closed on each path.
  server_.closeSession(session);
}

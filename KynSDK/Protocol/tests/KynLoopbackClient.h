#pragma once
// A blocking loopback client of the long-connection server for the packet tests: sends packets
// over TCP or as "POST /api" exchanges and reads back whole packets and units. A receive time-out
// guards against a broken server hanging a test; no test waits for it on purpose.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "KynSDK/Common/KynCommon.h"
#include "platform/foundation/Data.h"

namespace kyntest {

class LoopbackClient {
 public:
  explicit LoopbackClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~LoopbackClient() { ::close(fd_); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return connected_; }
  bool send(platform::ByteView bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Exactly n bytes, or none when the peer closes first.
  std::optional<platform::Data> read(size_t n) {
    platform::Data out(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) return std::nullopt;
      got += static_cast<size_t>(r);
    }
    return out;
  }
  // One packet framed by its total length.
  std::optional<platform::Data> readPacket() {
    auto start = read(8);
    if (!start) return std::nullopt;
    uint32_t total = getUint32BE(start->data() + 4);
    if (total < 8 || total > 0x100000) return start;
    auto rest = read(total - 8);
    if (!rest) return std::nullopt;
    platform::append(*start, *rest);
    return start;
  }
  // One streamed unit framed by its length.
  std::optional<platform::Data> readUnit() {
    auto head = read(5);
    if (!head) return std::nullopt;
    uint32_t length = getUint32BE(head->data());
    if (length <= 5 || length > 0x80000) return head;
    auto rest = read(length - 5);
    if (!rest) return std::nullopt;
    platform::append(*head, *rest);
    return head;
  }
  // True when the peer has closed (reads the end of the stream).
  bool closedByPeer() {
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }

  // One "POST /api" exchange as the service's HTTP stream writes it; the reply body, or none.
  static std::optional<platform::Data> post(uint16_t port, platform::ByteView packet, int* status = nullptr) {
    LoopbackClient c(port);
    std::string head = "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:kyn.twynhome.example\r\nContent-Length:" +
                       std::to_string(packet.size()) + "\r\n\r\n";
    if (!c.send(platform::dataFromString(head)) || !c.send(packet)) return std::nullopt;
    std::string reply;
    while (reply.find("\r\n\r\n") == std::string::npos) {
      auto b = c.read(1);
      if (!b) return std::nullopt;
      reply.push_back(static_cast<char>((*b)[0]));
    }
    if (status) *status = std::stoi(reply.substr(9, 3));
    size_t at = reply.find("Content-Length:");
    if (at == std::string::npos) return std::nullopt;
    size_t length = std::stoul(reply.substr(at + 15));
    return length ? c.read(length) : platform::Data();
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace kyntest

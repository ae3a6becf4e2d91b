/*
 * Serves each connection as a series of HTTP requests. For each one it reads the head up to the
 * blank line and a body of its Content-Length, then records the request. If holding, it waits for
 * release, then plays the responder's actions, or an empty 200 without a responder. Holding uses
 * tickets: each held request takes the next number of nextTicket_ and may answer once released_ is
 * above it. release(n) therefore frees the oldest waiters, and turning holding off frees every
 * ticket handed out.
 */
#include "devserver/kynconn/RawHttpPeer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "devserver/DevConnection.h"

namespace {

// The Content-Length of a request head (field names compared without case); 0 when absent.
std::optional<size_t> contentLength(const platform::Data& head) {
  std::string text = platform::stringFromData(head);
  std::string lower = text;
  // The field name is searched in a lowercase copy, while the digits are read from the original at
  // the same offsets. tolower keeps every byte in place, so the offsets match.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The leading CRLF makes the name match only at the start of a header line; "X-Content-Length:"
  // is preceded by "x-" and does not match.
  size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return size_t{0};
  // 17 is the length of "\r\ncontent-length:", so p starts just after the colon.
  size_t p = at + 17;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  size_t value = 0;
  size_t digits = 0;
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
    value = value * 10 + static_cast<size_t>(text[p] - '0');
    // A value longer than 10 digits refuses the head, and the connection ends.
    if (++digits > 10) return std::nullopt;
    ++p;
  }
  // A colon with no digits after it refuses the head. Digits followed by other characters, as in
  // "12abc", still give 12.
  if (digits == 0) return std::nullopt;
  return value;
}

}  // namespace

RawHttpPeer::RawHttpPeer(std::string name, std::string host, uint16_t port)
    : TcpServer(std::move(name), std::move(host), port) {}

RawHttpPeer::~RawHttpPeer() {
  stop();
}

void RawHttpPeer::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void RawHttpPeer::setHolding(bool holding) {
  std::lock_guard lock(mutex_);
  holding_ = holding;
  // Turning holding off sets released_ to nextTicket_, so every request already waiting answers.
  if (!holding) released_ = nextTicket_;
}

void RawHttpPeer::release(size_t n) {
  std::lock_guard lock(mutex_);
  // The count is capped at the tickets handed out, so later requests still wait. With tickets 0 to
  // 2 issued and released_ at 1, release(5) gives 3, and ticket 3 will wait.
  released_ = std::min<uint64_t>(released_ + n, nextTicket_);
}

size_t RawHttpPeer::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::vector<RawHttpPeer::Request> RawHttpPeer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t RawHttpPeer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

platform::Data RawHttpPeer::okReply(const platform::Data& body) {
  platform::Data reply =
      platform::dataFromString("HTTP/1.1 200 OK\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n");
  platform::append(reply, body);
  return reply;
}

// Polls every 2 ms. held_ is lowered on both ways out, so heldCount stays right even when the
// connection ends during the wait.
bool RawHttpPeer::waitWhileHeld(DevConnection& connection, uint64_t ticket) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (ticket < released_) {
        --held_;
        return true;
      }
    }
    if (!connection.sleepFor(std::chrono::milliseconds(2))) {
      std::lock_guard lock(mutex_);
      --held_;
      return false;
    }
  }
}

void RawHttpPeer::serve(DevConnection& connection) {
  static const platform::Data kBlankLine = platform::dataFromString("\r\n\r\n");
  for (;;) {
    auto head = connection.readUntil(platform::ByteView(kBlankLine), kMaxHeadBytes);
    if (!head) return;
    auto length = contentLength(*head);
    // A missing or unreadable length, or a body over 64 MiB, ends the connection.
    if (!length || *length > kMaxBodyBytes) return;
    Request request;
    request.bytes = *head;
    if (*length > 0) {
      auto body = connection.readExactly(*length);
      if (!body) return;
      request.body = *body;
      platform::append(request.bytes, *body);
    }
    Responder responder;
    bool hold;
    uint64_t ticket = 0;
    {
      std::lock_guard lock(mutex_);
      // The index is set under the lock, so indices count requests across all connections in the
      // order they were recorded.
      request.index = requests_.size();
      requests_.push_back(request);
      responder = responder_;
      hold = holding_;
      if (hold) {
        ticket = nextTicket_++;
        ++held_;
      }
    }
    // The responder was copied before the wait, so the one in force when the request was read
    // answers it.
    if (hold && !waitWhileHeld(connection, ticket)) return;
    std::vector<PeerAction> actions =
        responder ? responder(request) : std::vector<PeerAction>{PeerAction::send(okReply({}))};
    if (!PeerAction::perform(connection, actions)) return;
  }
}

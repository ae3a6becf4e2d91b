/*
 * Implements the base connection's default transport operations as no-ops, plus the
 * candidate-address cursor and the debug description that subclasses inherit. getCurrentIpInfo and
 * moveNextIp both hold ipLock_, so the index is compared with the list and used under one lock.
 */
#include "KynSDK/ConnectionMgr/KynConnection.h"

#include <fmt/format.h>

#include "KynSDK/ConnectionMgr/KynBoundRequest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"

KynConnection::KynConnection() = default;

KynConnection::~KynConnection() = default;

int32_t KynConnection::send(platform::Data, int32_t) {
  return 0;
}

void KynConnection::Connect(const char*, int32_t, double) {}

// Answers null rather than throwing when the index is negative or past the end, e.g. index 0 on an
// empty list.
std::shared_ptr<IpInfo> KynConnection::getCurrentIpInfo() const {
  std::lock_guard lock(ipLock_);
  if (currentIpIndex_ < 0 || static_cast<size_t>(currentIpIndex_) >= ipArray_.size()) return nullptr;
  return ipArray_[static_cast<size_t>(currentIpIndex_)];
}

bool KynConnection::moveNextIp() {
  std::lock_guard lock(ipLock_);
  // The index only moves forward and stops at the last entry: with three addresses, index 1 moves
  // to 2 and answers true, index 2 answers false and stays put.
  if (currentIpIndex_ < 0 || static_cast<size_t>(currentIpIndex_) + 1 >= ipArray_.size()) return false;
  ++currentIpIndex_;
  TWYN_LOG_DEBUG("currentIpIndex = {}", currentIpIndex_);
  return true;
}

std::string KynConnection::description() const {
  // Pointers print as their address in angle brackets, so two descriptions show whether the same
  // request objects are bound.
  auto describe = [](const void* object) { return object ? fmt::format("<{}>", object) : std::string("(null)"); };
  std::string text = "$cb(";
  text += fmt::format("className:{},", className());
  text += fmt::format("address:{},", address_);
  text += fmt::format("port:{},", port_);
  text += fmt::format("protocal:{},", protocal_);
  text += fmt::format("handshaked:{},", handshaked_ ? 1 : 0);
  text += fmt::format("handshakeSeqNo:{},", handshakeSeqNo_);
  text += fmt::format("handshakeRequest:{},", describe(handshakeRequest_.get()));
  text += fmt::format("heartBeatRequest:{},", describe(heartBeatRequest_.get()));
  text += fmt::format("ipArrayCnt:{},", ipArray_.size());
  text += fmt::format("currentIpIndex:{},", currentIpIndex_);
  text += fmt::format("apnOnConnect:{},", apnOnConnect_);
  text += fmt::format("needDelayConnect:{},", needDelayConnect_ ? 1 : 0);
  text += fmt::format("requestCount:{},", requestCount());
  // The parent's own description is nested inside this one, so a chain of parents prints in full.
  text += fmt::format("parentConnection:{},", parentConnection_ ? parentConnection_->description() : "(null)");
  text += fmt::format("ipSource:{},", ipSource_);
  text += fmt::format("isRedirectServer:{},", isRedirectServer_ ? 1 : 0);
  return text + ")$ce";
}

#pragma once
// RequestMgr: the table of live requests of the network service, keyed by sequence number. It
// admits requests (refusing them without network or while logging out, cancelling every live one
// when more than 100 are waiting), starts them on the request thread, hands every received packet,
// streamed unit and send result to the request it belongs to, routes the packets the server sends
// on its own (pushes, log commands; taken only when enciphered under the account's B2 or ST key,
// since their uin and command are the packet's own word) and fans the session events out to every
// live request.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Brio/hxp/HXP_PROTOCAL.h"

class KynData;
class Request;

class RequestMgr : public std::enable_shared_from_this<RequestMgr> {
 public:
  static constexpr size_t kMaxLiveRequests = 100;
  static constexpr const char* kNetReachableNotification = "kKynNetReachableNotify";

  // Receives a packet the server sent on its own, by command ("kyn.push", "kyn.logcontrol",
  // "kyn.logupload"); the handler owns the downstream.
  using UnsolicitedHandler = std::function<void(std::unique_ptr<HXP_PROTOCAL::HxpDownstream>)>;

  static std::shared_ptr<RequestMgr> sharedInstance();
  // Cancels nothing: drops the table and the handlers (tests).
  static void resetForTesting();

  void enqueueRequest(const std::shared_ptr<Request>& request);
  void runRequest(const std::shared_ptr<Request>& request);
  void removeRequest(int32_t seqNo);
  void removeAllRequests();
  void cancelRequest(int32_t seqNo);
  int32_t pendingRequestCount();
  static void postNetReachableNotification(bool reachable);
  std::shared_ptr<Request> requestFor(int32_t seqNo);

  // ---- from the session layer (request thread) ----
  void Notify(const std::shared_ptr<KynData>& data);
  void NotifyTLV(const std::shared_ptr<KynData>& data);
  void NotifySendResultState(int32_t state, int32_t length, int64_t tag);
  void NotifyDisconnect();
  void NotifyOpenSessionError();
  void updateRequestTimer();
  void NotifyThreadException();
  // The server answered a packet under the account's B2 ticket with a relogin code (it no longer
  // knows the ticket): once per ticket, every live request that needs the login fails with -603
  // and the app is told to log in again ("KynNeedRelogin").
  void NotifyTicketRefused();
  void NotifyLoginOut();

  bool isLogOuting() const;
  void setIsLogOuting(bool v);

  void setUnsolicitedHandler(const std::string& command, UnsolicitedHandler handler);
  // Hands a downstream to the handler of its command (dropped without one).
  void handleUnsolicited(const std::string& command, std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream);

 private:
  template <typename F>
  void forEachRequest(F&& f);

  mutable std::recursive_mutex queueLock_;
  std::map<int32_t, std::shared_ptr<Request>> dictRequest_;
  std::map<std::string, UnsolicitedHandler> handlers_;
  bool isLogOuting_ = false;
};

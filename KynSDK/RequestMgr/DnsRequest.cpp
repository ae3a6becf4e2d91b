/*
 * Runs the look-up for DnsRequest. A process-wide resolver that can be replaced is read under a
 * mutex, and a detached thread resolves the name against a State object that it shares with the
 * request. Every ending (the answer, a failure, the time-out, the request's destruction) passes
 * through State::end, so the caller's slot is filled and its semaphore released only by the first
 * of them. The thread holds only a weak pointer to the request, so a request destroyed earlier is
 * not kept alive, and its finish step is skipped.
 */
#include "KynSDK/RequestMgr/DnsRequest.h"

#include <thread>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/KynBDHost.h"

namespace {
std::mutex gResolverMutex;
DnsRequest::Resolver gResolver;
}  // namespace

void DnsRequest::setResolver(Resolver resolver) {
  std::lock_guard lock(gResolverMutex);
  gResolver = std::move(resolver);
}

void DnsRequest::State::end(const std::optional<std::string>& address) {
  std::lock_guard lock(mutex);
  // The first end wins. If the time-out ends the request first, the late address is not stored and
  // the semaphore is not released a second time.
  if (ended) return;
  ended = true;
  if (address && ip) ip->setIp(*address);
  if (semaphore) semaphore->release();
}

std::shared_ptr<DnsRequest> DnsRequest::create(std::string host, double timeoutSeconds,
                                               std::shared_ptr<Semaphore> semaphore, std::shared_ptr<Result> ip) {
  auto request = std::make_shared<DnsRequest>();
  request->setCommand("resolveDns");
  request->setRequireLogin(false);
  request->setRequireConnection(false);
  // Truncated to whole seconds: 2.9 becomes 2.
  request->setTimeout(static_cast<int32_t>(timeoutSeconds));
  request->state_->host = std::move(host);
  request->state_->semaphore = std::move(semaphore);
  request->state_->ip = std::move(ip);
  KYN_LOG(0, "dns = {}", request->state_->host);
  return request;
}

DnsRequest::~DnsRequest() {
  // Releasing the request cancels its look-up: a late answer is dropped.
  state_->end(std::nullopt);
}

void DnsRequest::executeRequest() {
  std::lock_guard lock(executeLock_);
  // Runs the look-up at most once, and never after the request has been decided or finished.
  if (finished_ || decided_ || executed_) return;
  executed_ = true;
  beginRunTime_ = now();
  std::weak_ptr<DnsRequest> weak = std::static_pointer_cast<DnsRequest>(shared_from_this());
  // The thread owns its own copy of the State pointer, so the state outlives the request if
  // needed.
  std::thread(resolve, state_, weak).detach();
}

void DnsRequest::resolve(const std::shared_ptr<State>& state, std::weak_ptr<DnsRequest> request) {
  Resolver resolver;
  {
    std::lock_guard lock(gResolverMutex);
    // Copied under the lock so that a concurrent setResolver cannot change the function during the
    // call.
    resolver = gResolver;
  }
  std::optional<std::string> ip = resolver ? resolver(state->host) : KynBDHost::addressForHostname(state->host);
  KYN_LOG(0, "dns = {}, ipStr = {}", state->host, ip.value_or("(null)"));
  state->end(ip);
  // Finishing happens on the request thread, and only if the request still exists.
  performOnRequestThread([request] {
    if (auto self = request.lock()) self->end();
  });
}

void DnsRequest::end() {
  // Does nothing to the slot if the thread has already ended the state with an address.
  state_->end(std::nullopt);
  finishRequest();
}

void DnsRequest::didFail(int32_t code) {
  traceString_->traceFormat("失败:{}", code);
  errorInfo_.sdkCode = code;
  end();
}

void DnsRequest::onRequestTimeout() {
  traceString_->traceStr("超时");
  end();
}

/*
 * Holds the process-wide adapter factory and drives one call. Each proxy asks the factory for its
 * own adapter at construction. execute hands the call to that adapter, and the adapter's answer is
 * forwarded to the plain callbacks with the stored user data.
 */
#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"

namespace {
CgiTaskNativeProxy::AdapterFactory& cgiTaskProxyFactory() {
  // Allocated once and never freed, so it stays valid for any proxy, even during static
  // destruction.
  static auto* factory = new CgiTaskNativeProxy::AdapterFactory();
  return *factory;
}
}  // namespace

void CgiTaskNativeProxy::setAdapterFactory(AdapterFactory factory) {
  cgiTaskProxyFactory() = std::move(factory);
}

CgiTaskNativeProxy::CgiTaskNativeProxy(std::string cgi, std::string command)
    : cgi_(std::move(cgi)), command_(std::move(command)) {
  // An empty factory yields no adapter, and such a proxy fails on execute.
  if (auto& factory = cgiTaskProxyFactory()) adapter_ = factory();
}

CgiTaskNativeProxy::~CgiTaskNativeProxy() {
  // Tells the adapter to forget this proxy, so a late answer does not call back into it.
  if (adapter_) adapter_->detach();
}

void CgiTaskNativeProxy::execute() {
  if (!adapter_) {
    // The failure is reported synchronously, inside execute, before it returns.
    notifyFailure(-500, "no server connection");
    return;
  }
  adapter_->requestStandardCgi(cgi_, command_, params_, this);
}

void CgiTaskNativeProxy::notifySuccess(const std::string& data) {
  if (success_) success_(data, userData_);
}

void CgiTaskNativeProxy::notifyFailure(int code, const std::string& message) {
  if (failure_) failure_(code, message, userData_);
}

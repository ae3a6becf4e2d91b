/*
 * Implements the two adapters. Each call stores the game's proxy and the current request owner.
 * The reply callbacks clear the stored proxy before notifying it, so each request answers at most
 * once, and a detached adapter, whose proxy is null, stays silent.
 */
#include "app/together/THNativeAdapters.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "platform/foundation/Json.h"

void THServiceNativeAdapter::requestStandardCgi(const std::string& cgi, const std::string& command,
                                                const std::map<std::string, std::string>& params,
                                                CgiTaskNativeProxy* proxy) {
  // A new request replaces both the proxy and the owner of any earlier one.
  proxy_ = proxy;
  owner_ = THRequestOwner::current();
  platform::Value dict = platform::Value::emptyDictionary();
  for (const auto& [key, value] : params) dict.set(key, value);
  // If the service refuses to send, the failure is reported at once, with the code and message of
  // a response built from an empty source.
  const bool sent = SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), command, "GET", dict,
                                                                     shared_from_this());
  if (!sent && proxy_) {
    CgiTaskNativeProxy* target = proxy_;
    proxy_ = nullptr;
    THBaseServiceResponse response;
    response.setSourceData(platform::Value());
    target->notifyFailure(response.code(), response.message().value_or(""));
  }
}

void THServiceNativeAdapter::requestServiceResponseWithProtocol(SNSRequestService&,
                                                                const std::shared_ptr<SNSResponseProtocol>& reply) {
  // Holds a strong reference so the adapter survives its own callback even if the proxy drops it
  // while being notified.
  auto self = shared_from_this();
  if (!proxy_) return;
  THBaseServiceResponse response;
  // Withdrawn, or asked by an account, couple or store that is gone: the game hears it withdrawn.
  if ((reply && reply->isCancelled()) || !owner_.isCurrent()) {
    response.setCode(THBaseServiceResponse::kCancelledCode);
  } else {
    response.setSourceData(reply ? reply->jsonData() : platform::Value());
  }
  CgiTaskNativeProxy* target = proxy_;
  proxy_ = nullptr;
  if (response.success()) {
    const platform::Value* data = response.sourceData().find(platform::Value("data"));
    // Success passes the reply's "data" member as JSON text. It is "null" when the member is
    // missing or cannot be written.
    target->notifySuccess(platform::Json::write(data ? *data : platform::Value()).value_or("null"));
  } else {
    target->notifyFailure(response.code(), response.message().value_or(""));
  }
}

void THImageDownloadNativeAdapter::downloadImage(const std::string& url, ImageDownloadNativeProxy* proxy) {
  proxy_ = proxy;
  owner_ = THRequestOwner::current();
  SLResourceManager::sharedManager()->requestResourceWithUrl(url, shared_from_this());
}

void THImageDownloadNativeAdapter::cancel(const std::string& url) {
  SLResourceManager::sharedManager()->cancelRequestByUrl(url);
}

void THImageDownloadNativeAdapter::detach() {
  if (!proxy_) return;
  proxy_ = nullptr;
  // Also unregisters the adapter from the resource manager, so no callback for this download comes
  // back.
  SLResourceManager::sharedManager()->removeRequestWithDelegate(shared_from_this());
}

bool THImageDownloadNativeAdapter::managerDidResourceLoaded(SLResourceManager&,
                                                            const std::shared_ptr<SLResource>& resource) {
  auto self = shared_from_this();
  ImageDownloadNativeProxy* target = proxy_;
  proxy_ = nullptr;
  // A download with no proxy still returns true, so the manager treats the callback as handled.
  if (!target) return true;
  // Asked for an account, couple or store that is gone: the game of now is not shown it.
  if (resource && !resource->cachePath.empty() && owner_.isCurrent()) {
    target->notifySuccess(resource->cachePath);
  } else {
    target->notifyFailure(1, ImageDownloadNativeProxy::kFailureMessage);
  }
  return true;
}

bool THImageDownloadNativeAdapter::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) {
  auto self = shared_from_this();
  ImageDownloadNativeProxy* target = proxy_;
  proxy_ = nullptr;
  if (target) target->notifyFailure(1, ImageDownloadNativeProxy::kFailureMessage);
  return true;
}

/*
 * Wraps one settings CGI call as a delegate object that carries its reply factory, parser and
 * completion. send fills a fresh request, resolves the CGI path and hands the request to the
 * shared SNSRequestService. The service later calls either requestServiceResponseWithProtocol or
 * requestServiceDidCancelWithProtocol; when sending fails outright, a main-queue task reports a
 * failure instead. Every path moves finish_ out and clears it before calling it, so a request
 * answers its caller at most once.
 */
#include "app/shell/settings/THServiceRequest.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/shell/THAccount.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/DispatchQueue.h"

platform::Value THServiceRequest::commonParameters() {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("plat", "1");
  if (auto uin = THAccount::uin()) {
    params.set("uin", *uin);
    params.set("opuin", *uin);
  }
  return params;
}

void THServiceRequest::send(const std::string& cgiName, const std::optional<std::string>& command,
                            const std::string& method, const platform::Value& params,
                            std::function<std::shared_ptr<THBaseServiceResponse>()> makeResponse, Parse parse,
                            Finish finish) {
  auto request = std::make_shared<THServiceRequest>();
  // The owner is captured at send time. The reply compares it with whoever is current at that
  // moment, to tell that the account, couple or store changed in between.
  request->owner_ = THRequestOwner::current();
  request->makeResponse_ = std::move(makeResponse);
  request->parse_ = std::move(parse);
  request->finish_ = std::move(finish);
  const std::string url = THBaseService::cgiPathWithCgiName(cgiName);
  auto service = SNSRequestService::sharedService();
  // The command overload is taken only when a command was given; otherwise the loader's own
  // default command applies.
  const bool sent = command ? service->requestToURL(url, command, method, params, request)
                            : service->requestToURL(url, method, params, request);
  if (sent) return;
  // Not sent at all: the caller still hears of it once, as of a failed request.
  platform::DispatchQueue::main()->async([request] {
    // Without a factory, a plain THBaseServiceResponse carries the failure code.
    auto response = request->makeResponse_ ? request->makeResponse_() : std::make_shared<THBaseServiceResponse>();
    response->setCode(kRequestFailedCode);
    Finish finish = std::move(request->finish_);
    request->finish_ = nullptr;
    if (finish) finish(response);
  });
}

void THServiceRequest::requestServiceResponseWithProtocol(SNSRequestService&,
                                                          const std::shared_ptr<SNSResponseProtocol>& protocol) {
  THBaseService::correctServerTimeWithResponseProtocal(*protocol);
  auto response = makeResponse_ ? makeResponse_() : std::make_shared<THBaseServiceResponse>();
  // A cancelled protocol skips the owner check and falls through to the success test. Only a live
  // answer whose owner is no longer current is turned into a cancel.
  if (!protocol->isCancelled() && !owner_.isCurrent()) {
    // Asked by an account, couple or store that is gone: nothing of it is parsed or shown.
    response->setCode(THBaseServiceResponse::kCancelledCode);
  } else if (protocol->isSuccess()) {
    const platform::Value json = protocol->jsonData();
    response->setSourceData(json);
    // The code comes from setSourceData, so a successful transport with a non-zero answer code
    // still skips the parser.
    if (response->success() && parse_) parse_(*response, json);
  } else {
    response->setCode(kRequestFailedCode);
  }
  // Called once: a second answer to the same request finds nothing to call.
  Finish finish = std::move(finish_);
  finish_ = nullptr;
  // Dropping parse_ releases whatever the parser lambda captured once the answer is handled.
  parse_ = nullptr;
  if (finish) finish(response);
}

void THServiceRequest::requestServiceDidCancelWithProtocol(SNSRequestService&,
                                                           const std::shared_ptr<SNSResponseProtocol>&) {
  auto response = makeResponse_ ? makeResponse_() : std::make_shared<THBaseServiceResponse>();
  response->setCode(THBaseServiceResponse::kCancelledCode);
  Finish finish = std::move(finish_);
  finish_ = nullptr;
  parse_ = nullptr;
  if (finish) finish(response);
}

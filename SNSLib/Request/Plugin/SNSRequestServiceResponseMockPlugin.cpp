/*
 * Before the request service sends an item, checks whether its URL is mocked. If it is, builds a
 * successful response whose raw data is the mocked text, hands it straight to the item's delegate,
 * and vetoes the send.
 */
#include "SNSLib/Request/Plugin/SNSRequestServiceResponseMockPlugin.h"

#include "SNSLib/Request/Plugin/SNSRequestMockUtil.h"
#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestItem.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "platform/foundation/Log.h"

std::optional<bool> SNSRequestServiceResponseMockPlugin::serviceShouldSendWithItem(
    SNSRequestService& service, const std::shared_ptr<SNSRequestItem>& item) {
  // Returning true lets the item be sent as usual, which happens for any missing piece or an
  // unmocked URL.
  if (!item) return true;
  auto request = item->requestProtocol();
  if (!request || !request->url() || !SNSRequestMockUtil::canMockUrl(*request->url())) return true;
  TWYN_LOG_INFO("【mock】request:{}", *request->url());
  auto response = std::make_shared<SNSResponseProtocol>();
  // The response is always marked as a success, even when the model chooses the error text; the
  // error is carried only in the text.
  response->setIsSuccess(true);
  response->setUrl(request->url());
  response->setRequestParam(request->param());
  response->setRawData(platform::dataFromString(SNSRequestMockUtil::mockedResultWithUrl(*request->url(), request->param())));
  // Delivered synchronously inside the send check. With no delegate the answer is dropped, but the
  // send is still vetoed.
  if (auto delegate = item->delegate()) delegate->requestServiceResponseWithProtocol(service, response);
  return false;
}

/*
 * Connects this app with the messaging app through one process-wide State. registerApp stores the
 * app id and publishes the registration. sendReq and sendResp store a record on the shared
 * pasteboard and then open the messaging app's URL, while auth and pay put their arguments in the
 * URL itself. Answers come back as URLs to this app's scheme: handleOpenURL tries the auth
 * callback, then the pay callback, then a stored record, and hands results to the delegate. A
 * response is delivered only while the matching share, auth or pay marker is pending, and each
 * delivery clears it.
 */
#include "share/PYApi.h"

#include <optional>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/URLOpener.h"
#include "platform/foundation/Value.h"
#include "share/AppCommunicate.h"
#include "share/AppCommunicateData.h"
#include "share/GetMessageFromPYReq.h"
#include "share/LaunchFromPYReq.h"
#include "share/PXApiRegister.h"
#include "share/ParleyApiUtil.h"
#include "share/PayReq.h"
#include "share/PayResp.h"
#include "share/SendAuthReq.h"
#include "share/SendAuthResp.h"
#include "share/SendMessageToPYReq.h"
#include "share/SendMessageToPYResp.h"
#include "share/ShowMessageFromPYReq.h"
#include "share/URLArgumentEscaping.h"

namespace {

constexpr const char* kInstallUrl = "https://parley.example.com/download";
constexpr const char* kApiVersion = "1.4";

// An authorisation on its way: the state sent to Parley and the one the app gave.
struct PendingAuth {
  // Sent in the request and compared with the state that comes back.
  std::string wireState;
  // The app's own state, possibly empty, handed back in the response in place of the wire state.
  std::string appState;
};

struct State {
  // Set by registerApp. While it is empty, callbacks are not recognised and URL-based requests
  // fail.
  std::string appId;
  // The conversation account of the last incoming record. It rides on the next outgoing record and
  // is cleared on each send or open.
  std::string account;
  // Set after a message request is sent. A share answer is delivered only while it is set, and
  // delivery clears it.
  bool pendingShare = false;
  std::optional<PendingAuth> pendingAuth;
  bool pendingPay = false;
};

State& state() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<State> sHolder;
  State& s = *sHolder;
  return s;
}

// NotMine lets the next handler try the URL, Refused ends handling with NO, and Accepted means the
// delegate got a response.
enum class Callback { NotMine, Refused, Accepted };

// Whether the application that opened a URL is the one that answers Parley's scheme.
bool fromParley(const std::string& sourceApplication) {
  if (sourceApplication.empty()) return false;
  // Only URLs opened by the application registered for the messaging app's scheme are handled.
  return platform::URLOpener::shared().applicationForScheme(ParleyApiUtil::kParleyScheme) == sourceApplication;
}

// The query of a URL: after the first "?", up to a "#".
std::string queryOf(const std::string& url) {
  auto q = url.find('?');
  if (q == std::string::npos) return "";
  auto end = url.find('#', q + 1);
  return url.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
}

std::optional<std::string> param(const std::map<std::string, std::string>& params, const char* key) {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

std::string madeUpState() {
  return platform::hexString(platform::secureRandomBytes(16));
}

Callback authCallback(const std::string& url, const std::shared_ptr<PYApiDelegate>& delegate) {
  State& s = state();
  if (s.appId.empty() || !url.starts_with(s.appId + "://oauth")) return Callback::NotMine;
  auto params = PYApi::parseURLParams(queryOf(url));
  // An unexpected or mismatched callback is refused but leaves any pending authorisation in place,
  // so the real answer can still match it.
  if (!s.pendingAuth) return Callback::Refused;
  auto returned = param(params, "state");
  auto unescaped = returned ? urlArgumentUnescapedString(*returned) : std::nullopt;
  if (!unescaped || *unescaped != s.pendingAuth->wireState) return Callback::Refused;
  // Copied before the reset so the app's own state is still at hand.
  PendingAuth answered = *s.pendingAuth;
  s.pendingAuth.reset();

  auto resp = std::make_shared<SendAuthResp>();
  auto code = param(params, "code");
  // No code gives -1, the code "authdeny" gives -4, and anything else is success carrying that
  // code.
  if (!code) {
    resp->setErrCode(-1);
  } else if (*code == "authdeny") {
    resp->setErrCode(-4);
  } else {
    resp->setErrCode(0);
    resp->setCode(*code);
  }
  if (auto reason = param(params, "reason")) resp->setErrStr(*reason);
  resp->setState(answered.appState);
  if (delegate) delegate->onResp(resp);
  return Callback::Accepted;
}

Callback payCallback(const std::string& url, const std::shared_ptr<PYApiDelegate>& delegate) {
  State& s = state();
  if (s.appId.empty()) return Callback::NotMine;
  std::string prefix = s.appId + "://pay/";
  // Something must follow <appId>://pay/; a bare prefix is not taken as a pay callback.
  if (!url.starts_with(prefix) || url.size() <= prefix.size()) return Callback::NotMine;
  if (!s.pendingPay) return Callback::Refused;
  // Cleared before the response is built, so a repeated callback is refused.
  s.pendingPay = false;

  auto params = PYApi::parseURLParams(queryOf(url));
  auto resp = std::make_shared<PayResp>();
  resp->setReturnKey(param(params, "returnKey").value_or(""));
  resp->setErrCode(platform::Value(param(params, "ret").value_or("")).intValue());
  resp->setErrStr(param(params, "notifyStr").value_or(""));
  if (delegate) delegate->onResp(resp);
  return Callback::Accepted;
}

// A record of Parley for this app, read and consumed.
bool handleRecord(const std::shared_ptr<PYApiDelegate>& delegate) {
  State& s = state();
  auto record = AppCommunicate::appCommunicateDataForAppID(s.appId);
  if (!record) return false;
  // Requests from the messaging app are delivered only when the decoded request has the class its
  // command promises; responses are delivered only when one is pending.
  switch (record->command()) {
    case AppCommunicateData::kCommandMediaMessage:
    case AppCommunicateData::kCommandGetMessageRequest:
    case AppCommunicateData::kCommandLaunchRequest: {
      // The account is kept even when the request then turns out not to fit.
      s.account = record->conversationAccount();
      auto req = record->DataToReq();
      bool fits = record->command() == AppCommunicateData::kCommandMediaMessage
                      ? std::dynamic_pointer_cast<ShowMessageFromPYReq>(req) != nullptr
                  : record->command() == AppCommunicateData::kCommandGetMessageRequest
                      ? std::dynamic_pointer_cast<GetMessageFromPYReq>(req) != nullptr
                      : std::dynamic_pointer_cast<LaunchFromPYReq>(req) != nullptr;
      if (!fits) return false;
      // The delegate is not null here, because handleOpenURL checks it before calling.
      delegate->onReq(req);
      return true;
    }
    case AppCommunicateData::kCommandShareAnswer:
    case AppCommunicateData::kCommandSendMessageResponse: {
      auto resp = std::dynamic_pointer_cast<SendMessageToPYResp>(record->DataToResp());
      if (!resp || !s.pendingShare) return false;
      s.pendingShare = false;
      s.account = record->conversationAccount();
      delegate->onResp(resp);
      return true;
    }
    case AppCommunicateData::kCommandAuthResponse: {
      auto resp = std::dynamic_pointer_cast<SendAuthResp>(record->DataToResp());
      if (!resp || !s.pendingAuth) return false;
      const platform::Value& returned = record->propertList()["state"];
      // The record's state must equal the wire state; the delegate then sees the app's own state
      // instead.
      if (!returned.isString() || returned.string() != s.pendingAuth->wireState) return false;
      resp->setState(s.pendingAuth->appState);
      s.pendingAuth.reset();
      s.account = record->conversationAccount();
      delegate->onResp(resp);
      return true;
    }
    // Other commands carry nothing to deliver, but they still update the account and count as
    // handled.
    default:
      s.account = record->conversationAccount();
      return true;
  }
}

}  // namespace

bool PYApi::registerApp(const std::string& appId) {
  return registerApp(appId, "");
}

bool PYApi::registerApp(const std::string& appId, const std::string& description) {
  if (appId.empty()) return false;
  // The id is stored before publishing, so it stays set even when publishing fails.
  state().appId = appId;
  return PXApiRegister::registerApp(appId, description);
}

bool PYApi::isPYAppInstalled() {
  std::string url = ParleyApiUtil::getParleyUrl(state().appId);
  return !url.empty() && ParleyApiUtil::canOpenURL(url);
}

bool PYApi::isPYAppSupportApi() {
  return ParleyApiUtil::isPYAppSupportApi();
}

std::string PYApi::getPYAppInstallUrl() {
  return kInstallUrl;
}

std::string PYApi::getApiVersion() {
  return kApiVersion;
}

bool PYApi::openPYApp() {
  State& s = state();
  std::string url = ParleyApiUtil::getParleyUrl(s.appId);
  if (url.empty()) return false;
  // Opening the app starts a fresh exchange, so the kept account is dropped.
  s.account.clear();
  return ParleyApiUtil::openURL(url);
}

bool PYApi::handleOpenURL(const std::string& url, const std::string& sourceApplication,
                          const std::shared_ptr<PYApiDelegate>& delegate) {
  if (!delegate || !fromParley(sourceApplication)) return false;
  switch (authCallback(url, delegate)) {
    case Callback::Accepted:
      return true;
    case Callback::Refused:
      return false;
    case Callback::NotMine:
      break;
  }
  switch (payCallback(url, delegate)) {
    case Callback::Accepted:
      return true;
    case Callback::Refused:
      return false;
    case Callback::NotMine:
      break;
  }
  if (!ParleyApiUtil::isAppOpenUrl(url, state().appId)) return false;
  return handleRecord(delegate);
}

bool PYApi::handleAuthOpenUrl(const std::string& url, const std::string& sourceApplication,
                              const std::shared_ptr<PYApiDelegate>& delegate) {
  // Unlike handleOpenURL, this accepts a null delegate: the response is then discarded, but the
  // pending authorisation is still consumed.
  return fromParley(sourceApplication) && authCallback(url, delegate) == Callback::Accepted;
}

bool PYApi::handlePayOpenUrl(const std::string& url, const std::string& sourceApplication,
                             const std::shared_ptr<PYApiDelegate>& delegate) {
  return fromParley(sourceApplication) && payCallback(url, delegate) == Callback::Accepted;
}

bool PYApi::sendReq(const std::shared_ptr<BaseReq>& req) {
  if (!req) return false;
  State& s = state();
  auto authReq = std::dynamic_pointer_cast<SendAuthReq>(req);
  // On iOS 7 and later an auth request goes out as URL parameters through auth; below that it
  // travels in a pasteboard record.
  if (authReq && ParleyApiUtil::isiOS7plus()) return auth(authReq);

  std::shared_ptr<BaseReq> toSend = req;
  std::optional<PendingAuth> pendingAuth;
  if (authReq) {
    // The record carries a state of its own when the app gives none, so the answer can be matched.
    auto copy = std::make_shared<SendAuthReq>(*authReq);
    // The caller's request is left untouched; only the copy gets the made-up state.
    if (copy->state().empty()) copy->setState(madeUpState());
    pendingAuth = PendingAuth{copy->state(), authReq->state()};
    toSend = copy;
  }
  auto record = std::make_shared<AppCommunicateData>();
  record->setConversationAccount(s.account);
  if (!record->ReqToData(toSend)) return false;
  if (!AppCommunicate::setAppCommunicateData(record, s.appId)) return false;
  // The account is cleared once the record is stored, even if opening the URL then fails.
  s.account.clear();
  if (!ParleyApiUtil::openURL(ParleyApiUtil::getParleyUrl(s.appId, "sendreq/?"))) return false;
  // Pending markers are set only after the URL opened, so a failed send does not wait for an
  // answer. A newer authorisation replaces any earlier pending one.
  if (std::dynamic_pointer_cast<SendMessageToPYReq>(req)) s.pendingShare = true;
  if (pendingAuth) s.pendingAuth = pendingAuth;
  return true;
}

bool PYApi::sendResp(const std::shared_ptr<BaseResp>& resp) {
  if (!resp) return false;
  State& s = state();
  auto record = std::make_shared<AppCommunicateData>();
  record->setConversationAccount(s.account);
  record->setReturnFromApp(true);
  // Result, return flag and account are set before RespToData, which reads them.
  record->setResult(resp->errCode());
  if (!record->RespToData(resp)) return false;
  if (!AppCommunicate::setAppCommunicateData(record, s.appId)) return false;
  s.account.clear();
  return ParleyApiUtil::openURL(ParleyApiUtil::getParleyUrl(s.appId, "sendresp/?"));
}

bool PYApi::safeSendReq(const std::shared_ptr<BaseReq>& req) {
  // Only auth and pay requests go by URL here; any other request, or null, gives NO.
  if (auto authReq = std::dynamic_pointer_cast<SendAuthReq>(req)) return auth(authReq);
  if (auto payReq = std::dynamic_pointer_cast<PayReq>(req)) return pay(payReq);
  return false;
}

bool PYApi::auth(const std::shared_ptr<SendAuthReq>& req) {
  if (!req || req->scope().empty()) return false;
  State& s = state();
  if (s.appId.empty()) return false;
  // A missing app state is replaced by random hex, so the callback can still be matched.
  std::string wireState = req->state().empty() ? madeUpState() : req->state();
  std::string url = ParleyApiUtil::getParleyUrl(s.appId, "auth/?scope=" + urlArgumentEscapedString(req->scope()) +
                                                             "&state=" + urlArgumentEscapedString(wireState));
  s.account.clear();
  if (!ParleyApiUtil::openURL(url)) return false;
  s.pendingAuth = PendingAuth{wireState, req->state()};
  return true;
}

bool PYApi::pay(const std::shared_ptr<PayReq>& req) {
  // All five texts are required. timeStamp is sent as a decimal number, and signType is fixed to
  // SHA1.
  if (!req || req->package().empty() || req->partnerId().empty() || req->prepayId().empty() || req->sign().empty() ||
      req->nonceStr().empty())
    return false;
  State& s = state();
  if (s.appId.empty()) return false;
  std::string url = ParleyApiUtil::getParleyUrl(
      s.appId, "pay/?nonceStr=" + urlArgumentEscapedString(req->nonceStr()) +
                   "&package=" + urlArgumentEscapedString(req->package()) +
                   "&partnerId=" + urlArgumentEscapedString(req->partnerId()) + "&prepayId=" +
                   urlArgumentEscapedString(req->prepayId()) + "&timeStamp=" + std::to_string(req->timeStamp()) +
                   "&sign=" + urlArgumentEscapedString(req->sign()) + "&signType=" + urlArgumentEscapedString("SHA1"));
  s.account.clear();
  if (!ParleyApiUtil::openURL(url)) return false;
  s.pendingPay = true;
  return true;
}

std::map<std::string, std::string> PYApi::parseURLParams(const std::string& query) {
  std::map<std::string, std::string> params;
  size_t start = 0;
  // Splits on "&" and cuts each piece at its first "=". A piece without "=" is dropped, a value
  // stops at a second "=", a repeated key keeps its last value, and values are not unescaped.
  // "a=1&b&c=x=y&a=2" gives a→"2" and c→"x". The "<=" lets a trailing empty piece be visited
  // harmlessly.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(start, end - start);
    auto eq = piece.find('=');
    if (eq != std::string::npos) {
      auto second = piece.find('=', eq + 1);
      params[piece.substr(0, eq)] =
          piece.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
    }
    start = end + 1;
  }
  return params;
}

std::string PYApi::registeredAppId() {
  return state().appId;
}

std::string PYApi::keptConversationAccount() {
  return state().account;
}

void PYApi::resetForTesting() {
  // Replaces the whole state: the app id, the account and every pending marker.
  state() = State{};
}

/*
 * Carries one HTTP exchange for a handler. communicateWithSeverAsync fills and wraps the request,
 * checks the host, and starts a URL connection and a one-second ticker on the calling thread's
 * loop. The connection callbacks grow the reply buffer, reset the silence clock, and finally
 * unwrap the reply or report an error; tick and connectionDidFailWithError turn long silence into
 * error -1005. Every outcome reaches the handler through the weak delegate. All state sits behind
 * one recursive mutex, because tick and the handler's report re-enter it from inside locked
 * callbacks.
 */
#include "crashreport/network/CommunicateInterface.h"

#include <algorithm>
#include <chrono>

#include "crashreport/model/AnaModel.h"
#include "crashreport/protocol/AnaUvoWrapHelper.h"
#include "crashreport/util/AnaErrorPopulator.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

AnalyticsError sdkError(int64_t code, const std::string& description) {
  return AnalyticsError{AnalyticsError::kDomain, code, description};
}

}  // namespace

CommunicateInterface::CommunicateInterface(std::string servUrl, std::string requestKey, std::string requestServant,
                                           std::string requestFunc, int32_t zipAlg, int32_t encAlg,
                                           std::optional<std::string> encKey, std::optional<std::string> encPubKey)
    : servUrl_(std::move(servUrl)),
      requestServant_(std::move(requestServant)),
      requestFunc_(std::move(requestFunc)),
      requestKey_(std::move(requestKey)),
      zipAlg_(zipAlg),
      encAlg_(encAlg),
      encKey_(std::move(encKey)),
      encPubKey_(std::move(encPubKey)) {}

CommunicateInterface::~CommunicateInterface() {
  if (connection_) connection_->cancel();
  if (timer_) timer_->invalidate();
}

void CommunicateInterface::communicateWithSeverAsync(const std::shared_ptr<NSRequestPackage>& request,
                                                     std::weak_ptr<AnaCommunicationRequestDelegate> delegate,
                                                     int32_t timeout) {
  std::lock_guard lock(mutex_);
  // A second call while an exchange runs is ignored. The running flag is cleared by the time-out
  // and by the ending callbacks, so a retry can call again.
  if (isRunning_) {
    TWYN_LOG_ERROR("ERROR: alreay called communicateWithSeverAsync, will not run again");
    return;
  }
  // An expired delegate leaves the previous one in place.
  if (!delegate.expired()) delegate_ = std::move(delegate);
  // This failure returns before the exchange is marked running.
  if (!AnaNetworkUtil::networkAvaliable()) {
    TWYN_LOG_ERROR("ERROR: net work not ava, will not upload");
    fail(sdkError(11, "error network not avaliable"));
    return;
  }
  isRunning_ = true;
  isFinish_ = false;
  cancelled_ = false;
  redirectRefused_ = false;

  auto model = AnaModel::getDefualtAnaModel();
  // Empty identity fields are filled from the app model, changing the caller's request object in
  // place.
  if (request->reserved.empty()) request->reserved = model->reserved().value_or("");
  if (request->appVerBuild.empty()) request->appVerBuild = model->appVerbuild().value_or("");
  if (request->bundleId.empty()) request->bundleId = model->bundleId().value_or("");

  std::optional<AnalyticsError> wrapError;
  AnaUvoWrapHelper helper;
  auto bytes =
      helper.createReqData(*request, requestKey_, requestServant_, requestFunc_, zipAlg_, encAlg_, encKey_, &wrapError);
  if (!bytes) {
    TWYN_LOG_ERROR("ERROR: error create uvo request data, will not send request");
    fail(wrapError.value_or(sdkError(7, "error create req uvo model")));
    return;
  }
  // Kept so that redirects can re-post the identical bytes.
  retryPostData_ = std::move(*bytes);
  if (servUrl_.empty()) {
    fail(sdkError(15, "error request server url is nil"));
    return;
  }
  if (!AnalyticsSettings::isUploadURLAllowed(servUrl_)) {
    TWYN_LOG_ERROR("ERROR: {} is not an upload host, will not send request", servUrl_);
    fail(sdkError(15, "error request server url is not an upload host"));
    return;
  }

  // For example, timeout 0 on Wi-Fi gives nTimeOut_ 30, a first allowance nDoTimeOut_ of 45 until
  // the reply starts, and a platform time-out requestTimeout_ of 46.
  nTimeOut_ = timeout > 0 ? timeout : (AnaNetworkUtil::activeWLAN() ? 30 : 60);
  // Drops any connection left over from an earlier attempt so that its callbacks cannot mix with
  // this one.
  cancelConnection();
  nTimeOutCount_ = 0;
  lastTraffic_ = platform::Clock::now();
  nDoTimeOut_ = static_cast<int32_t>(nTimeOut_ * 1.5);
  // The ticker lasts across retries on the same engine and is made only when none exists. It holds
  // a weak pointer, so it does not keep the engine alive.
  if (!timer_) {
    std::weak_ptr<CommunicateInterface> weak = weak_from_this();
    timer_ = platform::Timer::scheduledSeconds(1.0, true, [weak] {
      if (auto self = weak.lock()) self->tick();
    });
  }

  // The platform's own silence limit: one second past the watchdog's allowance.
  requestTimeout_ = nDoTimeOut_ + 1;
  platform::URLRequest post(servUrl_, platform::URLRequest::ReloadIgnoringLocalCacheData, requestTimeout_);
  post.setHTTPMethod("POST");
  post.setHTTPBody(retryPostData_);
  upFlow_ = static_cast<int32_t>(retryPostData_.size()) + 430;
  reqTime_ = platform::Clock::wallTime();
  // Anything not on the cellular interface counts as Wi-Fi.
  isWiFi_ = !AnaNetworkUtil::activeWWAN();
  // Cleared so that a retry does not append to an earlier reply.
  respData_.reset();
  connection_ = platform::URLConnection::connectionWithRequest(post, weak_from_this(), false);
  // A connection that could not be made fails with code 13, which the handler treats as retryable.
  if (!connection_) {
    fail(AnalyticsError{AnalyticsError::kNetworkDomain, 13, ""});
    return;
  }
  connection_->start();
}

void CommunicateInterface::tick() {
  std::lock_guard lock(mutex_);
  // The silence is read from the clock, so that a tick that comes late (a busy thread, a clock
  // stepped in one go) still counts every second: the count is the ticks due since the last
  // traffic.
  auto silent = std::chrono::duration_cast<std::chrono::seconds>(platform::Clock::now() - lastTraffic_).count();
  // Ticks are counted from one second after the last traffic: 46 seconds of silence give 45, which
  // meets an allowance of 45 and ends the exchange.
  nTimeOutCount_ = static_cast<int32_t>(std::max<int64_t>(silent - 1, 0));
  if (nTimeOutCount_ >= nDoTimeOut_ && isRunning_) {
    // cancelled_ is set so that any callback still delivered afterwards answers with -1006 instead
    // of handling data.
    cancelConnection();
    stopTicker();
    cancelled_ = true;
    isFinish_ = true;
    isRunning_ = false;
    if (auto delegate = delegate_.lock())
      delegate->failWithError(AnalyticsError{AnalyticsError::kTimeOutDomain, -1005, ""});
    return;
  }
  nTimeOutCount_++;
}

void CommunicateInterface::stopTicker() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void CommunicateInterface::cancelConnection() {
  if (connection_) {
    connection_->cancel();
    connection_.reset();
  }
}

void CommunicateInterface::fail(const AnalyticsError& error) {
  // Outcomes are dropped silently once the handler is gone.
  if (auto delegate = delegate_.lock()) delegate->failWithError(error);
}

void CommunicateInterface::endExchange() {
  isFinish_ = true;
  isRunning_ = false;
}

std::optional<platform::URLRequest> CommunicateInterface::connectionWillSendRequest(platform::URLConnection&,
                                                                                    const platform::URLRequest& request,
                                                                                    const platform::HTTPURLResponse&) {
  std::lock_guard lock(mutex_);
  // Every redirect hop is checked against the upload hosts, not only the first URL.
  if (!AnalyticsSettings::isUploadURLAllowed(request.URL())) {
    TWYN_LOG_ERROR("ERROR: refused a redirect to {}, not an upload host", request.URL());
    // Returning no request refuses the redirect. The loading then finishes, and the refusal is
    // reported as error 15.
    redirectRefused_ = true;
    return std::nullopt;
  }
  // The redirected request is rebuilt as a POST with the stored body, so the next host receives
  // the same envelope.
  platform::URLRequest next = request;
  next.setHTTPMethod("POST");
  next.setHTTPBody(retryPostData_);
  finishTime_ = platform::Clock::wallTime();
  // The report then names the host that actually answered.
  servUrl_ = request.URL();
  return next;
}

void CommunicateInterface::connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse&) {
  std::lock_guard lock(mutex_);
  nTimeOutCount_ = 0;
  lastTraffic_ = platform::Clock::now();
  // Once the server replies, the allowance drops from 1.5 times the time-out to the time-out
  // itself: from 45 to 30 seconds in the Wi-Fi example.
  nDoTimeOut_ = nTimeOut_;
  downFlow_ = 66;
  finishTime_ = platform::Clock::wallTime();
  // Only the ticker's time-out sets this flag. The handler has already received -1005, and this
  // late reply is answered with -1006.
  if (cancelled_) {
    cancelConnection();
    stopTicker();
    fail(AnalyticsError{AnalyticsError::kNetworkDomain, -1006, ""});
    return;
  }
  if (!respData_) respData_ = platform::Data();
}

void CommunicateInterface::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
  std::lock_guard lock(mutex_);
  nTimeOutCount_ = 0;
  lastTraffic_ = platform::Clock::now();
  nDoTimeOut_ = nTimeOut_;
  if (cancelled_) {
    cancelConnection();
    stopTicker();
    finishTime_ = platform::Clock::wallTime();
    fail(AnalyticsError{AnalyticsError::kNetworkDomain, -1006, ""});
    return;
  }
  if (!respData_) respData_ = platform::Data();
  // Written as a subtraction so the sum cannot overflow. The buffer never exceeds kMaxReplyBytes,
  // so the subtraction cannot wrap. For example, with 1,000,000 bytes held, a 100,000-byte chunk
  // exceeds the 48,576 bytes left and the exchange is given up.
  if (data.size() > kMaxReplyBytes - respData_->size()) {
    TWYN_LOG_ERROR("ERROR: response data is larger than {} bytes; the exchange is given up", kMaxReplyBytes);
    // Holds the connection alive while the member is reset, because this callback is running
    // inside it.
    auto keep = connection_;  // the event is delivered through it
    cancelConnection();
    stopTicker();
    finishTime_ = platform::Clock::wallTime();
    respData_.reset();
    endExchange();
    fail(sdkError(5, "response data is too large"));
    return;
  }
  platform::append(*respData_, data);
  downFlow_ += static_cast<int32_t>(data.size());
}

void CommunicateInterface::connectionDidFinishLoading(platform::URLConnection&) {
  std::lock_guard lock(mutex_);
  stopTicker();
  finishTime_ = platform::Clock::wallTime();
  auto keep = connection_;  // the event is delivered through it
  connection_.reset();
  // The order of checks sets the outcome: a time-out first, then a refused redirect, then the
  // body.
  if (cancelled_) {
    endExchange();
    fail(AnalyticsError{AnalyticsError::kNetworkDomain, -1006, ""});
    return;
  }
  if (redirectRefused_) {
    endExchange();
    fail(sdkError(15, "error redirect to a host that is not an upload host"));
    return;
  }
  // An empty body, or none at all, falls through to error 13, which the handler retries.
  if (respData_ && !respData_->empty()) {
    platform::Data body = std::move(*respData_);
    respData_.reset();
    std::optional<AnalyticsError> error;
    AnaUvoWrapHelper helper;
    auto response = helper.createRspData(body, requestKey_, encPubKey_, &error);
    // The exchange is marked ended before the delegate is told, so a send triggered from the
    // callback is not refused as still running.
    endExchange();
    if (!error) {
      if (auto delegate = delegate_.lock()) delegate->succeedWithResponse(response);
    } else {
      TWYN_LOG_ERROR("ERROR: got exception in createRspData {}", error->description);
      fail(*error);
    }
    return;
  }
  TWYN_LOG_ERROR("ERROR: RspData  is nil ");
  endExchange();
  fail(sdkError(13, "response data is nil"));
}

void CommunicateInterface::connectionDidFailWithError(platform::URLConnection&, const platform::NetError& error) {
  std::lock_guard lock(mutex_);
  auto keep = connection_;
  // The platform's time-out lies one second past the watchdog's allowance; when both fall due at
  // the same moment, the watchdog's time-out (which is retried) is the one that ends the exchange.
  if (error.code == platform::NetError::kURLTimedOut && isRunning_ && timer_) {
    auto silent = std::chrono::duration_cast<std::chrono::seconds>(platform::Clock::now() - lastTraffic_).count();
    if (silent - 1 >= nDoTimeOut_) {
      tick();
      return;
    }
  }
  connection_.reset();
  stopTicker();
  TWYN_LOG_ERROR("ERROR: communicate with server got network err: {}", error.description());
  endExchange();
  // Platform errors pass through with their own domain and code; the handler retries only the
  // codes it lists.
  fail(AnalyticsError{error.domain, error.code, error.description()});
}

// Each accessor takes the same lock that the callbacks write under.
std::string CommunicateInterface::servUrl() const {
  std::lock_guard lock(mutex_);
  return servUrl_;
}
bool CommunicateInterface::isFinish() const {
  std::lock_guard lock(mutex_);
  return isFinish_;
}
bool CommunicateInterface::isRunning() const {
  std::lock_guard lock(mutex_);
  return isRunning_;
}
bool CommunicateInterface::isWiFi() const {
  std::lock_guard lock(mutex_);
  return isWiFi_;
}
int32_t CommunicateInterface::upFlow() const {
  std::lock_guard lock(mutex_);
  return upFlow_;
}
int32_t CommunicateInterface::downFlow() const {
  std::lock_guard lock(mutex_);
  return downFlow_;
}
double CommunicateInterface::reqTime() const {
  std::lock_guard lock(mutex_);
  return reqTime_;
}
double CommunicateInterface::finishTime() const {
  std::lock_guard lock(mutex_);
  return finishTime_;
}
int32_t CommunicateInterface::requestTimeout() const {
  std::lock_guard lock(mutex_);
  return requestTimeout_;
}
int32_t CommunicateInterface::nDoTimeOut() const {
  std::lock_guard lock(mutex_);
  return nDoTimeOut_;
}

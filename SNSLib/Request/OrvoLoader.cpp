/*
 * Sends each request through an OrvoTranSdk, which setOrvoTransSdk must hand in and which calls
 * back this loader as its delegate. Process-wide appid, role and account provider are set under
 * gOrvoLoaderMutex and read at every send. isLoading_ lets only one request be out at a time.
 * Success, failure or the loader's own timer end that request: each stops the timer, clears
 * isLoading_ and tells the weakly held delegate.
 */
#include "SNSLib/Request/OrvoLoader.h"

#include <atomic>
#include <mutex>

#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"
#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "platform/foundation/Timer.h"

namespace {
std::atomic<int32_t> gOrvoLoaderNextId{0};
std::mutex gOrvoLoaderMutex;
uint32_t gAppid = 0;
uint32_t gRole = 0;
// Called at each send while gOrvoLoaderMutex is held, so the provider must not call initWithAppid,
// setAccountProvider or resetForTesting.
std::function<std::string()> gAccount;
}  // namespace

void OrvoLoader::initWithAppid(uint32_t appid, uint32_t roleId) {
  std::lock_guard lock(gOrvoLoaderMutex);
  gAppid = appid;
  gRole = roleId;
}
void OrvoLoader::setAccountProvider(std::function<std::string()> provider) {
  std::lock_guard lock(gOrvoLoaderMutex);
  gAccount = std::move(provider);
}
void OrvoLoader::resetForTesting() {
  std::lock_guard lock(gOrvoLoaderMutex);
  gAppid = gRole = 0;
  gAccount = nullptr;
}

OrvoLoader::OrvoLoader() : identifier_(gOrvoLoaderNextId++) {}

// Clearing the SDK's delegate keeps late outcomes from reaching a destroyed loader.
OrvoLoader::~OrvoLoader() {
  if (timeoutTimer_) timeoutTimer_->invalidate();
  if (orvoTransSdk_) orvoTransSdk_->setTranDelegate({});
}

// The loader must already be owned by a shared_ptr here; otherwise weak_from_this is empty and the
// SDK gets no usable delegate.
void OrvoLoader::setOrvoTransSdk(std::shared_ptr<OrvoTranSdk> sdk) {
  orvoTransSdk_ = std::move(sdk);
  if (orvoTransSdk_) orvoTransSdk_->setTranDelegate(weak_from_this());
}

void OrvoLoader::sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) {
  // A send while one is still loading is ignored.
  if (isLoading_ || !protocol) return;
  auto data = protocol->rawData();
  isLoading_ = true;
  request_ = protocol;
  if (timeoutTimer_) timeoutTimer_->invalidate();
  std::weak_ptr<OrvoLoader> weak = weak_from_this();
  timeoutTimer_ = platform::Timer::scheduledSeconds(kTimeoutSeconds, false, [weak] {
    if (auto self = weak.lock()) self->handleTimeoutTimer();
  });
  SLNetworkActivityIndicatorUtil::sharedInstance()->increaseNetWorkActivityCount();
  // Without an SDK nothing goes out, but the timer and the activity count stay, so the request
  // still ends through the time-out.
  if (!orvoTransSdk_) return;
  std::string account;
  uint32_t appid = 0, role = 0;
  {
    std::lock_guard lock(gOrvoLoaderMutex);
    if (gAccount) account = gAccount();
    appid = gAppid;
    role = gRole;
  }
  orvoTransSdk_->sendToOrvoTran(account, appid, role, data);
}

void OrvoLoader::tranSuccess_v2(OrvoTranSdk& /*sdk*/, const platform::Data& data) {
  auto keepAlive = shared_from_this();
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  isLoading_ = false;
  if (timeoutTimer_) timeoutTimer_->invalidate();
  if (auto d = delegate_.lock()) d->loaderDidCompletedWithData(*this, data);
}

void OrvoLoader::fail() {
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  isLoading_ = false;
  if (timeoutTimer_) timeoutTimer_->invalidate();
  if (auto d = delegate_.lock()) d->loaderDidError(*this);
}

void OrvoLoader::tranFailed_v2(OrvoTranSdk& /*sdk*/, int32_t /*result*/, const std::optional<std::string>& /*msg*/) {
  auto keepAlive = shared_from_this();
  fail();
}

// The delegate hears loaderDidTimeout, then loaderDidError from fail; only after that is the SDK's
// transfer reset.
void OrvoLoader::handleTimeoutTimer() {
  auto keepAlive = shared_from_this();
  if (timeoutTimer_) timeoutTimer_->invalidate();
  timeoutTimer_.reset();
  if (auto d = delegate_.lock()) d->loaderDidTimeout(*this);
  fail();
  if (orvoTransSdk_) orvoTransSdk_->resetTranProcess();
}

void OrvoLoader::close() {
  if (!isLoading_) return;
  // Nothing changes unless the SDK's reset reports success; otherwise the timer keeps running and
  // the request can still end.
  if (!orvoTransSdk_ || !orvoTransSdk_->resetTranProcess()) return;
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  if (timeoutTimer_) timeoutTimer_->invalidate();
  isLoading_ = false;
}

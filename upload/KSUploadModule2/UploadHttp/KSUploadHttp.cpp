/*
 * Sends one POST per postData() call on a fresh KSUploadHttpStream and relays that stream's
 * callbacks to a weakly held delegate. Send progress passes straight through. Reply bytes collect
 * in respData_ until the finish callback hands the whole body over. Redirect or error status codes
 * and transport failures reach the delegate as httpUploadFail. Connect and transfer durations are
 * recorded only the first time each object sees them, since a zero value marks them unset.
 */
#include "upload/KSUploadModule2/UploadHttp/KSUploadHttp.h"

#include "platform/foundation/Clock.h"
#include "upload/KSUploadModule2/UploadHttp/KSUploadHttpStream.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// The constructor is private, so instances exist only inside a shared_ptr, which weak_from_this()
// and shared_from_this() below depend on.
std::shared_ptr<KSUploadHttp> KSUploadHttp::create() { return std::shared_ptr<KSUploadHttp>(new KSUploadHttp()); }

KSUploadHttp::~KSUploadHttp() {
  if (stream_) stream_->cancel();
  stream_.reset();
}

void KSUploadHttp::postData(const platform::Data& data) {
  startTime_ = platform::Clock::wallTime();
  ksupLog(3, "KSUP Http Connect url:%s port:%d hostname:%s", url_.c_str(), port_, hostName_.c_str());
  if (stream_) stream_->cancel();
  // The stream gets only a weak reference back, so it does not keep this object alive.
  stream_ = std::make_shared<KSUploadHttpStream>(url_, port_, weak_from_this());
  stream_->setConnTimeout(KSUploadUtil::connectTimeoutSecs());
  stream_->setHeader("Content-Type", "application/octet-stream");
  stream_->setHeader("Content-Disposition", "attachment; filename=parleymsgresp.dat");
  stream_->setHostName(hostName_);
  // A local reference keeps the stream alive through send() even if stream_ is reset meanwhile,
  // for example by cancel().
  auto keep = stream_;
  keep->send(data);
}

void KSUploadHttp::cancel() {
  ksupLog(2, "self:%p cancel", static_cast<void*>(this));
  if (stream_) stream_->cancel();
  stream_.reset();
}

int32_t KSUploadHttp::inputStreamStatus() const { return stream_ ? stream_->inputStreamStatus() : -1; }
int32_t KSUploadHttp::outputStreamStatus() const { return stream_ ? stream_->outputStreamStatus() : -1; }

void KSUploadHttp::connectiondidConnected(RawHttpStream&) {
  const double now = platform::Clock::wallTime();
  // Connect time is taken once per object: postData at 100.0 and a connect at 100.4 give 0.4, and
  // later connects leave it alone. dataStartTime_ moves on every connect.
  if (connectTime_ == 0) connectTime_ = now - startTime_;
  dataStartTime_ = now;
}

void KSUploadHttp::connectionDidSendBodyData(RawHttpStream&, int32_t, int32_t totalBytesWritten,
                                             int32_t totalBytesExpectedToWrite) {
  if (auto d = delegate()) d->httpUploadSend(totalBytesWritten, totalBytesExpectedToWrite, *this);
}

void KSUploadHttp::connectiondidReceiveResponse(RawHttpStream& stream) {
  const int32_t code = stream.replyStatusCode();
  ksupLog(2, "new-resp:%p code:%d", static_cast<void*>(this), code);
  // Redirects 301–304 and 307 and every 4xx and 5xx code fail the upload; 200, 305 or 308 pass.
  const bool bad = (code >= 301 && code <= 304) || code == 307 || (code >= 400 && code <= 599);
  if (bad) {
    platform::NetError error;
    error.code = code;
    error.domain = ksupFormat("%s (url:%s)", reasonPhrase(code).c_str(), stream.addr().c_str());
    // Keeps this object alive through the delegate call, which may drop the last outside reference
    // before cancel() runs.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->httpUploadFail(error, *this);
    cancel();
  }
  // Each response starts a new body, so bytes from an earlier response are dropped.
  respData_.clear();
}

void KSUploadHttp::connectionDidReceiveData(RawHttpStream&, const platform::Data& data) {
  respData_.insert(respData_.end(), data.begin(), data.end());
  ksupLog(2, "new-rev data:%p, len:%zu", static_cast<void*>(this), respData_.size());
}

void KSUploadHttp::connectionDidFinishLoading(RawHttpStream&) {
  ksupLog(2, "new-con did finish:%p, len:%zu", static_cast<void*>(this), respData_.size());
  // dataTime_ runs from the latest connect to the first finish and is set only once.
  if (dataTime_ == 0) dataTime_ = platform::Clock::wallTime() - dataStartTime_;
  auto keep = shared_from_this();
  if (auto d = delegate()) d->httpUploadRecvData(respData_, *this);
}

void KSUploadHttp::connectionDidFailWithError(RawHttpStream& stream, const platform::NetError& error) {
  ksupLog(0, "new-KSUploadHttp didFailWithError %p, code:%d domain:%s len:%zu", static_cast<void*>(this), error.code,
          error.domain.c_str(), respData_.size());
  // A partial body is discarded before the delegate hears of the failure. The reporting stream is
  // cancelled, but stream_ stays set until cancel().
  respData_.clear();
  stream.cancel();
  auto keep = shared_from_this();
  if (auto d = delegate()) d->httpUploadFail(error, *this);
}

std::string KSUploadHttp::reasonPhrase(int32_t status) {
  switch (status) {
    case 301: return "moved permanently";
    case 302: return "found";
    case 303: return "see other";
    case 304: return "not modified";
    case 307: return "temporary redirect";
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not found";
    case 500: return "internal server error";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timeout";
    // Codes without their own phrase fall back by class: 418 gives "client error", 520 gives
    // "server error" and 200 gives "".
    default: return status >= 500 ? "server error" : (status >= 400 ? "client error" : "");
  }
}

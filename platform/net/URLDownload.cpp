/*
 * Downloads a URL into a file by acting as the connection's delegate. A 2xx reply head opens
 * "<destination>.download", each body chunk is appended to it, and on completion the file is
 * flushed, closed and renamed onto the destination. Every ending (cancel, fail, finish) drops the
 * connection, the open file and the keepAlive_ self-reference. Events reach the delegate only
 * while it still exists.
 */
#include "platform/net/URLDownload.h"

#include <fmt/format.h>

namespace platform {

std::shared_ptr<URLDownload> URLDownload::start(const URLRequest& request, std::filesystem::path destination,
                                                std::weak_ptr<URLDownloadDelegate> delegate) {
  auto download = std::make_shared<URLDownload>(request, std::move(destination), std::move(delegate));
  // The self-reference keeps the download alive after the caller drops the returned pointer, until
  // it finishes, fails or is cancelled.
  download->keepAlive_ = download;
  download->connection_ = URLConnection::connectionWithRequest(request, download, true);
  return download;
}

URLDownload::URLDownload(const URLRequest& request, std::filesystem::path destination,
                         std::weak_ptr<URLDownloadDelegate> delegate)
    : request_(request), destination_(std::move(destination)), delegate_(std::move(delegate)) {
  // For example "/tmp/a.zip" gives the partial path "/tmp/a.zip.download".
  partial_ = destination_;
  partial_ += ".download";
}

URLDownload::~URLDownload() {
  if (connection_) connection_->cancel();
  discardPartial();
}

void URLDownload::discardPartial() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(partial_, ec);
  }
}

void URLDownload::cancel() {
  if (connection_) connection_->cancel();
  connection_.reset();
  discardPartial();
  keepAlive_.reset();
}

void URLDownload::fail(const NetError& error) {
  // Resetting keepAlive_ below may drop the last owner; this local reference keeps *this valid
  // through the delegate call.
  auto keep = shared_from_this();
  if (connection_) connection_->cancel();
  connection_.reset();
  discardPartial();
  keepAlive_.reset();
  if (auto d = delegate_.lock()) d->downloadDidFailWithError(*this, error);
}

void URLDownload::connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) {
  if (response.statusCode() < 200 || response.statusCode() > 299) {
    // For example a 404 reply fails with the text "HTTP status 404".
    fail(NetError::url(NetErrorKind::BadServerResponse, fmt::format("HTTP status {}", response.statusCode())));
    return;
  }
  // A later reply head starts a fresh partial file rather than appending to the earlier one.
  discardPartial();
  file_ = std::fopen(partial_.c_str(), "wb");
  if (!file_) {
    fail(NetError::url(NetErrorKind::CannotWriteToFile));
    return;
  }
  if (auto d = delegate_.lock()) d->downloadDidReceiveResponse(*this, response);
}

void URLDownload::connectionDidReceiveData(URLConnection&, const Data& data) {
  // After a failure file_ is null, so chunks still in flight are dropped.
  if (!file_) return;
  if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
    fail(NetError::url(NetErrorKind::CannotWriteToFile));
    return;
  }
  if (auto d = delegate_.lock()) d->downloadDidReceiveDataOfLength(*this, data.size());
}

void URLDownload::connectionDidFinishLoading(URLConnection&) {
  auto keep = shared_from_this();
  connection_.reset();
  // Success needs an open file whose buffered bytes flush; a load that never got a 2xx head has
  // none.
  bool ok = file_ && std::fflush(file_) == 0;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  if (ok) std::filesystem::rename(partial_, destination_, ec);
  if (!ok || ec) {
    std::filesystem::remove(partial_, ec);
    keepAlive_.reset();
    if (auto d = delegate_.lock()) d->downloadDidFailWithError(*this, NetError::url(NetErrorKind::CannotWriteToFile));
    return;
  }
  keepAlive_.reset();
  if (auto d = delegate_.lock()) d->downloadDidFinish(*this);
}

void URLDownload::connectionDidFailWithError(URLConnection&, const NetError& error) {
  // The connection has already ended, so it is dropped first and fail() does not cancel it.
  connection_.reset();
  fail(error);
}

}  // namespace platform

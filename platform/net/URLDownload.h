#pragma once
// platform::URLDownload: loads a URL into a file. The body is written beside the destination and
// moved into place only when complete, so the destination never holds a partial file. A reply
// status outside 200..299 fails with BadServerResponse. Runs on a URLConnection; events reach the
// delegate on the starting thread's run loop; a running download keeps itself alive.

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/net/URLConnection.h"
#include "platform/net/URLDownloadDelegate.h"

namespace platform {

class URLDownload : public URLConnectionDelegate, public std::enable_shared_from_this<URLDownload> {
 public:
  static std::shared_ptr<URLDownload> start(const URLRequest& request, std::filesystem::path destination,
                                            std::weak_ptr<URLDownloadDelegate> delegate);
  ~URLDownload() override;

  // Stops the download; nothing more is reported and the partial file is removed.
  void cancel();
  const std::filesystem::path& destination() const { return destination_; }
  const URLRequest& request() const { return request_; }

  URLDownload(const URLRequest& request, std::filesystem::path destination,
              std::weak_ptr<URLDownloadDelegate> delegate);

  void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) override;
  void connectionDidReceiveData(URLConnection&, const Data& data) override;
  void connectionDidFinishLoading(URLConnection&) override;
  void connectionDidFailWithError(URLConnection&, const NetError& error) override;

 private:
  void fail(const NetError& error);
  void discardPartial();

  URLRequest request_;
  std::filesystem::path destination_;
  std::filesystem::path partial_;
  std::weak_ptr<URLDownloadDelegate> delegate_;
  std::shared_ptr<URLConnection> connection_;
  std::shared_ptr<URLDownload> keepAlive_;
  std::FILE* file_ = nullptr;
};

}  // namespace platform

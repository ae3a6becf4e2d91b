#pragma once
// The receiver of a URL download's events, called on the run loop of the thread that started it.

#include <cstdint>

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetError.h"

namespace platform {

class URLDownload;

class URLDownloadDelegate {
 public:
  virtual ~URLDownloadDelegate() = default;
  virtual void downloadDidReceiveResponse(URLDownload&, const HTTPURLResponse&) {}
  virtual void downloadDidReceiveDataOfLength(URLDownload&, uint64_t /*length*/) {}
  // The file is complete at the destination.
  virtual void downloadDidFinish(URLDownload&) {}
  virtual void downloadDidFailWithError(URLDownload&, const NetError&) {}
};

}  // namespace platform

#pragma once
// Posts one block of bytes (a video segment packet) to an upload server over HTTP and hands back
// the whole reply body. Every post runs on a new KSUploadHttpStream; connect and transfer times
// are measured once per object. Runs on the thread that calls postData().

#include <cstdint>
#include <memory>
#include <string>

#include "KynSDK/Connection/KynHttpStreamDelegate.h"
#include "platform/foundation/Data.h"
#include "platform/net/NetError.h"

class KSUploadHttp;
class KSUploadHttpStream;

class KSUploadHttpDelegate {
 public:
  virtual ~KSUploadHttpDelegate() = default;
  virtual void httpUploadSend(int64_t written, int64_t total, KSUploadHttp& http) = 0;
  virtual void httpUploadRecvData(const platform::Data& data, KSUploadHttp& http) = 0;
  virtual void httpUploadFail(const platform::NetError& error, KSUploadHttp& http) = 0;
};

class KSUploadHttp : public KynHttpStreamDelegate, public std::enable_shared_from_this<KSUploadHttp> {
 public:
  static std::shared_ptr<KSUploadHttp> create();
  ~KSUploadHttp() override;

  void postData(const platform::Data& data);
  void cancel();

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  int32_t port() const { return port_; }
  void setPort(int32_t port) { port_ = port; }
  const std::string& hostName() const { return hostName_; }
  void setHostName(std::string host) { hostName_ = std::move(host); }
  void setDelegate(std::weak_ptr<KSUploadHttpDelegate> delegate) { delegate_ = std::move(delegate); }
  double connectTime() const { return connectTime_; }
  double dataTime() const { return dataTime_; }
  const platform::Data& respData() const { return respData_; }
  const std::shared_ptr<KSUploadHttpStream>& kynHttpStream() const { return stream_; }
  int32_t inputStreamStatus() const;
  int32_t outputStreamStatus() const;

  // Stream callbacks.
  void connectiondidConnected(RawHttpStream& stream) override;
  void connectionDidSendBodyData(RawHttpStream& stream, int32_t bytesWritten, int32_t totalBytesWritten,
                                 int32_t totalBytesExpectedToWrite) override;
  void connectiondidReceiveResponse(RawHttpStream& stream) override;
  void connectionDidReceiveData(RawHttpStream& stream, const platform::Data& data) override;
  void connectionDidFinishLoading(RawHttpStream& stream) override;
  void connectionDidFailWithError(RawHttpStream& stream, const platform::NetError& error) override;

  // The reason phrase of an HTTP status code ("" for an unknown code).
  static std::string reasonPhrase(int32_t status);

 private:
  KSUploadHttp() = default;
  std::shared_ptr<KSUploadHttpDelegate> delegate() const { return delegate_.lock(); }

  platform::Data respData_;
  std::string url_;
  int32_t port_ = 80;
  std::string hostName_;
  std::weak_ptr<KSUploadHttpDelegate> delegate_;
  double startTime_ = 0;
  double connectTime_ = 0;
  double dataStartTime_ = 0;
  double dataTime_ = 0;
  std::shared_ptr<KSUploadHttpStream> stream_;
};

#pragma once
// Segmented video upload over HTTP: cuts the packet's stream (description, then file) into parts
// of videoPartSize bytes, posts up to videoComplicatingCount parts at once (one KSUploadHttp
// each), resends a part that times out or fails up to videoPartRetryCount times, and hands each
// reply to its delegate (the request), which accepts it with sendNext(). Lives on the thread that
// calls upload().

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "upload/KSUploadModule2/UploadHttp/KSUploadHttp.h"

namespace platform {
class Timer;
}
class KSUploadPacket;

// One part in flight.
struct KSMultiSegmentsUploadInfo {
  int32_t retryTime = 0;
  int64_t offset = 0;
  std::shared_ptr<KSUploadHttp> httpUpload;
  std::shared_ptr<platform::Timer> timer;
  int64_t writeBytes = 0;
  int64_t totalBytes = 0;
  double startTime = 0;
  std::string description() const;
  void stopTimer();
  ~KSMultiSegmentsUploadInfo();
};

class KSUploadMultiSegmentsDelegate {
 public:
  virtual ~KSUploadMultiSegmentsDelegate() = default;
  virtual void notifySegmentDecode(const platform::Data& data, KSUploadHttp& http) = 0;
  virtual void notifySegmentFailed(int32_t code, const std::string& domain) = 0;
  virtual void notifySegmentProcess(int64_t sent, int64_t total) = 0;
};

class KSUploadMultiSegments : public KSUploadHttpDelegate, public std::enable_shared_from_this<KSUploadMultiSegments> {
 public:
  static constexpr int32_t kErrPartTimeout = -11;
  static constexpr int32_t kErrPartFailed = -13;

  static std::shared_ptr<KSUploadMultiSegments> create(std::shared_ptr<KSUploadPacket> packet);
  ~KSUploadMultiSegments() override;

  void setPacket(std::shared_ptr<KSUploadPacket> packet);
  void upload();
  void sendNext(KSUploadHttp& http);
  void cancel();
  bool isUploading() const;
  bool checkTimerValid();
  void applicationWillEnterForeground();

  void setAddress(std::string address) { address_ = std::move(address); }
  void setPort(int32_t port) { port_ = port; }
  void setHostName(std::string host) { hostName_ = std::move(host); }
  void setDelegate(KSUploadMultiSegmentsDelegate* delegate) { delegate_ = delegate; }
  int32_t timeoutSecs() const { return timeoutSecs_; }
  size_t partsInFlight() const;

  void httpUploadSend(int64_t written, int64_t total, KSUploadHttp& http) override;
  void httpUploadRecvData(const platform::Data& data, KSUploadHttp& http) override;
  void httpUploadFail(const platform::NetError& error, KSUploadHttp& http) override;

 private:
  KSUploadMultiSegments() = default;
  void initWithPacket(std::shared_ptr<KSUploadPacket> packet);
  std::shared_ptr<KSUploadHttp> getHttpUpload();
  void postPart(KSMultiSegmentsUploadInfo& info, const platform::Data& part);
  void updateTimer(KSMultiSegmentsUploadInfo& info, int32_t seconds);
  void timeOut(const platform::Timer* timer);
  bool retryUpload(KSMultiSegmentsUploadInfo* info);
  std::shared_ptr<KSMultiSegmentsUploadInfo> getUploadInfo(const KSUploadHttp& http) const;

  mutable std::recursive_mutex lock_;
  std::vector<std::shared_ptr<KSMultiSegmentsUploadInfo>> uploadInfoList_;
  std::shared_ptr<KSUploadPacket> packet_;
  int64_t currOffset_ = 0;
  int64_t totalBytes_ = 0;
  int64_t writeBytes_ = 0;
  std::string address_;
  int32_t port_ = 0;
  std::string hostName_;
  KSUploadMultiSegmentsDelegate* delegate_ = nullptr;  // the request; not owned
  int32_t timeoutSecs_ = 0;
  int32_t videosize_ = 0;
  int32_t complicatingCount_ = 0;
};

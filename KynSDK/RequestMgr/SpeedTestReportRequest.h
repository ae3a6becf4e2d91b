#pragma once
// SpeedTestReportRequest: "kyn.speed4test" with the addresses under test (one KynIpInfo each), no
// login needed. Any answer is the success; every outcome is told on the request thread, a
// time-out as a failure with -621 (never sent), -622 (sent, no answer) or -602 (no network).

#include <memory>

#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/RequestMgr/Request.h"

class SpeedTestReportDelegate {
 public:
  virtual ~SpeedTestReportDelegate() = default;
  virtual void didSpeedTestReportSuccess() {}
  virtual void didSpeedTestReportFail(int32_t /*code*/) {}
};

class SpeedTestReportRequest : public Request {
 public:
  static constexpr int32_t kSendTimeout = -621;
  static constexpr int32_t kRecvTimeout = -622;

  static std::shared_ptr<SpeedTestReportRequest> create(const IpInfoList& detectIpList);
  void setDelegate(std::weak_ptr<SpeedTestReportDelegate> delegate) { delegate_ = std::move(delegate); }
  const IpInfoList& detectIpList() const { return detectIpList_; }

  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void onRequestTimeout() override;

  SpeedTestReportRequest() = default;

 protected:
  void didFail(int32_t code) override;

 private:
  IpInfoList detectIpList_;
  std::weak_ptr<SpeedTestReportDelegate> delegate_;
};

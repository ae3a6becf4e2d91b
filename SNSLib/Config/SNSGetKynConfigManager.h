#pragma once
// SNSGetKynConfigManager: the app's receiver of the network service's server configuration. It
// asks for the configuration of the app's service id and keeps the upload servers named by the
// entry "PhotoSvrList": two lists of preferred addresses, three upload URLs and two backup
// addresses. Values a new configuration leaves out keep what an earlier one set; nothing persists.
// Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Configuration/KynConfigDelegate.h"
#include "SNSLib/Config/THIpInfo.h"

class SNSGetKynConfigManager : public KynConfigDelegate, public std::enable_shared_from_this<SNSGetKynConfigManager> {
 public:
  static constexpr int32_t kAppId = 1000005;
  static constexpr const char* kPhotoServerEntry = "PhotoSvrList";
  // The most addresses taken from one list; the rest are skipped.
  static constexpr size_t kMaxAddresses = 64;

  static std::shared_ptr<SNSGetKynConfigManager> shareManager();
  static void resetForTesting();

  // Asks the network service for the configuration (scene 0), with this manager as receiver.
  void getKynConfig();
  // KynConfigDelegate
  void didGetConfigSuccess(const platform::Value& config) override;
  // The addresses of an address-list JSON text ({"<any>": [{"ip", "port"}...]...}); none when the
  // text is not a JSON object.
  static std::optional<std::vector<THIpInfo>> parseIpListJson(const std::string& text);
  // True when the second set (preferred list, upload URL or backup address) is known.
  bool isHaveUploadConfig() const;

  const std::optional<std::vector<THIpInfo>>& optimumIPArray1() const { return optimumIPArray1_; }
  void setOptimumIPArray1(std::optional<std::vector<THIpInfo>> v) { optimumIPArray1_ = std::move(v); }
  const std::optional<std::vector<THIpInfo>>& optimumIPArray2() const { return optimumIPArray2_; }
  void setOptimumIPArray2(std::optional<std::vector<THIpInfo>> v) { optimumIPArray2_ = std::move(v); }
  const std::optional<std::string>& uploadUrl1() const { return uploadUrl1_; }
  void setUploadUrl1(std::optional<std::string> v) { uploadUrl1_ = std::move(v); }
  const std::optional<std::string>& uploadUrl2() const { return uploadUrl2_; }
  void setUploadUrl2(std::optional<std::string> v) { uploadUrl2_ = std::move(v); }
  const std::optional<std::string>& uploadUrl3() const { return uploadUrl3_; }
  void setUploadUrl3(std::optional<std::string> v) { uploadUrl3_ = std::move(v); }
  const std::optional<THIpInfo>& backUpIP1() const { return backUpIP1_; }
  void setBackUpIP1(std::optional<THIpInfo> v) { backUpIP1_ = std::move(v); }
  const std::optional<THIpInfo>& backUpIP2() const { return backUpIP2_; }
  void setBackUpIP2(std::optional<THIpInfo> v) { backUpIP2_ = std::move(v); }

 private:
  void readPhotoServerList(const platform::Data& bytes);

  std::optional<std::vector<THIpInfo>> optimumIPArray1_;
  std::optional<std::vector<THIpInfo>> optimumIPArray2_;
  std::optional<std::string> uploadUrl1_;
  std::optional<std::string> uploadUrl2_;
  std::optional<std::string> uploadUrl3_;
  std::optional<THIpInfo> backUpIP1_;
  std::optional<THIpInfo> backUpIP2_;
};

#pragma once
// IpInfoMgr: the server address book. Tells which kind of network the device is on (the apn
// code), keeps the server-delivered address lists in the cache table and picks a backup address
// of a given kind. Its in-memory lists are a snapshot of the cache table taken when it is created;
// the update operations write the cache table only (the port list excepted).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Configuration/IpInfo.h"

class IpInfoMgr {
 public:
  // The CDN host of the service (deployment data; only getCDN uses it).
  static constexpr const char* kCdnHostName = "kyncdn.twynhome.example";

  static std::shared_ptr<IpInfoMgr> sharedInstance();
  static void resetForTesting();

  // 4 when the internet connection is reachable through Wi-Fi, else the SIM's carrier (getISP).
  static int32_t getApn();
  // 1 China Mobile, 2 China Unicom, 3 China Telecom from the SIM's codes; 0 otherwise.
  static int32_t getISP();

  void updateOptimumIpList(const std::optional<IpInfoList>& list);
  void updateDetectIpList(const std::optional<IpInfoList>& list);
  void updateInstalledIpList(const std::optional<IpInfoList>& list);
  void updateBackupReportIpList(const std::optional<IpInfoList>& list);
  void updateBackupPicReportIpList(const std::optional<IpInfoList>& list);
  void updatePortList(const std::vector<int32_t>& ports);
  std::optional<IpInfoList> getDetectIpList();
  std::vector<int32_t> portList() const;

  // Backup addresses: kind 0 backup servers, 1 report servers, 2 picture report servers.
  std::shared_ptr<IpInfo> backupRptIp() const { return getBackUpIp(1, std::nullopt); }
  std::shared_ptr<IpInfo> installedIp() const { return getBackUpIp(0, std::nullopt); }
  std::shared_ptr<IpInfo> getInstalledIp(const std::optional<std::string>& excluded) const {
    return getBackUpIp(0, excluded);
  }
  std::shared_ptr<IpInfo> backupPicRptIp() const { return getBackUpIp(2, std::nullopt); }
  std::shared_ptr<IpInfo> getBackUpIp(int32_t kind, const std::optional<std::string>& excluded) const;

  // One statistics record of a name resolution.
  void reportDnsLog(const std::optional<std::string>& address, int32_t costMs);

  // Kept for the older address choice; nothing in the service calls them.
  void setInstalledIp(const std::shared_ptr<IpInfo>& ip);
  void updateTestIpOption(bool useTestIp, const std::optional<std::string>& testIp);
  void updateLastestAvailableIp(const std::shared_ptr<IpInfo>& ip);
  std::shared_ptr<IpInfo> getCDN() const;
  std::shared_ptr<IpInfo> getOptimumIp() const;

  bool useTestIp() const;
  std::optional<std::string> testIp() const;
  std::shared_ptr<IpInfo> latestAvailableIp() const;

  IpInfoMgr();

 private:
  mutable std::mutex mutex_;
  IpInfoList optimumIpList_;
  std::optional<IpInfoList> detectIpList_;
  IpInfoList installedIpList_;
  IpInfoList backupRptIpList_;
  IpInfoList backupPicRptIpList_;
  std::vector<int32_t> portList_;
  bool useTestIp_ = false;
  std::optional<std::string> testIp_;
  std::shared_ptr<IpInfo> latestAvailableIp_;
};

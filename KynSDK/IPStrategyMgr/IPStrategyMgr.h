#pragma once
// IPStrategyMgr: decides on which server addresses the long connection is tried, in which order
// and how many at once, and learns from every outcome. It owns one candidate list per transport
// (IPListMgr), knows the network the lists were built for (apn code and Wi-Fi BSSID), builds the
// lists from the configuration store and rebuilds them when the network changes.
//
// Two strategies exist: the foreground one (sharedInstance) serves the session manager; the
// background one (backgroundInstance) serves only the background address race and never takes
// the remembered latest addresses into its lists.
//
// Calling order: checkApnInfoAndIPList before a pass, then getCandidateIPs, one attempt per record,
// and exactly one update per handed-out record (2 success, 3 failure, 0 abandoned). Everything
// runs on the network service's request thread; nothing is locked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPListMgr.h"

class IPStrategyMgr {
 public:
  // The two addresses of the development servers (never remembered as latest addresses).
  static constexpr const char* kTestEnvironmentIP1 = "10.66.0.10";
  static constexpr const char* kTestEnvironmentIP2 = "10.66.0.11";
  static bool isTestEnvironmentIP(const std::string& ip);

  static std::shared_ptr<IPStrategyMgr> sharedInstance();
  static std::shared_ptr<IPStrategyMgr> backgroundInstance();
  static void resetForTesting();

  // Both lists (two candidates at once each), then load; a background strategy is switched to
  // background mode after its first load.
  explicit IPStrategyMgr(bool backgroundMode = false);
  IPStrategyMgr(const IPStrategyMgr&) = delete;
  IPStrategyMgr& operator=(const IPStrategyMgr&) = delete;

  // ---- lists ----
  void load();
  void reload();
  // Forgets the BSSID and rebuilds both lists.
  void reset();
  void loadDevIP();
  // The next candidates of both transports (possibly empty).
  IPInfoModelList getCandidateIPs();
  void update(const std::shared_ptr<IPInfoModel>& model, int32_t result, const std::optional<std::string>& serverIP);
  // The record's attempt heard only answers that do not open: its list goes on (IPListMgr::release).
  void release(const std::shared_ptr<IPInfoModel>& model);

  // ---- network ----
  void checkApnInfoAndIPList();
  void updateAPNInfo();
  // A reachability change (0 not reachable, 1 mobile, 2 Wi-Fi); a reachable network clears the
  // network-dependent DNS answers and rebuilds the lists.
  void notifyAPNChange(uint32_t status);
  static bool isBssidEqual(const std::optional<std::string>& oldBssid, const std::optional<std::string>& newBssid);

  // ---- questions ----
  bool shouldGetTCP() const;
  bool isNoProtocolHasLatestIP();
  bool isTCPLatestIPException();
  // Whether the record's address is one the service itself configured (a record of the lists, an
  // address of the stored server lists, or a resolution of the service's own host names), so that
  // it may be remembered as a latest address.
  bool isConfiguredAddress(const IPInfoModel& model) const;

  // ---- helpers ----
  // The server's carrier code for the current Wi-Fi, stored under its BSSID.
  void setWifiCarrierType(const std::optional<std::string>& carrier);
  // One optimum address of the network, chosen uniformly among several; none without any.
  std::optional<std::string> getOptimumIP(int32_t apn) const;
  // The cached resolution of the name on the current network, else the name itself.
  std::string getIPbyDNS(const std::string& host) const;
  void reportDnsLog(const std::optional<std::string>& ip, int32_t costMs, const std::string& domain) const;

  // ---- development switches (take effect at the next load) ----
  void setDevModeIP(bool devMode, std::optional<std::string> testIp);
  void setOnlyHTTP(bool onlyHTTP);

  // ---- fields ----
  bool backgroundMode() const { return backgroundMode_; }
  void setBackgroundMode(bool v);
  int32_t currentAPN() const { return currentAPN_; }
  const std::optional<std::string>& bssid() const { return bssid_; }
  IPListMgr& tcpListMgr() { return tcpListMgr_; }
  IPListMgr& httpListMgr() { return httpListMgr_; }
  const IPListMgr& tcpListMgr() const { return tcpListMgr_; }
  const IPListMgr& httpListMgr() const { return httpListMgr_; }
  bool devMode() const { return devMode_; }
  const std::optional<std::string>& devIP() const { return devIP_; }
  bool devOnlyHTTP() const { return devOnlyHTTP_; }

 private:
  bool backgroundMode_ = false;
  int32_t currentAPN_ = 0;
  std::optional<std::string> bssid_;
  IPListMgr tcpListMgr_;
  IPListMgr httpListMgr_;
  bool devMode_ = false;
  std::optional<std::string> devIP_;
  bool devOnlyHTTP_ = false;
};

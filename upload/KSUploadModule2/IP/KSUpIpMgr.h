#pragma once
// The upload address strategy: builds the ordered candidate list (latest successes on this network
// first, then carrier-optimum, upload host, backup addresses, each over every protocol and port),
// hands candidates out one by one and learns from successes, per category (0 pictures, 1 other
// uploads) and per network, in a small table kept in the documents folder.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "upload/KSUploadModule2/IP/KSUpIpInfo.h"

class KSUpIpSource {
 public:
  // Built-in values of the deployment.
  static constexpr const char* kBuiltInPicHost = "upload1.twynhome.invalid";
  static constexpr const char* kBuiltInOtherHost = "upload2.twynhome.invalid";
  // Backups per set (0 pictures, 1 other) for carrier 1, carrier 2 and every other case.
  static const char* const kBuiltInBackups[2][3];

  static std::string domainName1();
  static std::string domainName2();
  static std::optional<std::string> picOptimumIp();
  static std::optional<std::string> otherOptimumIp();
  static std::string backIp1();
  static std::string backIp2();
  static int currentCarrierType();
  static std::vector<int> portList();
  static std::vector<int> protocolList() { return {0, 1}; }
};

class KSUpIpMgr {
 public:
  using Resolver = std::function<std::optional<std::string>(const std::string&)>;
  static constexpr const char* kLatestFile = "ksuplatestIp.plist";
  static constexpr const char* kLatestTestFile = "ksuplatestIp_Test.plist";
  static constexpr size_t kMaxLatestFileBytes = 1 << 20;

  static KSUpIpMgr& instance();
  // Drops the shared manager (tests; the system never calls it).
  static void exit();
  // A manager over another folder and resolver (tests).
  KSUpIpMgr(std::string documentsFolder, Resolver resolver);

  void load();
  std::optional<KSUpIpInfo> getIp();
  void reset();
  // Records a success (result 2): the candidate moves to the front and is kept for this network.
  void update(KSUpIpInfo candidate, int result, const std::string& domainIp);
  // A handshake redirect is followed only to an address of the configured upload lists.
  bool isAllowedRedirect(const std::string& ip) const;

  void setIpCategory(int category);
  int ipCategory() const;
  std::vector<KSUpIpInfo> ipList() const;
  int ipIndex() const;

  static std::optional<std::string> getLatestApnKey();
  std::string getFileTypeKey() const { return category_ == 0 ? "kslatestIpKey" : "kslatestIpOtherKey"; }
  std::string latestIpPath() const;
  bool testEnviromentIsOpen() const;
  void restLatestIpWhenEnvirChanged();

 private:
  using NetworkTable = std::map<std::string, std::vector<KSUpIpInfo>>;
  void switchToTestIP();
  void appendCandidates(std::vector<KSUpIpInfo>& list, const std::string& ip, int ipType, const std::string& domain,
                        const std::vector<KSUpIpInfo>& latest) const;
  void initCategoryList(std::vector<KSUpIpInfo>& list, const std::vector<KSUpIpInfo>& latest);
  void readFile();
  void writeToFile();
  int pickerIndex() const;

  std::string documents_;
  Resolver resolver_;
  mutable std::recursive_mutex lock_;
  std::vector<KSUpIpInfo> list_;
  int index_ = 0;
  int category_ = 0;
  std::map<std::string, NetworkTable> cache_;
};


#pragma once
// IPListMgr: the ordered candidate addresses of one transport (TCP or HTTP) of an address
// strategy, and the state of the running pass over them: the position of the next candidate, how
// many candidates are out and not yet answered (at most maxNum), whether one succeeded, the
// remembered latest address being tried alone, the backup address chosen for the network and the
// "ip:port" keys handed out (so that one address is never tried twice in a pass).
//
// Records handed out stay owned by the list; callers report on the same objects.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"

class IPStrategyMgr;

class IPListMgr {
 public:
  static constexpr size_t kInitialCapacity = 30;

  // initWithMaxNum:protocol:
  IPListMgr(int32_t maxNum, int32_t protocol);

  // The strategy this list belongs to (its network, its name resolution, its configured addresses).
  void setOwner(IPStrategyMgr* owner) { owner_ = owner; }
  // The owner, or the foreground / background strategy by the list's mode.
  IPStrategyMgr& myIPStrategyMgr() const;

  // ---- loading ----
  // One record per port above 0, each supported on the given networks (the address trimmed).
  void loadWithIP(const std::string& ip, const std::vector<int32_t>& ports, int32_t type,
                  const std::vector<int32_t>& supportAPNs);
  // One record per port, every port taken, each supported on the one network.
  void loadWithIP(const std::string& ip, const std::vector<int32_t>& ports, int32_t type, int32_t apn);
  // Each entry's address on every port, on its own network; an address equal to the one loaded
  // just before is skipped; optimum addresses (type 1) only for the given network.
  void loadWithIPArray(const IpInfoList& entries, const std::vector<int32_t>& ports, int32_t type, int32_t curAPN);
  // A remembered latest address (a copy of it), first in line for the pass.
  void addLatestIPModel(const std::shared_ptr<IPInfoModel>& model);

  // ---- a pass ----
  // The next candidates for the network; none while the latest address is being tried.
  std::optional<IPInfoModelList> getCandidateIPs(int32_t apn);
  // Records the outcome of a handed-out record: 0 abandoned, 2 success, 3 failure; serverIP is the
  // address the connection really used, if any.
  void update(const std::shared_ptr<IPInfoModel>& model, int32_t result, const std::optional<std::string>& serverIP);
  // A handed-out record whose attempt still waits, but has heard only answers that do not open:
  // its place in the pass is given back (the next candidates, and the others while the latest
  // address was tried alone, may go out now), the record itself stays out until its own outcome
  // is reported with update.
  void release(const std::shared_ptr<IPInfoModel>& model);
  void replaceLatestIP(const std::shared_ptr<IPInfoModel>& model);
  // Starts the pass afresh (every record back to its initial status).
  void reset();
  void clearIPList();

  // ---- de-duplication ----
  static std::string getKeyForUniqDict(const IPInfoModel& model);
  void regInUniqDict(const std::shared_ptr<IPInfoModel>& model);
  bool checkInUniqDict(const IPInfoModel& model) const;
  void removeFromUniqDict(const IPInfoModel& model);

  // ---- backup address ----
  // "3" -> 3, "5" -> 2, "8" -> 1, anything else 0.
  static int32_t convertCarrierToAPN(const std::optional<std::string>& carrier);
  void prepareBackupIP(int32_t apn);
  bool checkBackupIPValid(const IPInfoModel& model) const;

  void updateIPDomain(const std::shared_ptr<IPInfoModel>& model, const std::optional<std::string>& serverIP,
                      int32_t result);

  // ---- diagnostics ----
  void printStatus() const;
  void printIPList(int32_t apn) const;

  // ---- fields ----
  bool backgroundMode() const { return backgroundMode_; }
  void setBackgroundMode(bool v) { backgroundMode_ = v; }
  int32_t protocol() const { return protocol_; }
  const IPInfoModelList& ipList() const { return ipList_; }
  int32_t index() const { return index_; }
  void setIndex(int32_t v) { index_ = v; }
  int32_t tryNum() const { return tryNum_; }
  int32_t maxNum() const { return maxNum_; }
  void setMaxNum(int32_t v) { maxNum_ = v; }
  bool tryOK() const { return tryOK_; }
  const std::optional<std::string>& backupIP() const { return backupIP_; }
  bool hasLatest() const { return hasLatest_; }
  bool tryLatest() const { return tryLatest_; }
  const std::map<std::string, std::shared_ptr<IPInfoModel>>& uniqDict() const { return uniqDict_; }
  // Whether the record (this very object) is one of the list's.
  bool contains(const IPInfoModel& model) const;

 private:
  IPStrategyMgr* owner_ = nullptr;
  bool backgroundMode_ = false;
  int32_t protocol_;
  IPInfoModelList ipList_;
  int32_t index_ = 0;
  int32_t tryNum_ = 0;
  int32_t maxNum_;
  bool tryOK_ = false;
  std::optional<std::string> backupIP_;
  std::map<std::string, std::shared_ptr<IPInfoModel>> uniqDict_;
  bool hasLatest_ = false;
  bool tryLatest_ = false;
  // Records given back by release whose outcome is not reported yet (their place is not counted
  // again then).
  std::set<const IPInfoModel*> released_;
};

/*
 * Keeps one transport's ordered candidate records and runs passes over them. The owning strategy
 * loads the records in priority order. getCandidateIPs then walks forward from index_ and hands
 * out records still in initial status. It stops when maxNum_ are out, when one has succeeded, or
 * when the latest record is out alone. Each handed-out record is answered by update (release may
 * come first), which frees its slot, rewinds index_ for an abandoned record and, on success, puts
 * a copy at the front as the new latest address. uniqDict_ holds "ip:port" keys so one address
 * goes out once per pass, and reset starts the next pass.
 */
#include "KynSDK/IPStrategyMgr/IPListMgr.h"

#include <fmt/format.h>

#include <array>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"

namespace {

// Strips spaces, tabs and line ends at both ends; an empty or all-blank string gives "", which the
// loaders reject as no address.
std::string trimmed(const std::string& text) {
  const char* blank = " \t\r\n";
  const auto first = text.find_first_not_of(blank);
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(blank);
  return text.substr(first, last - first + 1);
}

// A null description from IPInfoModel prints as "(null)" instead of reaching the formatter as a
// null pointer.
const char* text(const char* t) {
  return t ? t : "(null)";
}

}  // namespace

IPListMgr::IPListMgr(int32_t maxNum, int32_t protocol) : protocol_(protocol), maxNum_(maxNum) {
  // Room for 30 records up front; the list still grows past that.
  ipList_.reserve(kInitialCapacity);
}

IPStrategyMgr& IPListMgr::myIPStrategyMgr() const {
  // The owner is set by the strategy that embeds this list; a list without one falls back to the
  // singleton matching its mode.
  if (owner_) return *owner_;
  return backgroundMode_ ? *IPStrategyMgr::backgroundInstance() : *IPStrategyMgr::sharedInstance();
}

// ---- loading ----

void IPListMgr::loadWithIP(const std::string& ip, const std::vector<int32_t>& ports, int32_t type,
                           const std::vector<int32_t>& supportAPNs) {
  const std::string trimIP = trimmed(ip);
  if (trimIP.empty()) {
    KYN_LOG(0, "loadWithIP, trimIP invalid, trimIP = [{}], ip = [{}]", trimIP, ip);
    return;
  }
  // Each positive port gets its own record; all of them share the trimmed address, this list's
  // protocol and the given type.
  for (int32_t port : ports) {
    if (port <= 0) {
      KYN_LOG(0, "loadWithIP, port invalid, iPort = {}", port);
      continue;
    }
    auto model = IPInfoModel::create(trimIP, port, protocol_, type);
    model->setSupportAPNWith(supportAPNs);
    ipList_.push_back(std::move(model));
  }
}

void IPListMgr::loadWithIP(const std::string& ip, const std::vector<int32_t>& ports, int32_t type, int32_t apn) {
  const std::string trimIP = trimmed(ip);
  if (trimIP.empty()) {
    KYN_LOG(0, "loadWithIP, trimIP invalid, trimIP = [{}], ip = [{}]", trimIP, ip);
    return;
  }
  for (int32_t port : ports) {
    auto model = IPInfoModel::create(trimIP, port, protocol_, type);
    model->setSupportAPN(apn);
    ipList_.push_back(std::move(model));
  }
}

void IPListMgr::loadWithIPArray(const IpInfoList& entries, const std::vector<int32_t>& ports, int32_t type,
                                int32_t curAPN) {
  // Only an entry equal to the one loaded just before is skipped: entries a,a,b load a and b once
  // each, but a,b,a loads a twice.
  std::string previous;
  for (const auto& entry : entries) {
    if (!entry || entry->ip().empty() || entry->ip() == previous) continue;
    if (type == IPInfoModel::kTypeOptimum && entry->apn() != curAPN) continue;
    // Each record is offered only on the entry's own network.
    loadWithIP(entry->ip(), ports, type, entry->apn());
    previous = entry->ip();
  }
}

void IPListMgr::addLatestIPModel(const std::shared_ptr<IPInfoModel>& model) {
  // Null records, nameless records and development test addresses are not taken. reset puts the
  // record back to initial status so the pass can hand it out, and hasLatest_ tells the strategy
  // this list holds a latest record.
  if (!model || model->ip().empty() || IPStrategyMgr::isTestEnvironmentIP(model->ip())) return;
  model->reset();
  ipList_.push_back(model);
  hasLatest_ = true;
}

// ---- a pass ----

std::optional<IPInfoModelList> IPListMgr::getCandidateIPs(int32_t apn) {
  printIPList(apn);
  // While the latest record is out alone, nothing more goes out; update or release of that record
  // clears tryLatest_.
  if (tryLatest_) {
    printStatus();
    KYN_LOG(2, "最近可用IP尝试中，暂不尝试其他ipmodel...");
    return std::nullopt;
  }
  IPInfoModelList result;
  IPStrategyMgr& strategy = myIPStrategyMgr();
  // The loop ends at the list's end, at maxNum_ outstanding, or once a success is reported. For
  // example, with maxNum_ 2 and nothing out, two records go out and the next call gives none until
  // update or release frees a slot.
  while (!tryOK_) {
    if (index_ >= static_cast<int32_t>(ipList_.size()) || tryNum_ >= maxNum_) break;
    std::shared_ptr<IPInfoModel> model = ipList_[static_cast<size_t>(index_)];
    // index_ moves past every record looked at, skipped ones included; update rewinds it for an
    // abandoned record.
    index_ += 1;
    if (model->status() != IPInfoModel::kStatusInit) continue;
    if (model->ip().empty()) {
      KYN_LOG(0, "ipmodel ip error, ipModel {}", model->description());
      continue;
    }
    // The backup address is chosen once per pass, on meeting the first backup record; reset clears
    // the choice.
    if (model->type() == IPInfoModel::kTypeBackup && !backupIP_) {
      prepareBackupIP(apn);
      KYN_LOG(2, "prepareBackupIP = {}, backgroundMode {}", backupIP_.value_or("(null)"), backgroundMode_);
    }
    // A record not offered on this network still goes out when it is the chosen backup address.
    if (!model->checkSupportAPN(apn) && !checkBackupIPValid(*model)) continue;
    // A host name becomes its cached resolution, or stays the name when none is valid;
    // updateIPDomain later sets the address actually used.
    if (!isValidIpAddress(model->ip())) model->setIp(strategy.getIPbyDNS(model->getDomain()));
    // An ip:port already handed out this pass is skipped; its key is removed only when that record
    // is reported abandoned.
    if (checkInUniqDict(*model)) {
      const std::string key = getKeyForUniqDict(*model);
      KYN_LOG(2, "命中去重字典: key = [{}], existModel = {}", key, uniqDict_.at(key)->description());
      continue;
    }
    model->setStatus(IPInfoModel::kStatusConnecting);
    model->setApnUse(apn);
    // On Wi-Fi (apn 4) the BSSID is kept on the record so a success is remembered for this very
    // network.
    if (apn == 4) model->setApnInfo(strategy.bssid());
    tryNum_ += 1;
    result.push_back(model);
    regInUniqDict(model);
    // The latest record goes out alone: with a list of [latest, optimum, …] and maxNum_ 2, only
    // the latest record is returned.
    if (model->type() == IPInfoModel::kTypeLatest) {
      tryLatest_ = true;
      break;
    }
  }
  printStatus();
  return result;
}

void IPListMgr::update(const std::shared_ptr<IPInfoModel>& model, int32_t result,
                       const std::optional<std::string>& serverIP) {
  if (!model) return;
  if (!backgroundMode_) {
    KYN_LOG(3, "Update ipmodel status, {} status: [{}]-->[{}]", model->description(),
            text(IPInfoModel::descIPStatus(model->status())), text(IPInfoModel::descIPStatus(result)));
  }
  // Only success or failure changes tryOK_; an abandoned report leaves it as it was.
  if (result == IPInfoModel::kStatusSuccess) tryOK_ = true;
  if (result == IPInfoModel::kStatusFail) tryOK_ = false;
  // A released record's place was already given back.
  const bool released = released_.erase(model.get()) > 0;
  // A second failure report for a record already failed frees no slot. A record given back by
  // release frees none either, since release already did.
  if (result == IPInfoModel::kStatusFail && model->status() == IPInfoModel::kStatusFail) {
    KYN_LOG(0, "外层可能异常，失败通知多次, {} status: [{}]-->[{}]", model->description(),
            text(IPInfoModel::descIPStatus(model->status())), text(IPInfoModel::descIPStatus(result)));
  } else if (tryNum_ > 0 && !released) {
    tryNum_ -= 1;
  }
  // The latest record stops blocking the pass whatever its outcome.
  if (model->type() == IPInfoModel::kTypeLatest) tryLatest_ = false;
  // Records are matched by object identity, so only this list's own record has its status changed
  // here.
  for (size_t i = 0; i < ipList_.size(); ++i) {
    if (ipList_[i].get() != model.get()) continue;
    model->setStatus(result);
    if (result == IPInfoModel::kStatusInit) removeFromUniqDict(*model);
    if (!isValidIpAddress(model->ip())) updateIPDomain(model, serverIP, result);
    // An abandoned record is made available again. For example, with index_ at 5 and the abandoned
    // record at position 2, index_ becomes 2; records 3 and 4 are then skipped again by their
    // status.
    if (result == IPInfoModel::kStatusInit && static_cast<int32_t>(i) < index_) index_ = static_cast<int32_t>(i);
  }
  // The development check always reads the foreground strategy, also for a background list.
  auto foreground = IPStrategyMgr::sharedInstance();
  if (foreground->devMode() && foreground->devIP() && result == IPInfoModel::kStatusSuccess) {
    KYN_LOG(2, "开发测试环境下，不处理成最近可用IP. 防止切换到外网环境后，把测试ip当成最近可用ip.");
    return;
  }
  if (result != IPInfoModel::kStatusSuccess) return;
  model->setStatus(IPInfoModel::kStatusSuccess);
  IPStrategyMgr& strategy = myIPStrategyMgr();
  auto latest = model->copy();
  latest->setType(IPInfoModel::kTypeLatest);
  // The bitmap is cleared and set to the one network the success came on, so the latest address is
  // offered only there (and only under this BSSID on Wi-Fi).
  latest->setApnBitmap(0);
  latest->setSupportAPN(model->apnUse());
  if (model->apnUse() == 4 && strategy.bssid()) latest->setApnInfo(strategy.bssid());
  // A host-name record that never received a real address is not remembered.
  if (!isValidIpAddress(latest->ip())) {
    KYN_LOG(0, "未取到有效ip，不能设置成最近可用, {}, backgroudMode {}", latest->description(), backgroundMode_);
    return;
  }
  // Only an address of the service's own lists (or of its own host names) is remembered: a
  // redirect elsewhere is followed for the session but never becomes the network's latest address.
  if (!strategy.isConfiguredAddress(*model)) {
    KYN_LOG(0, "address {} is not one of the configured servers, not remembered as latest", latest->ip());
    return;
  }
  KYN_LOG(2, "将更新成最近可用IP: {}, backgroudMode {}", latest->description(), backgroundMode_);
  // The copy goes to the front of this list and into the cache table, which load reads for this
  // network next time. hasLatest_ follows at the next reset.
  replaceLatestIP(latest);
  CacheTable::sharedInstance()->setLatestAvailableIp(latest);
}

void IPListMgr::release(const std::shared_ptr<IPInfoModel>& model) {
  // Only an outstanding record of this list is accepted, and only once until its update arrives.
  if (!model || model->status() != IPInfoModel::kStatusConnecting || !contains(*model)) return;
  if (!released_.insert(model.get()).second) return;
  if (!backgroundMode_) KYN_LOG(2, "{} heard only answers that do not open: the pass goes on", model->description());
  if (tryNum_ > 0) tryNum_ -= 1;
  if (model->type() == IPInfoModel::kTypeLatest) tryLatest_ = false;
}

void IPListMgr::replaceLatestIP(const std::shared_ptr<IPInfoModel>& model) {
  if (!model) return;
  // index_ keeps pointing at the same next record. With index_ 3 and a latest record at the front,
  // erasing gives 2 and inserting gives 3; without one, the insert shifts everything, so 3 becomes
  // 4.
  if (!ipList_.empty() && ipList_.front()->type() == IPInfoModel::kTypeLatest) {
    ipList_.erase(ipList_.begin());
    index_ -= 1;
  }
  ipList_.insert(ipList_.begin(), model);
  index_ += 1;
}

void IPListMgr::reset() {
  if (!backgroundMode_) KYN_LOG(3, "{} IP策略表 reset.", text(IPInfoModel::descProtocol(protocol_)));
  // hasLatest_ is recomputed from the list, so a latest record inserted by update during the past
  // pass counts from now on.
  hasLatest_ = false;
  for (const auto& model : ipList_) {
    if (model->type() == IPInfoModel::kTypeLatest) hasLatest_ = true;
    model->reset();
  }
  tryNum_ = 0;
  tryOK_ = false;
  index_ = 0;
  uniqDict_.clear();
  backupIP_.reset();
  tryLatest_ = false;
  released_.clear();
}

void IPListMgr::clearIPList() {
  // Only the records and the released set go; the counters stay until reset, which reload calls
  // right after.
  ipList_.clear();
  released_.clear();
}

bool IPListMgr::contains(const IPInfoModel& model) const {
  for (const auto& m : ipList_) {
    if (m.get() == &model) return true;
  }
  return false;
}

// ---- de-duplication ----

std::string IPListMgr::getKeyForUniqDict(const IPInfoModel& model) {
  // The same address on two ports gives two distinct keys, and so two distinct candidates.
  return fmt::format("{}:{}", model.ip(), model.port());
}

void IPListMgr::regInUniqDict(const std::shared_ptr<IPInfoModel>& model) {
  if (model) uniqDict_[getKeyForUniqDict(*model)] = model;
}

bool IPListMgr::checkInUniqDict(const IPInfoModel& model) const {
  return uniqDict_.count(getKeyForUniqDict(model)) != 0;
}

void IPListMgr::removeFromUniqDict(const IPInfoModel& model) {
  uniqDict_.erase(getKeyForUniqDict(model));
}

// ---- backup address ----

int32_t IPListMgr::convertCarrierToAPN(const std::optional<std::string>& carrier) {
  // An absent or unknown carrier gives 0, which prepareBackupIP reads as no carrier hint.
  if (!carrier) return 0;
  if (*carrier == "3") return 3;
  if (*carrier == "5") return 2;
  if (*carrier == "8") return 1;
  return 0;
}

void IPListMgr::prepareBackupIP(int32_t apn) {
  std::array<std::string, 5> table;
  // The scan starts at index_ - 1, which at the call is the backup record just taken, so that
  // record is included.
  if (index_ > 0) {
    for (size_t i = static_cast<size_t>(index_ - 1); i < ipList_.size(); ++i) {
      const auto& model = ipList_[i];
      if (model->status() != IPInfoModel::kStatusInit || model->type() != IPInfoModel::kTypeBackup ||
          checkInUniqDict(*model))
        continue;
      // Each record fills the slot of the first network it supports, in the order 1, 2, 3, 4, 0; a
      // later record overwrites an earlier one in the same slot.
      for (int32_t code : {1, 2, 3, 4, 0}) {
        if (model->checkSupportAPN(code)) {
          table[static_cast<size_t>(code)] = model->ip();
          break;
        }
      }
    }
  }
  std::string picked = apn >= 0 && apn <= 4 ? table[static_cast<size_t>(apn)] : std::string();
  // On Wi-Fi with no Wi-Fi backup, the carrier stored for the BSSID chooses a slot instead.
  if (picked.empty() && apn == 4) {
    const auto bssid = myIPStrategyMgr().bssid();
    const int32_t carrierApn =
        convertCarrierToAPN(CacheTable::sharedInstance()->getWifiCarrierType(bssid.value_or("")));
    if (carrierApn != 0) picked = table[static_cast<size_t>(carrierApn)];
  }
  if (picked.empty()) {
    // The fallback order is 2, 3, 1, 4, and slot 0 is used only when apn is 0. For example, apn 1
    // with only slot 2 filled picks slot 2.
    for (int32_t code : {2, 3, 1, 4}) {
      if (!table[static_cast<size_t>(code)].empty()) {
        picked = table[static_cast<size_t>(code)];
        break;
      }
    }
  }
  // With nothing found, backupIP_ stays empty and the next backup record met in the pass tries
  // again.
  if (!picked.empty()) backupIP_ = picked;
}

bool IPListMgr::checkBackupIPValid(const IPInfoModel& model) const {
  return model.type() == IPInfoModel::kTypeBackup && backupIP_ && *backupIP_ == model.ip();
}

void IPListMgr::updateIPDomain(const std::shared_ptr<IPInfoModel>& model, const std::optional<std::string>& serverIP,
                               int32_t result) {
  // Without a valid serverIP the record keeps its host name; this is logged only for a success.
  if (isValidIpAddress(serverIP)) {
    model->setIp(*serverIP);
    // Only the foreground list feeds the DNS cache.
    if (!backgroundMode_)
      KynDNSMgr::sharedInstance()->update(*serverIP, model->getDomain(), model->apnUse(), model->apnInfo());
    regInUniqDict(model);
  } else if (result == IPInfoModel::kStatusSuccess) {
    KYN_LOG(0, "Update ipmodel status, but invalid serverIP = {}, backgroundMode {}", serverIP.value_or("(null)"),
            backgroundMode_);
  }
}

// ---- diagnostics ----

void IPListMgr::printStatus() const {
  if (backgroundMode_) return;
  KYN_LOG(3,
          "protocol {}, tryNum {}, index {}, iplist count {}, tryOK {}, hasLatest {}, tryLatest {}, maxNum {}, "
          "backgroundMode {}",
          text(IPInfoModel::descProtocol(protocol_)), tryNum_, index_, ipList_.size(), tryOK_, hasLatest_, tryLatest_,
          maxNum_, backgroundMode_);
}

void IPListMgr::printIPList(int32_t apn) const {
  if (backgroundMode_) return;
  const char* protocolText = text(IPInfoModel::descProtocol(protocol_));
  if (apn == 4) {
    KYN_LOG(3, "=======PrintIPList({})===Current APN:{} BSSID:{}=======", protocolText, getApnName(apn),
            myIPStrategyMgr().bssid().value_or("(null)"));
  } else {
    KYN_LOG(3, "=======PrintIPList({})===Current APN:{}=======", protocolText, getApnName(apn));
  }
  std::string lines;
  for (const auto& model : ipList_) {
    // Lists only the records that could go out on this network.
    if (model->checkSupportAPN(apn) || checkBackupIPValid(*model)) lines += model->detail();
  }
  KYN_LOG(3, "\n{}", lines);
  KYN_LOG(3, "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
}

/*
 * Receives the server's configuration reply and spreads it over the shared stores. getConfig hands
 * the request to a registered starter, and the reply comes back through getConfigSuccess,
 * getConfigFail or getConfigTimeout, which set the hadGetConfig flag. getConfigSuccess applies the
 * setting attributes to the shared CommonParameter and CacheTable. It then applies the server
 * lists to IpInfoMgr and the handler's own speed-test list, then the wifi optimum address to
 * CacheTable, and finally hands the rest of the reply to the delegate on the main queue. mutex_
 * guards the delegate, the flag and the speed-test list.
 */
#include "KynSDK/Configuration/ConfigHandler.h"

#include <cctype>
#include <climits>
#include <exception>

#include "Brio/uvo/valueFromKey.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

// Guards creation and reset of the shared handler; gStarterMutex separately guards gStarter.
std::mutex gConfigHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<ConfigHandler>> gConfigHandlerInstanceHolder;
constinit std::shared_ptr<ConfigHandler>& gConfigHandlerInstance = *gConfigHandlerInstanceHolder;
std::mutex gStarterMutex;
ConfigHandler::ConfigRequestStarter gStarter;

// Parameter stores into a CommonParameter field and MegabytesParameter scales first; the port
// kinds parse a comma list and the count kinds go to CacheTable.
enum class Kind { Parameter, MegabytesParameter, PortList, CdnPortList, TcpCount, HttpCount };

struct Setting {
  const char* name;
  Kind kind;
  // Read only for the two parameter kinds; rows of the other kinds never use it.
  CommonParameter::Field field;
};

// The 26 settings, in the order they are applied.
constexpr Setting kSettings[] = {
    {"ConnectionCount", Kind::Parameter, CommonParameter::kConnectionCount},
    {"ConnectTimeout", Kind::Parameter, CommonParameter::kConnectTimeout},
    {"SendTimeout", Kind::Parameter, CommonParameter::kSendTimeout},
    {"RecvTimeout", Kind::Parameter, CommonParameter::kRecvTimeout},
    {"HeartbeatTime", Kind::Parameter, CommonParameter::kHeartbeatTime},
    {"RequestTimeout", Kind::Parameter, CommonParameter::kRequestTimeout},
    {"MaxPacketSize", Kind::MegabytesParameter, CommonParameter::kMaxPacketSize},
    {"MaxLogFileSize", Kind::Parameter, CommonParameter::kMaxLogFileSize},
    {"LogCacheTime", Kind::Parameter, CommonParameter::kLogCacheTime},
    {"AccReportCount", Kind::Parameter, CommonParameter::kAccReportCount},
    {"AccReportSamples", Kind::Parameter, CommonParameter::kAccReportSamples},
    {"AccReportInterval", Kind::Parameter, CommonParameter::kAccReportInterval},
    {"DNSTimeout", Kind::Parameter, CommonParameter::kDNSTimeout},
    {"HandshakeTimeout", Kind::Parameter, CommonParameter::kHandshakeTimeout},
    {"HeartbeatTimeout", Kind::Parameter, CommonParameter::kHeartbeatTimeout},
    {"TimeoutRetryThreshold", Kind::Parameter, CommonParameter::kTimeoutRetryThreshold},
    {"AccPort", Kind::PortList, CommonParameter::kFieldCount},
    {"CdnPort", Kind::CdnPortList, CommonParameter::kFieldCount},
    {"TcpParallelConnCount", Kind::TcpCount, CommonParameter::kFieldCount},
    {"HttpParallelConnCount", Kind::HttpCount, CommonParameter::kFieldCount},
    {"UpdateOptimumIpInterval", Kind::Parameter, CommonParameter::kUpdateLastIpInterval},
    {"NoneTcpRetryInterval", Kind::Parameter, CommonParameter::kNoneTcpLastInterval},
    {"KynDiagnosisSamples", Kind::Parameter, CommonParameter::kReportSessoinFailSamples},
    {"TestSpeedConnTime", Kind::Parameter, CommonParameter::kTestSpeedConnTimeout},
    {"TestSpeedReqTimeOut", Kind::Parameter, CommonParameter::kTestSpeedReqTimeout},
    {"OpenSessionTimeCost", Kind::Parameter, CommonParameter::kOpenSessionTimeCost},
};

struct ServerList {
  const char* name;
  // Stored into each parsed IpInfo through setCookie.
  int32_t source;
};
constexpr ServerList kServerLists[] = {
    {"OptimumIP", 1}, {"Speed4Test", 1}, {"BackupServer", 5}, {"BackupReportServer", 5}, {"BackupPicReportServer", 5}};

// Decodes the raw bytes of one reply entry; callers wrap it in try, so an exception from decoding
// is logged or ignored instead of leaving getConfigSuccess.
ConfigHandler::Attributes decodeAttributes(const platform::Value& bytes) {
  ConfigHandler::Attributes attributes;
  const platform::Data& data = bytes.data();
  attributes.decode(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()));
  return attributes;
}

// Formats ports for the log, e.g. {80, 443} becomes "(80, 443)" and an empty list becomes "()".
std::string portsText(const std::vector<int32_t>& ports) {
  std::string text = "(";
  for (size_t i = 0; i < ports.size(); ++i) text += (i ? ", " : "") + std::to_string(ports[i]);
  return text + ")";
}

}  // namespace

// Created lazily under gConfigHandlerInstanceMutex; after resetForTesting the next call builds a
// new handler, which reloads the speed-test list from CacheTable.
std::shared_ptr<ConfigHandler> ConfigHandler::sharedInstance() {
  std::lock_guard lock(gConfigHandlerInstanceMutex);
  if (!gConfigHandlerInstance) gConfigHandlerInstance = std::make_shared<ConfigHandler>();
  return gConfigHandlerInstance;
}

void ConfigHandler::resetForTesting() {
  std::lock_guard lock(gConfigHandlerInstanceMutex);
  gConfigHandlerInstance.reset();
}

void ConfigHandler::setConfigRequestStarter(ConfigRequestStarter starter) {
  std::lock_guard lock(gStarterMutex);
  gStarter = std::move(starter);
}

ConfigHandler::ConfigHandler() {
  // The attribute-set reads log through the Brio runtime, which the shared logger takes over.
  KynLogger::instance();
  // The speed-test list starts as the stored one, with the remark "detecting" cleared.
  if (auto stored = CacheTable::sharedInstance()->getDetectIpList()) {
    for (const auto& ip : *stored) {
      auto copy = ip->copy();
      if (copy->remark() == "detecting") copy->setRemark("");
      speedTestServerList_.push_back(copy);
    }
  }
}

void ConfigHandler::setCfgDelegate(std::weak_ptr<KynConfigDelegate> delegate) {
  std::lock_guard lock(mutex_);
  cfgDelegate_ = std::move(delegate);
}

std::shared_ptr<KynConfigDelegate> ConfigHandler::cfgDelegate() const {
  std::lock_guard lock(mutex_);
  return cfgDelegate_.lock();
}

bool ConfigHandler::hadGetConfig() const {
  std::lock_guard lock(mutex_);
  return hadGetConfig_;
}

IpInfoList ConfigHandler::speedTestServerList() const {
  std::lock_guard lock(mutex_);
  return speedTestServerList_;
}

// A null delegate keeps the previous one. The starter is copied under gStarterMutex and called
// after the lock is released, so a starter that calls setConfigRequestStarter does not block on
// that mutex.
void ConfigHandler::getConfig(int32_t appId, int32_t scene, const std::string& cookie,
                              std::shared_ptr<KynConfigDelegate> delegate) {
  if (delegate) setCfgDelegate(delegate);
  ConfigRequestStarter starter;
  {
    std::lock_guard lock(gStarterMutex);
    starter = gStarter;
  }
  // Without a starter the request fails at once: getConfigFail clears hadGetConfig_, and the
  // delegate is not told.
  if (!starter) {
    KYN_LOG(0, "getConfig: no request manager to send the configuration request");
    getConfigFail(0, -631);
    return;
  }
  starter(appId, scene, cookie);
}

void ConfigHandler::getConfigSuccess(int32_t /*seqNo*/, platform::Value configData) {
  // A reply that is not a dictionary, or is empty, is dropped without touching the flag or the
  // delegate.
  if (!configData.isDictionary() || configData.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // The flag is set before processing, so it stays true even if an entry fails to decode.
    hadGetConfig_ = true;
  }
  // Order matters: processKynSvrList erases the server-list entry from configData, so the delegate
  // receives the reply without it.
  processKynSetting(configData);
  processKynSvrList(configData);
  processWifiOptimalIp(configData);
  auto delegate = cfgDelegate();
  if (delegate && delegate->respondsToDidGetConfigSuccess()) {
    // configData is moved into the block, and the delegate is held strongly until the main queue
    // runs it.
    platform::DispatchQueue::main()->async(
        [delegate, configData = std::move(configData)] { delegate->didGetConfigSuccess(configData); });
  }
}

void ConfigHandler::getConfigFail(int32_t /*seqNo*/, int32_t /*error*/) {
  std::lock_guard lock(mutex_);
  hadGetConfig_ = false;
}

void ConfigHandler::getConfigTimeout(int32_t /*seqNo*/) {
  std::lock_guard lock(mutex_);
  hadGetConfig_ = false;
}

void ConfigHandler::processKynSetting(const platform::Value& configData) {
  const platform::Value* entry = configData.find(kSettingKey);
  if (!entry) return;
  try {
    Attributes settings = decodeAttributes(*entry);
    handleConfig_Setting(settings);
  } catch (const std::exception& e) {
    KYN_LOG(0, "decode Kyn Setting Config error:{}", e.what());
  }
}

// Settings missing from the attributes are skipped and keep their previous values. Parameter kinds
// write into the shared CommonParameter in place, and dataToCache runs once after the loop.
void ConfigHandler::handleConfig_Setting(const Attributes& settings) {
  auto store = DataStore::sharedInstance();
  auto parameters = store->commonParm();
  auto table = CacheTable::sharedInstance();
  for (const Setting& setting : kSettings) {
    std::string text;
    if (!valueFromKey(settings, setting.name, text)) continue;
    switch (setting.kind) {
      case Kind::Parameter:
        parameters->setValue(setting.field, intValue(text));
        break;
      case Kind::MegabytesParameter: {
        // Scaled by 1048576 in 64 bits and clamped to the int32 range: "3" gives 3145728, while
        // "4096" gives 4294967296 and is stored as 2147483647.
        int64_t bytes = static_cast<int64_t>(intValue(text)) * 1048576;
        if (bytes > INT32_MAX) bytes = INT32_MAX;
        if (bytes < INT32_MIN) bytes = INT32_MIN;
        parameters->setValue(setting.field, static_cast<int32_t>(bytes));
        break;
      }
      case Kind::PortList: {
        auto ports = commaList(text);
        TWYN_LOG_INFO("port list from server : {}", portsText(ports));
        // AccPort goes through IpInfoMgr, whereas CdnPort is written straight to CacheTable.
        IpInfoMgr::sharedInstance()->updatePortList(ports);
        break;
      }
      case Kind::CdnPortList: {
        auto ports = commaList(text);
        TWYN_LOG_INFO("CDN port list from server : {}", portsText(ports));
        table->setCDNPortList(ports);
        break;
      }
      case Kind::TcpCount:
        table->setTCPParallelConnCount(intValue(text));
        break;
      case Kind::HttpCount:
        table->setHTTPParallelConnCount(intValue(text));
        break;
    }
  }
  store->dataToCache();
}

void ConfigHandler::processKynSvrList(platform::Value& configData) {
  if (const platform::Value* entry = configData.find(kServerListKey)) {
    try {
      Attributes lists = decodeAttributes(*entry);
      handleConfig_ServerList(lists);
    } catch (const std::exception& e) {
      KYN_LOG(0, "decode Kyn SvrList Config error:{}", e.what());
    }
  }
  // Erased whether or not it was present or decoded, so getConfigSuccess never forwards the server
  // lists to the delegate.
  configData.erase(kServerListKey);
}

// A list whose key is absent or unreadable, or whose text is not a JSON object, is left out of
// found; a parsed list with no entries is kept as an empty list.
void ConfigHandler::handleConfig_ServerList(const Attributes& lists) {
  std::map<std::string, IpInfoList> found;
  for (const ServerList& list : kServerLists) {
    if (!lists.containsKey(list.name)) continue;
    std::string text;
    if (!valueFromKey(lists, list.name, text)) continue;
    if (auto parsed = parseIpListJson(text, list.source)) found[list.name] = std::move(*parsed);
  }
  didGetServerList(found);
}

std::optional<IpInfoList> ConfigHandler::parseIpListJson(const std::string& text, int32_t source) {
  KYN_LOG(2, "svr list = {}", text);
  // Expects a JSON object whose values are arrays of entry objects; its keys are ignored, and all
  // groups are merged in the object's iteration order.
  auto json = platform::Json::parse(text);
  if (!json || !json->isDictionary()) return std::nullopt;
  IpInfoList list;
  for (const auto& [key, value] : json->dictionary()) {
    for (const platform::Value& element : value.array()) {
      // Non-object elements are skipped. ip and remark use the value's description when they are
      // not strings, and source becomes each entry's cookie.
      if (!element.isDictionary()) continue;
      auto ip = std::make_shared<IpInfo>();
      ip->setIp(element["ip"].isString() ? element["ip"].string() : element["ip"].description());
      ip->setPort(element["port"].intValue());
      ip->setApn(element["apn"].intValue());
      ip->setRemark(element["remark"].isString() ? element["remark"].string() : element["remark"].description());
      ip->setCookie(source);
      list.push_back(ip);
    }
  }
  // A valid object with no entries yields an empty list, not nullopt.
  return list;
}

void ConfigHandler::didGetServerList(const std::map<std::string, IpInfoList>& lists) {
  auto get = [&](const char* name) -> std::optional<IpInfoList> {
    auto it = lists.find(name);
    if (it == lists.end()) return std::nullopt;
    return it->second;
  };
  // Only the optimum list prints apn through getApnName; the others print the number.
  auto logList = [&](const char* title, const char* name, bool apnName) {
    KYN_LOG(2, "{}", title);
    auto list = get(name);
    if (!list) return;
    int index = 0;
    for (const auto& ip : *list) {
      if (apnName)
        KYN_LOG(2, "#{}: ip = {}, port = {}, apn = {}, remark = {}", index++, ip->ip(), ip->port(),
                getApnName(ip->apn()), ip->remark());
      else
        KYN_LOG(2, "#{}: ip = {}, port = {}, apn = {}, remark = {}", index++, ip->ip(), ip->port(), ip->apn(),
                ip->remark());
    }
  };
  logList("optimum ip:", "OptimumIP", true);
  logList("detect ip:", "Speed4Test", false);
  logList("backup ip:", "BackupServer", false);
  logList("backup report ip:", "BackupReportServer", false);
  logList("backup picture report ip:", "BackupPicReportServer", false);

  {
    std::lock_guard lock(mutex_);
    // Cleared even when Speed4Test is absent, so a reply without that list leaves the speed-test
    // list empty; its entries are copies of the parsed ones.
    speedTestServerList_.clear();
    if (auto speed = get("Speed4Test"))
      for (const auto& ip : *speed) speedTestServerList_.push_back(ip->copy());
  }
  auto book = IpInfoMgr::sharedInstance();
  // Absent lists are passed on as nullopt.
  book->updateDetectIpList(get("Speed4Test"));
  book->updateOptimumIpList(get("OptimumIP"));
  book->updateInstalledIpList(get("BackupServer"));
  book->updateBackupReportIpList(get("BackupReportServer"));
  book->updateBackupPicReportIpList(get("BackupPicReportServer"));
}

void ConfigHandler::processWifiOptimalIp(const platform::Value& configData) {
  // Runs only for apn 4 with a non-empty BSSID, and only when the entry holds both ip and port.
  if (IpInfoMgr::getApn() != 4) {
    KYN_LOG(0, "processWifiOptimalIp: current apn is not wifi");
    return;
  }
  auto bssid = fetchWifiBSSID();
  if (!bssid || bssid->empty()) {
    KYN_LOG(0, "processWifiOptimalIp: current wifi bssid is empty");
    return;
  }
  const platform::Value* entry = configData.find(kWifiOptimalKey);
  if (!entry) return;
  std::string ip, port;
  try {
    Attributes server = decodeAttributes(*entry);
    if (!server.containsKey("ip") || !server.containsKey("port")) return;
    server.get("ip", ip);
    server.get("port", port);
  } catch (const std::exception&) {
    return;  // an undecodable value is ignored like an absent one
  }
  KYN_LOG(2, "WifiOptimalIp:{} port:{}", ip, port);
  // The port text goes through intValue, e.g. "8080" gives 8080 and "abc" gives 0, and the BSSID
  // keys the stored address.
  CacheTable::sharedInstance()->setWifiOptimumIP(ip, platform::Value(intValue(port)), bssid);
}

// Skips leading whitespace, takes an optional sign, then reads digits up to the first non-digit;
// no digits gives 0. Results saturate: "  -12ab" gives -12, "99999999999" gives 2147483647 and
// "-99999999999" gives -2147483648.
int32_t ConfigHandler::intValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    // Capping at 2147483648 keeps the int64 from overflowing on long digit runs and still lets
    // "-2147483648" negate to exactly INT32_MIN.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Splits on commas only and parses each piece with intValue: "80, 443" gives [80, 443], "80,,443"
// gives [80, 0, 443], and a trailing comma adds nothing.
std::vector<int32_t> ConfigHandler::commaList(const std::string& text) {
  std::vector<int32_t> list;
  std::string piece;
  for (char c : text) {
    if (c == ',') {
      list.push_back(intValue(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) list.push_back(intValue(piece));
  return list;
}

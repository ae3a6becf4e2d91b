#include "sim/ClientSetup.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "sim/paths/PrintablePath.h"

std::optional<std::string> resourcesFolder(std::string* error) {
  const char* setting = std::getenv("TWYN_RESOURCES");
  const std::string path = setting && *setting ? std::string(setting) : std::string(TWYN_SOURCE_DIR) + "/resources";
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    if (error)
      *error = "no resources folder at " + printablePath(path) +
               (setting && *setting ? " (named by TWYN_RESOURCES)" : " (TWYN_RESOURCES names another)");
    return std::nullopt;
  }
  // A folder that exists but is not the app's resources (a typo naming another folder) is refused
  // here rather than showing blank screens later.
  for (const char* expected : {"errorCodeConfig.plist", "default_config.json"}) {
    if (!std::filesystem::is_regular_file(std::filesystem::path(path) / expected, ec)) {
      if (error)
        *error = "the folder " + printablePath(path) + (setting && *setting ? " (named by TWYN_RESOURCES)" : std::string()) +
                 " holds no " + expected + ": it is not the app's resources folder";
      return std::nullopt;
    }
  }
  return path;
}

bool configureClient(const std::string& sandbox, const ClientEndpoints& endpoints, std::string* summary,
                     std::string* error) {
  std::string why;
  if (!platform::Sandbox::setRoot(sandbox, &why)) {
    if (error) *error = "sandbox: " + why;
    return false;
  }
  auto resources = resourcesFolder(error);
  if (!resources) return false;
  platform::Sandbox::setBundlePath(*resources);
  // The people the hosts play have used the app before: its intro pictures count as seen.
  for (const char* seen : {"__NewUserIntroShown__", "__NewFeatureIntroShown_1.4__"}) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults.objectForKey(seen).isNull()) defaults.setBool(true, seen);
  }

  // The host's network: Wi-Fi (no access point id).
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  platform::Reachability::setWifiBSSID(std::nullopt);
  // The stand-in servers are all on loopback: no name lookup or load leaves the machine.
  platform::NetworkSandbox::setLoopbackOnly(true);

  // The account SDK talks to the world's login server (set before the service's facade makes
  // the login bridge, whose account SDK pings at once).
  const std::string& host = endpoints.host;
  OrvoSdkSettings::ServerTable table;
  for (auto& row : table) row = ServerHostEntry{host, endpoints.loginPort, 10};
  OrvoSdkSettings::setServerTable(table);
  OrvoSdkSettings::setDefaultFixedHost(ServerHostEntry{host, endpoints.loginPort, 10});
  OrvoSdkSettings::setLoginHttpPort(endpoints.loginHttpPort);
  OrvoSdkSettings::setTranPort(endpoints.loginPort);

  // The network service's facade, told who the app and the device are.
  auto helper = KynSdkHelper::sharedInstance();
  helper->setAppInfo(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0", "1.0");
  helper->setDeviceInfo("model=linux&ios=iOS/17.0&display=750*1334");

  // The network service's names resolve to the devserver, and its port list is the world's.
  KynDNSRequest::setResolver([host](const std::string&) -> std::optional<std::string> { return host; });
  std::vector<int32_t> ports;
  for (uint16_t port : endpoints.kynTcpPorts) ports.push_back(port);
  for (uint16_t port : endpoints.kynHttpPorts) ports.push_back(port);
  auto cache = CacheTable::sharedInstance();
  cache->setPortList(ports);
  cache->setCDNPortList(ports);
  const int32_t apn = IpInfoMgr::getApn();
  cache->setInstalledIpList(IpInfoList{std::make_shared<IpInfo>(apn, host, 0, "", 5)});
  KynDNSMgr::sharedInstance()->update(host, IPInfoModel::serviceDomain(), apn, fetchWifiBSSID());
  KynDNSMgr::sharedInstance()->update(host, IPInfoModel::cdnDomain(), apn, fetchWifiBSSID());
  IPStrategyMgr::sharedInstance()->reset();
  // The service's statistics go to the devserver's endpoint, never to the built-in address (which
  // loopback-only would send to port 80 of this machine).
  KynReportMgr::setReportBaseURL(endpoints.statPort != 0 ? fmt::format("http://{}:{}", host, endpoints.statPort)
                                                         : std::string("http://kynstat.invalid"));
  if (summary) {
    *summary =
        fmt::format("account SDK -> {}:{}; {} -> {}, ports {}; statistics -> {}", host, endpoints.loginPort,
                    IPInfoModel::serviceDomain(), host, fmt::join(ports, ", "),
                    endpoints.statPort != 0 ? fmt::format("{}:{}", host, endpoints.statPort) : std::string("off"));
  }
  return true;
}

namespace {
// How long the host's end waits for the request thread to clear the sessions.
constexpr std::chrono::seconds kClearSessionsWait{10};
}  // namespace

void shutDownClient() {
  // The sessions are cleared on the request thread before its loop stops (a loop stopped first
  // would drop the task): their connections cancel their exchanges and wait for them, so nothing
  // of theirs is sent, read or logged after this. Bounded for a request thread that is stuck.
  auto cleared = std::make_shared<std::promise<void>>();
  auto done = cleared->get_future();
  Request::performOnRequestThread([cleared] {
    KynSessionMgr::instance()->clear();
    cleared->set_value();
  });
  if (done.wait_for(kClearSessionsWait) != std::future_status::ready) {
    TWYN_LOG_WARN("client: the network service's sessions were not cleared in time");
  }
  Request::resetForTesting();
  KynSdkHelper::resetForTesting();
  PushLogic::resetForTesting();
  LoginMgr::resetForTesting();
  // The service's loggers and reporters write under the sandbox: close them first.
  LogReport::resetForTesting();
  KynReportMgr::resetForTesting();
  KynStatisticsReportManager::resetForTesting();
  KynLogger::resetForTesting();
}

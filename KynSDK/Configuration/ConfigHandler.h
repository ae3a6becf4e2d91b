#pragma once
// ConfigHandler: applies the service's own entries of the server configuration map (the setting
// list "KYNSettting", the server lists "KYNServerList", the Wi-Fi optimal server "WifiOptimalSer")
// to the runtime configuration store, the address book and the cache table, then hands the map to
// the app's configuration delegate on the main thread.
//
// The map: a dictionary from key text to value bytes, plus "cookies" (text) when it came from the
// configuration request. The service's values are attribute sets whose values are read as text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/KynConfigDelegate.h"
#include "platform/foundation/Value.h"

class ConfigHandler : public std::enable_shared_from_this<ConfigHandler> {
 public:
  using Attributes = uvo::UniAttribute<>;
  // Sends the configuration request ("kyn.getconfig") with this handler as its delegate; the
  // request manager installs it. Arguments: app id, scene, cookie.
  using ConfigRequestStarter = std::function<void(int32_t appId, int32_t scene, const std::string& cookie)>;

  static constexpr const char* kSettingKey = "KYNSettting";
  static constexpr const char* kServerListKey = "KYNServerList";
  static constexpr const char* kWifiOptimalKey = "WifiOptimalSer";

  static std::shared_ptr<ConfigHandler> sharedInstance();
  static void resetForTesting();
  static void setConfigRequestStarter(ConfigRequestStarter starter);

  void setCfgDelegate(std::weak_ptr<KynConfigDelegate> delegate);
  std::shared_ptr<KynConfigDelegate> cfgDelegate() const;
  bool hadGetConfig() const;
  IpInfoList speedTestServerList() const;

  // Keeps a given delegate and sends the configuration request.
  void getConfig(int32_t appId, int32_t scene, const std::string& cookie,
                 std::shared_ptr<KynConfigDelegate> delegate = nullptr);
  // The configuration request's reports (the heartbeat reply hands its map over too).
  void getConfigSuccess(int32_t seqNo, platform::Value configData);
  void getConfigFail(int32_t seqNo, int32_t error);
  void getConfigTimeout(int32_t seqNo);

  // The three appliers (each takes its entry from the map; the server lists leave the map).
  void processKynSetting(const platform::Value& configData);
  void processKynSvrList(platform::Value& configData);
  void processWifiOptimalIp(const platform::Value& configData);

  void handleConfig_Setting(const Attributes& settings);
  void handleConfig_ServerList(const Attributes& lists);
  // The addresses of a JSON object of address arrays; none when the text is not a JSON object.
  static std::optional<IpInfoList> parseIpListJson(const std::string& text, int32_t source);
  void didGetServerList(const std::map<std::string, IpInfoList>& lists);

  // Decimal text to int: optional sign and leading digits, 0 when there are none.
  static int32_t intValue(const std::string& text);
  // "80,,443," -> 80, 0, 443.
  static std::vector<int32_t> commaList(const std::string& text);

  ConfigHandler();

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<KynConfigDelegate> cfgDelegate_;
  bool hadGetConfig_ = false;
  IpInfoList speedTestServerList_;
};

/*
 * Answers each connection attempt with a login server endpoint: the pinned fixed host when the
 * host type is 20, otherwise an entry from one of four TryServerSet lists picked by the network
 * state (1 mobile, 2 Wi-Fi) and the current transport. wHostType_ remembers which kind of list
 * answered last. That lets setNowIp store a confirmed address back into the same list, and lets
 * getNextRemortHost tell a retry from a network change. A non-zero wHostTimeOut_ replaces every
 * time-out answered.
 */
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"

RemortServerList::RemortServerList() {
  ServerHostEntry fixed = OrvoSdkSettings::defaultFixedHost();
  // A configured fixed host too long for a host field is dropped, so the fixed host stays empty
  // until setHostType pins one.
  if (ServerHostEntry::fitsHostField(fixed.acHostName)) stDefaultHost_ = fixed;

  stServerSetFor3G_ =
      std::make_shared<TryServerSet>("ServerSetFor3G", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostMobile);
  ORVO_LOG(3, "ServerSetFor3G *************");
  stServerSetFor3G_->printServerSet();
  stServerSetForWifi_ =
      std::make_shared<TryServerSet>("ServerSetForWifi", TryServerSet::NETWORK_TYPE_BIN, TryServerSet::kHostWifi);
  ORVO_LOG(3, "ServerSetForWIFI *************");
  stServerSetForWifi_->printServerSet();
  stServerSetFor3GHttp_ =
      std::make_shared<TryServerSet>("ServerSetFor3GHttp", TryServerSet::NETWORK_TYPE_HTTP, TryServerSet::kHostMobile);
  ORVO_LOG(3, "ServerSetFor3GHttp *************");
  stServerSetFor3GHttp_->printServerSet();
  stServerSetForWifiHttp_ =
      std::make_shared<TryServerSet>("ServerSetForWifiHttp", TryServerSet::NETWORK_TYPE_HTTP, TryServerSet::kHostWifi);
  ORVO_LOG(3, "ServerSetForWifiHttp *************");
  stServerSetForWifiHttp_->printServerSet();
}

ServerHostEntry RemortServerList::stDefaultHost() const {
  std::lock_guard lock(hostMutex_);
  return stDefaultHost_;
}

const std::shared_ptr<TryServerSet>& RemortServerList::mobileSet() const {
  // Any transport value other than NETWORK_TYPE_BIN picks the HTTP set; wifiSet follows the same
  // rule.
  return wNetworkType_ == TryServerSet::NETWORK_TYPE_BIN ? stServerSetFor3G_ : stServerSetFor3GHttp_;
}

const std::shared_ptr<TryServerSet>& RemortServerList::wifiSet() const {
  return wNetworkType_ == TryServerSet::NETWORK_TYPE_BIN ? stServerSetForWifi_ : stServerSetForWifiHttp_;
}

bool RemortServerList::fixedHost(std::string& host, uint16_t& port, uint16_t& timeout) const {
  std::lock_guard lock(hostMutex_);
  host = stDefaultHost_.acHostName;
  port = stDefaultHost_.wPort;
  // Always true with a 5-second time-out, even while the fixed host is still empty.
  timeout = kFixedHostTimeout;
  return true;
}

void RemortServerList::applyTimeoutOverride(bool found, uint16_t& timeout) const {
  // The atomic is read once, and found guards the override so a failed lookup keeps its time-out;
  // e.g. an override of 30 turns a set's 20 or the fixed 5 into 30.
  uint16_t override = wHostTimeOut_;
  if (found && override != 0) timeout = override;
}

bool RemortServerList::getRemortHost(std::string& host, uint16_t& port, uint16_t& timeout) {
  bool found = false;
  if (wHostType_ == TryServerSet::kHostFixed) {
    found = fixedHost(host, port, timeout);
  } else {
    switch (OrvoPlatformInfo::orvoNetState()) {
      case 1:
        // Recorded before asking the set, so a later setNowIp updates this same set.
        wHostType_ = TryServerSet::kHostMobile;
        ORVO_LOG(3, "Get host......   3G");
        found = mobileSet()->getRemortHost(host, port, timeout);
        break;
      case 2:
        wHostType_ = TryServerSet::kHostWifi;
        ORVO_LOG(3, "Get host......   WIFI");
        found = wifiSet()->getRemortHost(host, port, timeout);
        break;
      default:
        // An unknown network state fails at once, with no override and the host type unchanged.
        return false;
    }
  }
  applyTimeoutOverride(found, timeout);
  return found;
}

bool RemortServerList::getNextRemortHost(std::string& host, uint16_t& port, uint16_t& timeout) {
  bool found = false;
  if (wHostType_ == TryServerSet::kHostFixed) {
    found = fixedHost(host, port, timeout);
  } else {
    switch (OrvoPlatformInfo::orvoNetState()) {
      case 1:
        // exchange stores the new kind and returns the old one in one step. The same kind advances
        // within the set, while a change, or a first call from type 0, starts the other set at its
        // current index.
        if (wHostType_.exchange(TryServerSet::kHostMobile) == TryServerSet::kHostMobile) {
          ORVO_LOG(3, "Retry......   3G");
          found = mobileSet()->getNextRemortHost(host, port, timeout);
        } else {
          ORVO_LOG(3, "Retry......   WIFI switch to 3G");
          found = mobileSet()->getRemortHost(host, port, timeout);
        }
        break;
      case 2:
        if (wHostType_.exchange(TryServerSet::kHostWifi) == TryServerSet::kHostWifi) {
          ORVO_LOG(3, "Retry......   WIFI");
          found = wifiSet()->getNextRemortHost(host, port, timeout);
        } else {
          ORVO_LOG(3, "Retry......   3G switch to WIFI");
          found = wifiSet()->getRemortHost(host, port, timeout);
        }
        break;
      default:
        return false;
    }
  }
  applyTimeoutOverride(found, timeout);
  return found;
}

bool RemortServerList::setNowIp(const std::string& nowHost, uint16_t nowPort, const std::string& nextHost,
                                uint16_t nextPort) {
  switch (wHostType_) {
    case TryServerSet::kHostMobile: {
      // Resetting the other kind's set for the current transport makes a later network switch
      // start that set at slot 0.
      wifiSet()->resetTryOrder();
      bool result = mobileSet()->setNowIp(nowHost, nowPort, nextHost, nextPort);
      ORVO_LOG(3, "Update 3G serverSet **********");
      mobileSet()->printServerSet();
      return result;
    }
    case TryServerSet::kHostWifi: {
      mobileSet()->resetTryOrder();
      bool result = wifiSet()->setNowIp(nowHost, nowPort, nextHost, nextPort);
      ORVO_LOG(3, "Update WIFI serverSet **********");
      wifiSet()->printServerSet();
      return result;
    }
    // Fixed and unset host types store nothing yet report success.
    default:
      return true;
  }
}

bool RemortServerList::resetTryOrder() {
  stServerSetFor3G_->resetTryOrder();
  stServerSetForWifi_->resetTryOrder();
  stServerSetFor3GHttp_->resetTryOrder();
  stServerSetForWifiHttp_->resetTryOrder();
  return true;
}

bool RemortServerList::setHostType(int32_t hostType, const std::string& host, uint16_t port) {
  // The host is checked before any state changes, so a rejected call keeps the old host type and
  // host. Any host type value is stored, but only 20 makes the lookups answer with this host.
  if (host.empty() || !ServerHostEntry::fitsHostField(host)) return false;
  wHostType_ = hostType;
  std::lock_guard lock(hostMutex_);
  stDefaultHost_.wPort = port;
  stDefaultHost_.acHostName = host;
  return true;
}

bool RemortServerList::switchNetworkType() {
  if (wNetworkType_ == TryServerSet::NETWORK_TYPE_BIN) {
    wNetworkType_ = TryServerSet::NETWORK_TYPE_HTTP;
    ORVO_LOG(3, "Switch to NETWORK_TYPE_HTTP");
  } else {
    wNetworkType_ = TryServerSet::NETWORK_TYPE_BIN;
    ORVO_LOG(3, "Switch to NETWORK_TYPE_BIN");
  }
  return true;
}

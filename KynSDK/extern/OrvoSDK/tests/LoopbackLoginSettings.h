#pragma once
// Every server list of the SDK pointed at one login server on loopback: binary rows and the fixed
// host at its TCP port, the HTTP entry and the transfer channel's port at its fronts. Set before
// the SDK's shared platform information is first taken.

#include <cstdint>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"

namespace orvotest {

inline void pointSettingsAtLoginServer(uint16_t tcpPort, uint16_t httpPort, uint16_t timeout = 10) {
  OrvoSdkSettings::ServerTable table;
  for (auto& row : table) row = ServerHostEntry{"127.0.0.1", tcpPort, timeout};
  OrvoSdkSettings::setServerTable(table);
  OrvoSdkSettings::setDefaultFixedHost(ServerHostEntry{"127.0.0.1", tcpPort, timeout});
  OrvoSdkSettings::setLoginHttpPort(httpPort);
  OrvoSdkSettings::setTranPort(tcpPort);
}

}  // namespace orvotest

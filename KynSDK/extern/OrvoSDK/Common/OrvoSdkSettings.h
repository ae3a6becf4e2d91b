#pragma once
// Settings of the login SDK that deployments may change: the two built-in keys, where the login
// servers and the log service are, and the SDK's local store of secrets.
//
// The built-in 16-byte key seals the remembered password ticket and the ticket file whenever no
// key of the account's own is at hand; the log key enciphers uploaded logs when no ST ticket is at
// hand. Their defaults keep what earlier builds wrote readable.
//
// The built-in server table has 16 rows (time-out 20; binary rows port 443, HTTP rows port 80):
//   0 HTTP, carrier "中国移动"          1-2 binary, default list       3-4 binary, the named pair
//   5-6 HTTP, default list             7-8 HTTP, the named pair       9-10 binary, "中国移动"
//   11-12 HTTP, "中国联通"              13-15 binary, "中国联通"
// Rows 3, 4, 7 and 8 hold host names, the others dotted addresses. The defaults point at nothing
// real (documentation addresses and ".invalid" names); the host program and tests set them.

#include <array>
#include <cstdint>
#include <string>

#include "KynSDK/extern/OrvoSDK/Server/ServerHostEntry.h"

class OrvoSdkSettings {
 public:
  static constexpr size_t kServerTableRows = 16;
  using ServerTable = std::array<ServerHostEntry, kServerTableRows>;

  // The built-in key (16 bytes).
  static std::string builtInKey();
  // Replaces the built-in key; ignored unless it has exactly 16 bytes.
  static void setBuiltInKey(const std::string& key);

  // The key of uploaded logs without an ST ticket (16 bytes).
  static std::string defaultLogKey();
  // Replaces it; ignored unless it has exactly 16 bytes.
  static void setDefaultLogKey(const std::string& key);

  // The login servers' built-in table.
  static ServerTable serverTable();
  static void setServerTable(const ServerTable& table);
  // The fixed host's starting value (port 443).
  static ServerHostEntry defaultFixedHost();
  static void setDefaultFixedHost(const ServerHostEntry& entry);

  // The port of the login servers' HTTP entry "/cgi-bin/orvo_proxy_login" (80; the server lists'
  // ports serve binary packets only).
  static uint16_t loginHttpPort();
  static void setLoginHttpPort(uint16_t port);
  // The port of the transfer channel's binary packets (8080), whatever port the server list names.
  static uint16_t tranPort();
  static void setTranPort(uint16_t port);

  // Host (with ":port" when not 80) of the log service that error logs are posted to.
  static std::string logServiceHost();
  static void setLogServiceHost(const std::string& host);

  // Back to the defaults.
  static void resetForTesting();
};

/*
 * Keeps one process-wide set of login SDK settings behind a single mutex. Each getter copies its
 * field out under the lock and each setter replaces it, so no caller ever holds a reference into
 * the shared state. The settings live in a holder that is made on first use and never destroyed.
 * resetForTesting rebuilds every field from the defaults below.
 */
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {

// Defaults of the key settings.
const char kDefaultBuiltInKey[] = "q7#Rm@d9!Ke=Tz2$";
const char kDefaultLogKey[] = "b^Fy3;Gq]Nh=o%2T";
const char kDefaultLogServiceHost[] = "log.orvo.invalid";

// Row order matters because rows are picked by position, as the header's table lists them. `bin`
// rows use port 443 and `http` rows port 80, each with a time-out of 20.
OrvoSdkSettings::ServerTable defaultServerTable() {
  auto bin = [](const char* host) { return ServerHostEntry{host, 443, 20}; };
  auto http = [](const char* host) { return ServerHostEntry{host, 80, 20}; };
  return {{
      http("192.0.2.10"),  // 0: HTTP, 中国移动
      bin("192.0.2.11"),
      bin("192.0.2.12"),           // 1-2: binary, default list
      bin("login1.orvo.invalid"),  // 3: binary, named pair
      bin("login2.orvo.invalid"),  // 4
      http("192.0.2.15"),
      http("192.0.2.16"),          // 5-6: HTTP, default list
      http("http1.orvo.invalid"),  // 7: HTTP, named pair
      http("http2.orvo.invalid"),  // 8
      bin("192.0.2.19"),
      bin("192.0.2.20"),  // 9-10: binary, 中国移动
      http("192.0.2.21"),
      http("192.0.2.22"),  // 11-12: HTTP, 中国联通
      bin("192.0.2.23"),
      bin("192.0.2.24"),  // 13-15: binary, 中国联通
      bin("192.0.2.25"),
  }};
}

// Defaults are member initializers, so a plain `Settings{}` restores every field at once,
// including a freshly built server table.
struct Settings {
  std::string builtInKey = kDefaultBuiltInKey;
  std::string logKey = kDefaultLogKey;
  OrvoSdkSettings::ServerTable serverTable = defaultServerTable();
  ServerHostEntry fixedHost{"192.0.2.1", 443, 0};
  std::string logServiceHost = kDefaultLogServiceHost;
  uint16_t loginHttpPort = 80;
  uint16_t tranPort = 8080;
};

// Guards every access to settings(); settings() takes no lock itself, so each caller below holds
// this one.
std::mutex gMutex;
Settings& settings() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<Settings> sHolder;
  Settings& s = *sHolder;
  return s;
}

}  // namespace

std::string OrvoSdkSettings::builtInKey() {
  std::lock_guard lock(gMutex);
  return settings().builtInKey;
}

void OrvoSdkSettings::setBuiltInKey(const std::string& key) {
  // The length is checked before locking. A 15- or 17-byte key leaves the current key unchanged
  // and reports nothing.
  if (key.size() != 16) return;
  std::lock_guard lock(gMutex);
  settings().builtInKey = key;
}

std::string OrvoSdkSettings::defaultLogKey() {
  std::lock_guard lock(gMutex);
  return settings().logKey;
}

void OrvoSdkSettings::setDefaultLogKey(const std::string& key) {
  // Same rule as the built-in key: only exactly 16 bytes replace it.
  if (key.size() != 16) return;
  std::lock_guard lock(gMutex);
  settings().logKey = key;
}

OrvoSdkSettings::ServerTable OrvoSdkSettings::serverTable() {
  std::lock_guard lock(gMutex);
  // Returns a copy of all 16 rows, so a later setServerTable leaves a table a caller already holds
  // untouched.
  return settings().serverTable;
}

void OrvoSdkSettings::setServerTable(const ServerTable& table) {
  std::lock_guard lock(gMutex);
  settings().serverTable = table;
}

ServerHostEntry OrvoSdkSettings::defaultFixedHost() {
  std::lock_guard lock(gMutex);
  return settings().fixedHost;
}

void OrvoSdkSettings::setDefaultFixedHost(const ServerHostEntry& entry) {
  std::lock_guard lock(gMutex);
  settings().fixedHost = entry;
}

uint16_t OrvoSdkSettings::loginHttpPort() {
  std::lock_guard lock(gMutex);
  return settings().loginHttpPort;
}

void OrvoSdkSettings::setLoginHttpPort(uint16_t port) {
  std::lock_guard lock(gMutex);
  settings().loginHttpPort = port;
}

uint16_t OrvoSdkSettings::tranPort() {
  std::lock_guard lock(gMutex);
  return settings().tranPort;
}

void OrvoSdkSettings::setTranPort(uint16_t port) {
  std::lock_guard lock(gMutex);
  settings().tranPort = port;
}

std::string OrvoSdkSettings::logServiceHost() {
  std::lock_guard lock(gMutex);
  return settings().logServiceHost;
}

void OrvoSdkSettings::setLogServiceHost(const std::string& host) {
  std::lock_guard lock(gMutex);
  settings().logServiceHost = host;
}

void OrvoSdkSettings::resetForTesting() {
  std::lock_guard lock(gMutex);
  // Assigns new defaults into the existing holder, so references from settings() stay valid.
  settings() = Settings{};
}

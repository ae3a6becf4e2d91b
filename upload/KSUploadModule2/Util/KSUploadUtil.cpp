#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/net/DNSLookup.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

namespace {

const PhotoUploadConfig& cfg() {
  static const PhotoUploadConfig empty;
  const auto& p = KSUploadConfigManager::sharedInstance().appConfig().photoUploadCfg;
  return p ? *p : empty;
}
int orWhenZero(int v, int fallback) { return v == 0 ? fallback : v; }
int orWhenBelowOne(int v, int fallback) { return v < 1 ? fallback : v; }

std::string hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

int KSUploadUtil::connectTimeoutSecs() { return orWhenZero(cfg().connectTimeout, 20); }
int KSUploadUtil::dataTimeoutSecs() { return cfg().dataTimeout == 0 ? 70 : cfg().dataTimeout + 10; }
int KSUploadUtil::dataTimeoutRetryCount() { return orWhenZero(cfg().timeoutRetryCount, 2); }
int KSUploadUtil::maxConcurrentCount() { return orWhenZero(cfg().maxConcurrentNum, 1); }
int KSUploadUtil::videoPartRetryCount() { return orWhenZero(cfg().videoPartRetryCount, 3); }
int KSUploadUtil::videoFileRetryCount() { return orWhenZero(cfg().videoFileRetryCount, 2); }
int KSUploadUtil::videoPartSize() { return orWhenZero(cfg().videoPartSize, 262144); }
int KSUploadUtil::videoComplicatingCount() { return orWhenZero(cfg().videoPartConcurrentCount, 2); }
int KSUploadUtil::keepConnectionSeconds() { return orWhenBelowOne(cfg().keepConnectionSeconds, 300); }
int KSUploadUtil::noRouteToHostIPRetryCount() { return orWhenZero(cfg().noRouteToHostIPRetryCount, 10); }
int KSUploadUtil::noRouteToHostTimeoutSeconds() { return cfg().noRouteToHostTimeoutSeconds; }
bool KSUploadUtil::keepConnectionAlive() { return cfg().keepConnectionAlive == 1; }
bool KSUploadUtil::noRouteToHostAlwaysRetry() { return cfg().noRouteToHostAlwaysRetry == 1; }
int KSUploadUtil::loadWebViewTimeoutSeconds() { return orWhenZero(cfg().loadWebViewTimeoutSeconds, 120); }
bool KSUploadUtil::readBackupIpWithClientInfo() { return cfg().readBackupIpWithClientInfo == 1; }
int KSUploadUtil::connectionMonitorTimes() { return orWhenBelowOne(cfg().connectionMonitorTimes, 5); }
int KSUploadUtil::timeOutFrequency() { return orWhenBelowOne(cfg().timeOutFrequency, 50); }
bool KSUploadUtil::canLoadWebview() { return cfg().canLoadWebview == 1; }

uint64_t KSUploadUtil::getFileSize(const std::string& path) {
  if (path.empty()) return 0;
  auto attributes = platform::FileManager::attributesOfItem(path);
  if (!attributes || attributes->type == platform::FileAttributes::Type::Directory) return 0;
  return attributes->size;
}

std::string KSUploadUtil::getPathFileName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> KSUploadUtil::file_md5(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  // MD5 over the whole file, fed in blocks of 10,240 bytes.
  platform::Data all;
  uint8_t block[10240];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) all.insert(all.end(), block, block + n);
  std::fclose(f);
  platform::Data digest = platform::Digest::md5(all);
  if (digest.empty()) return std::nullopt;
  return hex(digest.data(), digest.size());
}

std::string KSUploadUtil::data_md5(platform::ByteView data) {
  if (data.empty()) return "";
  platform::Data digest = platform::Digest::md5(data);
  return hex(digest.data(), digest.size());
}

std::optional<std::string> KSUploadUtil::fenn_file_md5(const std::string& path) {
  bool isDirectory = false;
  if (!platform::FileManager::fileExists(path, &isDirectory) || isDirectory) return std::nullopt;
  const uint64_t size = getFileSize(path);
  if (size <= 100) return file_md5(path);
  const uint64_t step = size / 5;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  uint8_t sample[32] = {};
  for (int i = 1; i <= 4; ++i) {
    if (fseeko(f, static_cast<off_t>(step * i), SEEK_SET) != 0 || std::fread(sample + 8 * (i - 1), 1, 8, f) != 8) {
      std::fclose(f);
      return std::nullopt;  // the file shrank under us
    }
  }
  std::fclose(f);
  return hex(sample, sizeof sample);
}

bool KSUploadUtil::whiteCodeList(int code) {
  return code == -100 || code == -102 || code == -103 || code == -104 || code == -105;
}

bool KSUploadUtil::isWifiNetwork() {
  return platform::Reachability::networkStatus() == platform::Reachability::Status::ReachableViaWiFi;
}
bool KSUploadUtil::isRealNetReachable() {
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

int KSUploadUtil::carrierType() { return isWifiNetwork() ? 4 : getISP(); }

int KSUploadUtil::GetCarrierType() {
  auto mcc = platform::Carrier::mobileCountryCode();
  if (!mcc || std::atoi(mcc->c_str()) != 460) return 0;
  auto mncText = platform::Carrier::mobileNetworkCode();
  const int mnc = mncText ? std::atoi(mncText->c_str()) : 0;
  KSUploadConfigManager::log(2, "countryCode:" + *mcc + " mnc:" + std::to_string(mnc));
  static const int table[8] = {1, 2, 1, 3, 0, 3, 2, 1};
  return mnc >= 0 && mnc <= 7 ? table[mnc] : 0;
}

std::string KSUploadUtil::carrierName() {
  auto name = platform::Carrier::carrierName();
  return name ? *name : "(null)";
}

std::optional<std::string> KSUploadUtil::fetchWifiBSSID() {
  auto bssid = platform::Reachability::wifiBSSID();
  if (bssid && bssid->empty()) {
    KSUploadConfigManager::log(0, "BSSID length is 0");
    return std::nullopt;
  }
  return bssid;
}

std::optional<std::vector<std::string>> KSUploadUtil::addressesForHostname(const std::string& host) {
  return platform::DNSLookup::addressesForHostname(host);
}

std::optional<std::string> KSUploadUtil::addressForHostname(const std::string& host) {
  auto all = addressesForHostname(host);
  if (!all || all->empty()) return std::nullopt;
  return all->front();
}

bool KSUploadUtil::isValidIp(const std::string& text) {
  int a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%3d.%3d.%3d.%3d%c", &a, &b, &c, &d, &tail) != 4) return false;
  for (int v : {a, b, c, d}) {
    if (v < 0 || v > 255) return false;
  }
  for (char ch : text) {
    if (ch != '.' && (ch < '0' || ch > '9')) return false;
  }
  return true;
}


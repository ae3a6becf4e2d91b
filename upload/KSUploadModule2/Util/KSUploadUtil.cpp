/*
 * Reads upload tuning values from the photo-upload part of the app configuration and substitutes
 * built-in defaults for unset fields. It also wraps platform services for file attributes, MD5
 * digests, carrier and reachability data and DNS lookup. The picture size helpers chain together:
 * configSizeString picks an entry by network type, parseConfigSize splits it, withFallbacks fills
 * zero fields and realSize scales an image into the resulting box. Every getter reads the
 * configuration afresh, so a changed configuration takes effect on the next call.
 */
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/net/DNSLookup.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

namespace {

// When the app configuration has no photo-upload section, getters read a default-constructed
// config instead.
const PhotoUploadConfig& cfg() {
  static const PhotoUploadConfig empty;
  const auto& p = KSUploadConfigManager::sharedInstance().appConfig().photoUploadCfg;
  return p ? *p : empty;
}
// orWhenZero lets negatives through, so -5 stays -5. orWhenBelowOne replaces them too, so -5
// becomes 300 for keepConnectionSeconds.
int orWhenZero(int v, int fallback) { return v == 0 ? fallback : v; }
int orWhenBelowOne(int v, int fallback) { return v < 1 ? fallback : v; }

std::string hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // Writes the high nibble first, in lowercase, so n bytes give 2n characters.
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

int KSUploadUtil::connectTimeoutSecs() { return orWhenZero(cfg().connectTimeout, 20); }
// An unset field gives 70; a configured value gets 10 added, so 60 also gives 70.
int KSUploadUtil::dataTimeoutSecs() { return cfg().dataTimeout == 0 ? 70 : cfg().dataTimeout + 10; }
int KSUploadUtil::dataTimeoutRetryCount() { return orWhenZero(cfg().timeoutRetryCount, 2); }
int KSUploadUtil::maxConcurrentCount() { return orWhenZero(cfg().maxConcurrentNum, 1); }
int KSUploadUtil::videoPartRetryCount() { return orWhenZero(cfg().videoPartRetryCount, 3); }
int KSUploadUtil::videoFileRetryCount() { return orWhenZero(cfg().videoFileRetryCount, 2); }
int KSUploadUtil::videoPartSize() { return orWhenZero(cfg().videoPartSize, 262144); }
int KSUploadUtil::videoComplicatingCount() { return orWhenZero(cfg().videoPartConcurrentCount, 2); }
int KSUploadUtil::keepConnectionSeconds() { return orWhenBelowOne(cfg().keepConnectionSeconds, 300); }
int KSUploadUtil::noRouteToHostIPRetryCount() { return orWhenZero(cfg().noRouteToHostIPRetryCount, 10); }
// There is no fallback: the configured value is returned as is, 0 included.
int KSUploadUtil::noRouteToHostTimeoutSeconds() { return cfg().noRouteToHostTimeoutSeconds; }
// Flags are true only for exactly 1; 2 or -1 count as false.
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
  // Missing items and folders both report size 0, the same as an empty file.
  if (!attributes || attributes->type == platform::FileAttributes::Type::Directory) return 0;
  return attributes->size;
}

std::string KSUploadUtil::getPathFileName(const std::string& path) {
  auto slash = path.rfind('/');
  // A path without a slash returns the whole path; a trailing slash returns an empty name.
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
  // An empty digest from the platform is reported as no result.
  if (digest.empty()) return std::nullopt;
  return hex(digest.data(), digest.size());
}

std::string KSUploadUtil::data_md5(platform::ByteView data) {
  // Empty input yields an empty string rather than the digest of zero bytes.
  if (data.empty()) return "";
  platform::Data digest = platform::Digest::md5(data);
  return hex(digest.data(), digest.size());
}

std::optional<std::string> KSUploadUtil::fenn_file_md5(const std::string& path) {
  // One open file for the size and the samples: each head of a request asks for this again, so
  // it costs few system calls.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Files of 100 bytes or fewer get a full MD5 instead of samples. The descriptor is closed before
  // file_md5 reopens the path.
  if (size <= 100) {
    ::close(fd);
    return file_md5(path);
  }
  // A 1,000-byte file gives step 200 and reads bytes 200–207, 400–407, 600–607 and 800–807 into
  // the 32-byte sample, which hex() turns into 64 characters. Any short read gives no result.
  const uint64_t step = size / 5;
  uint8_t sample[32] = {};
  for (int i = 1; i <= 4; ++i) {
    if (::pread(fd, sample + 8 * (i - 1), 8, static_cast<off_t>(step * i)) != 8) {
      ::close(fd);
      return std::nullopt;  // the file shrank under us
    }
  }
  ::close(fd);
  return hex(sample, sizeof sample);
}

bool KSUploadUtil::whiteCodeList(int code) {
  // Only these five codes match; every other code, 0 included, gives false.
  return code == -100 || code == -102 || code == -103 || code == -104 || code == -105;
}

bool KSUploadUtil::isWifiNetwork() {
  return platform::Reachability::networkStatus() == platform::Reachability::Status::ReachableViaWiFi;
}
bool KSUploadUtil::isRealNetReachable() {
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

// Wi-Fi takes precedence: on Wi-Fi the result is 4 whatever the carrier data say.
int KSUploadUtil::carrierType() { return isWifiNetwork() ? 4 : getISP(); }

int KSUploadUtil::GetCarrierType() {
  auto mcc = platform::Carrier::mobileCountryCode();
  // No country code, or one other than 460, gives 0 without reading the network code. atoi turns
  // non-numeric text into 0.
  if (!mcc || std::atoi(mcc->c_str()) != 460) return 0;
  auto mncText = platform::Carrier::mobileNetworkCode();
  const int mnc = mncText ? std::atoi(mncText->c_str()) : 0;
  KSUploadConfigManager::log(2, "countryCode:" + *mcc + " mnc:" + std::to_string(mnc));
  static const int table[8] = {1, 2, 1, 3, 0, 3, 2, 1};
  // A missing network code counts as 0; codes outside 0–7 give 0.
  return mnc >= 0 && mnc <= 7 ? table[mnc] : 0;
}

std::string KSUploadUtil::carrierName() {
  auto name = platform::Carrier::carrierName();
  return name ? *name : "(null)";
}

std::optional<std::string> KSUploadUtil::fetchWifiBSSID() {
  auto bssid = platform::Reachability::wifiBSSID();
  // An empty BSSID is logged and treated like no BSSID; a missing one passes through unchanged.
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
  // Takes the first address the lookup returns; a failed lookup or an empty list gives no result.
  return all->front();
}

KSIntSize KSUploadUtil::parseConfigSize(const std::string& text) {
  const auto star = text.find('*');
  // Needs exactly one '*': "1280*720" gives {1280, 720}, and "1280" or "1*2*3" gives {0, 0}. atoi
  // turns "x*720" into {0, 720}, whose zero later takes a fallback.
  if (star == std::string::npos || text.find('*', star + 1) != std::string::npos) return {};
  return {std::atoi(text.substr(0, star).c_str()), std::atoi(text.substr(star + 1).c_str())};
}

std::optional<std::string> KSUploadUtil::configSizeString(const std::vector<std::string>& array) {
  const auto status = platform::Reachability::networkStatus();
  // Picks the entry by network: index 2 on Wi-Fi, 1 on mobile data, 0 otherwise. An array too
  // short for the index gives no result, so parseConfigArray returns {0, 0} and both dimensions
  // take their fallbacks.
  const size_t index = status == platform::Reachability::Status::ReachableViaWiFi   ? 2
                       : status == platform::Reachability::Status::ReachableViaWWAN ? 1
                                                                                     : 0;
  if (array.size() <= index) return std::nullopt;
  return array[index];
}

KSIntSize KSUploadUtil::parseConfigArray(const std::vector<std::string>& array) {
  auto text = configSizeString(array);
  return text ? parseConfigSize(*text) : KSIntSize{};
}

namespace {
KSIntSize withFallbacks(KSIntSize size, int first, int second) {
  if (size.first == 0) size.first = first;
  if (size.second == 0) size.second = second;
  return size;
}
}  // namespace

KSIntSize KSUploadUtil::lowSize() { return withFallbacks(parseConfigArray(cfg().resolutionLowArray), 640, 10000); }
KSIntSize KSUploadUtil::midSize() { return withFallbacks(parseConfigArray(cfg().resolutionLowArray), 1200, 8000); }
KSIntSize KSUploadUtil::highSize() { return withFallbacks(parseConfigArray(cfg().resolutionHighArray), 1600, 10000); }

KSFloatSize KSUploadUtil::realSize(KSFloatSize size, KSFloatSize maxSize) {
  // An image already inside the box is returned unchanged, so images are only ever scaled down.
  if (size.width <= maxSize.width && size.height <= maxSize.height) return size;
  // A non-fitting size with a zero or negative side, or a box of zero height, gives {0, 0}.
  if (size.width <= 0 || size.height <= 0 || maxSize.height <= 0) return {};
  // Comparing aspect ratios finds the binding side. For 2000×1000 into 1600×1600, the box ratio 1
  // is below the image ratio 2, so width binds and the result is 1600×800.
  if (maxSize.width / maxSize.height >= size.width / size.height) {
    return {size.width * maxSize.height / size.height, maxSize.height};
  }
  return {maxSize.width, size.height * maxSize.width / size.width};
}

KSFloatSize KSUploadUtil::uploadFileSize(KSFloatSize size, int type) {
  KSIntSize pair;
  switch (type) {
    case 0: pair = lowSize(); break;
    case 1: pair = midSize(); break;
    case 2: pair = highSize(); break;
    default: return {};
  }
  // r is height over width, and 0 when the width is not positive.
  const double r = size.width > 0 ? size.height / size.width : 0;
  const double a = pair.first, b = pair.second;
  KSFloatSize box;
  // The low type orients its box along the picture. With the defaults 640 and 10000, a 3000×4000
  // picture (r 1.33) gets a 640×10000 box and comes out 640×853.
  if (type == 0) {
    box = r >= 1 ? KSFloatSize{a, b} : KSFloatSize{b, a};
  } else if (r >= 0.5 && r <= 2) {
    box = {a, a};
  } else {
    box = r > 2 ? KSFloatSize{a, b} : KSFloatSize{b, a};
  }
  KSFloatSize out = realSize(size, box);
  out.width = std::floor(out.width);
  out.height = std::floor(out.height);
  // Flooring or a degenerate size can leave a 0; each side is raised to at least 1.
  if (out.width == 0) out.width = 1;
  if (out.height == 0) out.height = 1;
  return out;
}

bool KSUploadUtil::isValidIp(const std::string& text) {
  int a, b, c, d;
  char tail;
  // Requires exactly four numbers with nothing after them, because a trailing character fills tail
  // and makes five conversions. %3d stops at three digits, so "1234.1.1.1" fails.
  if (std::sscanf(text.c_str(), "%3d.%3d.%3d.%3d%c", &a, &b, &c, &d, &tail) != 4) return false;
  for (int v : {a, b, c, d}) {
    if (v < 0 || v > 255) return false;
  }
  for (char ch : text) {
    if (ch != '.' && (ch < '0' || ch > '9')) return false;
  }
  return true;
}


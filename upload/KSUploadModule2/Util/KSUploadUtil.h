#pragma once
// Class-level helpers of the upload SDK: tuning values read from the configuration, file size,
// digests and the file fingerprint, addresses, and the device's network state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

// Two integers parsed from "first*second".
struct KSIntSize {
  int first = 0;
  int second = 0;
  bool operator==(const KSIntSize&) const = default;
};

struct KSFloatSize {
  double width = 0;
  double height = 0;
  bool operator==(const KSFloatSize&) const = default;
};

class KSUploadUtil {
 public:
  // Tuning values (configuration field with its fallback).
  static int connectTimeoutSecs();
  static int dataTimeoutSecs();
  static int dataTimeoutRetryCount();
  static int maxConcurrentCount();
  static int videoPartRetryCount();
  static int videoFileRetryCount();
  static int videoPartSize();
  static int videoComplicatingCount();
  static int keepConnectionSeconds();
  static int noRouteToHostIPRetryCount();
  static int noRouteToHostTimeoutSeconds();
  static bool keepConnectionAlive();
  static bool noRouteToHostAlwaysRetry();
  static int loadWebViewTimeoutSeconds();
  static bool readBackupIpWithClientInfo();
  static int connectionMonitorTimes();
  static int timeOutFrequency();
  static bool canLoadWebview();

  // Files sizes are 64-bit: 0 for an empty path, a missing file or a folder.
  static uint64_t getFileSize(const std::string& path);
  static std::string getPathFileName(const std::string& path);
  static std::optional<std::string> file_md5(const std::string& path);
  static std::string data_md5(platform::ByteView data);
  // The fingerprint upload heads carry: the MD5 of a file of at most 100 bytes, otherwise 8 bytes
  // sampled at a fifth, two, three and four fifths of the file, in hexadecimal.
  static std::optional<std::string> fenn_file_md5(const std::string& path);
  static bool useActualMD5(uint64_t fileSize) { (void)fileSize; return false; }
  static bool whiteCodeList(int code);

  static bool isWifiNetwork();
  static bool isRealNetReachable();
  // 4 on Wi-Fi, otherwise the mobile operator's code (0 none, 1, 2, 3).
  static int carrierType();
  static int getISP() { return GetCarrierType(); }
  static int GetCarrierType();
  // "%@" of the operator's name: "(null)" when there is none.
  static std::string carrierName();
  static std::optional<std::string> fetchWifiBSSID();
  static std::optional<std::vector<std::string>> addressesForHostname(const std::string& host);
  static std::optional<std::string> addressForHostname(const std::string& host);
  static bool isValidIp(const std::string& text);

  // Picture size rule (configured resolutions by network).
  static KSIntSize parseConfigSize(const std::string& text);
  static std::optional<std::string> configSizeString(const std::vector<std::string>& array);
  static KSIntSize parseConfigArray(const std::vector<std::string>& array);
  static KSIntSize lowSize();
  static KSIntSize midSize();
  static KSIntSize highSize();
  static KSFloatSize realSize(KSFloatSize size, KSFloatSize maxSize);
  // Type 0 low, 1 mid, 2 high; other types give an empty box.
  static KSFloatSize uploadFileSize(KSFloatSize size, int type);
};


#pragma once
// AnalyticsSettings: what the crash-report SDK is configured with rather than built with: the
// two DES keys (request key "%t&Gz?m+" and reply key "Yq]w=N;p" unless set), the default upload
// address, and the hosts that uploads, redirects and server-chosen addresses may go to (the
// default address's host unless more are added). Thread-safe.

#include <optional>
#include <string>
#include <vector>

class AnalyticsSettings {
 public:
  static constexpr const char* kDefaultRequestKey = "%t&Gz?m+";
  static constexpr const char* kDefaultReplyKey = "Yq]w=N;p";
  static constexpr const char* kDefaultUploadURL = "http://analytics.twynhome.local/analytics/upload";
  static constexpr const char* kUploadPath = "/analytics/upload";

  static std::string defaultRequestKey();
  // Keys shorter than 8 bytes are refused (false).
  static bool setDefaultRequestKey(const std::string& key);
  static std::string defaultReplyKey();
  static bool setDefaultReplyKey(const std::string& key);

  static std::string defaultUploadURL();
  // Also makes the address's host an upload host. False for an address without a host.
  static bool setDefaultUploadURL(const std::string& url);
  static std::vector<std::string> uploadHosts();
  static void addUploadHost(const std::string& host);
  // True for an http or https address whose host is an upload host.
  static bool isUploadURLAllowed(const std::string& url);

  // The host of an http(s) address, lower-cased; none when it has no host.
  static std::optional<std::string> hostOfURL(const std::string& url);

  static void resetForTesting();
};

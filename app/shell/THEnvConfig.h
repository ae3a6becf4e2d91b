#pragma once
// THEnvConfig: the environment of the request framework and the login service, set up once at
// launch: the error-code texts, the long connection's default command and loader, the disk reply
// cache, the user agent and release version, the login service (which then answers THAccount)
// and the network service's configuration receiver.

#include <cstdint>
#include <functional>
#include <string>

class THEnvConfig {
 public:
  static constexpr const char* kErrorCodeConfigName = "errorCodeConfig.plist";
  static constexpr const char* kDefaultCommand = "twyn.cgireq";
  static constexpr const char* kLoaderClassName = "KYNLoader";
  static constexpr const char* kUserAgentFormat = "V1_IPH_TWHM_{}_{}_{}";
  static constexpr const char* kUserAgentChannel = "APP_E";
  static constexpr const char* kReleaseVersionFormat = "IPH_TWHM_{}";
  static constexpr int32_t kServiceAppId = 1000005;
  static constexpr const char* kAppName = "twynapp";
  // 2: production.
  static constexpr int32_t kEnvType = 2;

  // Each step of setupConfig is told to the observer (start-up order records).
  using StepObserver = std::function<void(const std::string& step)>;

  static void setupConfig(const StepObserver& observer = nullptr);
  static std::string userAgent();
  static std::string releaseVersion();
};

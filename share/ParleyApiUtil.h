#pragma once
// Helpers of the share SDK: the URLs that open the messaging app Parley and this app, what the
// platform can open, the SDK version Parley announces, property lists to and from bytes, the
// system version split (named pasteboards before iOS 7, the general pasteboard from iOS 7 on)
// and the bundle's information.
//
// An empty app id stands for none: the URL operations then answer "" (or NO).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class ParleyApiUtil {
 public:
  // The scheme that Parley answers, and the name of its information pasteboard.
  static constexpr const char* kParleyScheme = "parley";
  static constexpr const char* kSDKInformationPasteboardName = "parley_sdk_infomation";

  // "parley://app/<app id>/"; "" for no app id.
  static std::string getParleyUrl(const std::string& appId);
  // The same followed by the extra text when that is not empty.
  static std::string getParleyUrl(const std::string& appId, const std::string& extraUrl);
  // "<app id>://": the URL of an app; "" for no app id.
  static std::string getAppUrl(const std::string& appId);
  // "<app id>://platformId=parley".
  static std::string getAppUrlWithPlatformId(const std::string& appId);
  // Whether the URL's text starts with the app's URL; NO for no app id.
  static bool isAppOpenUrl(const std::string& url, const std::string& appId);
  // Whether the platform can open / opens the app's URL.
  static bool isAppInstalled(const std::string& appId);
  static bool launchApp(const std::string& appId);
  // Whether the platform can open "parley://".
  static bool isPYAppSupportApi();
  // The "version" Parley announces on its information pasteboard (not created when missing);
  // without one, "1.0" when Parley supports the API, else "".
  static std::string getSDKVersion();
  // Whether the main screen's scale is 2; decided once.
  static bool is2xScreen();

  // Opens a URL on behalf of this app (named by its bundle identifier); answers whether the
  // platform opened it.
  static bool openURL(const std::string& url);
  // Whether the platform can open the URL.
  static bool canOpenURL(const std::string& url);

  // The property list in the bytes; absent for empty or unreadable data, or data longer than
  // maxSize.
  static std::optional<platform::Value> propertyListFromData(platform::ByteView data, size_t maxSize = SIZE_MAX);
  // The binary property list of the value; absent when it cannot be written.
  static std::optional<platform::Data> dataFromPropertyList(const platform::Value& value);

  // YES when the system version, read once as a decimal number, is greater than 6.9.
  static bool isiOS7plus();
  // The system version text the platform reports ("7.0" unless the host says otherwise).
  static void setSystemVersion(std::string version);
  static std::string systemVersion();

  // The bundle's information ("Info.plist" in the bundle folder); an empty dictionary when it
  // cannot be read.
  static platform::Value bundleInfoDictionary();

  // Length of a text in UTF-16 code units, as the phone counts characters.
  static size_t utf16Length(std::string_view text);

  // Forgets the decided values and the system version.
  static void resetForTesting();
};

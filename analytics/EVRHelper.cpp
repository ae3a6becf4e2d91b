/*
 * Gathers the device and app environment when the shared helper is made. It also serves the SDK's
 * shared needs: RC4 with the configured key, gzip, the en0 MAC address and Wi-Fi test,
 * reachability text, version comparison, UTF-16 length, wall-clock seconds and the tagged user.
 * The user is cached under userMutex_, and is loaded from and stored to EVRStore outside that
 * lock.
 */
#include "analytics/EVRHelper.h"

#include <sys/socket.h>

#include <array>
#include <charconv>
#include <cstdio>

#include "analytics/EVRConfig.h"
#include "analytics/EVRDeviceIdentifier.h"
#include "analytics/EVRLog.h"
#include "analytics/EVRRC4.h"
#include "analytics/EVRStore.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDevice.h"

namespace {

std::mutex gEVRHelperInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<EVRHelper>> gEVRHelperInstanceHolder;
constinit std::shared_ptr<EVRHelper>& gEVRHelperInstance = *gEVRHelperInstanceHolder;

// The jailbreak test's paths, kept scrambled so they do not show as plain text in the binary.
constexpr uint8_t kScramble = 0x5A;
// Each character is XORed with kScramble in a constexpr constructor, so the array holds only
// changed bytes. plain() XORs them back and skips the last one, the literal's terminating NUL.
template <size_t N>
struct Scrambled {
  std::array<char, N> bytes{};
  constexpr explicit Scrambled(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(text[i] ^ kScramble);
  }
  std::string plain() const {
    std::string out;
    for (size_t i = 0; i + 1 < N; ++i) out.push_back(static_cast<char>(bytes[i] ^ kScramble));
    return out;
  }
};
constexpr Scrambled kJailbreakPath1("/Applications/Cydia.app");
constexpr Scrambled kJailbreakPath2("/Library/MobileSubstrate/MobileSubstrate.dylib");
constexpr Scrambled kJailbreakPath3("/private/var/lib/apt/");

// Zero-based day of the year, e.g. 3 March of a non-leap year gives 2 + 31 + 28 = 61.
int dayOfYear(uint32_t seconds) {
  platform::Calendar calendar;
  auto c = calendar.components(platform::Date(static_cast<double>(seconds)));
  int day = c.day - 1;
  for (int m = 1; m < c.month; ++m) day += calendar.daysInMonth(c.year, m);
  return day;
}

// Short version first, then bundle version; an empty or non-text value falls through to "unknown".
std::string appVersion() {
  auto info = platform::PropertyList::readFromFile(platform::Sandbox::bundlePath() + "/Info.plist");
  if (info && info->isDictionary()) {
    const platform::Value& shortVersion = (*info)["CFBundleShortVersionString"];
    if (shortVersion.isString() && !shortVersion.string().empty()) return shortVersion.string();
    const platform::Value& version = (*info)["CFBundleVersion"];
    if (version.isString() && !version.string().empty()) return version.string();
  }
  return "unknown";
}

std::string preferredLanguage() {
  platform::Value languages = platform::UserDefaults::standardUserDefaults().arrayForKey("AppleLanguages");
  if (languages.size() > 0 && languages.at(0).isString()) return languages.at(0).string();
  // Without the list, the language of the device's locale ("zh_CN" -> "zh").
  std::string locale = platform::Calendar::defaultLocale();
  // Without a separator, find_first_of gives npos and the whole locale stays, e.g. "en".
  return locale.substr(0, locale.find_first_of("_-"));
}

}  // namespace

std::shared_ptr<EVRHelper> EVRHelper::getInstance() {
  std::lock_guard lock(gEVRHelperInstanceMutex);
  if (!gEVRHelperInstance) gEVRHelperInstance = std::make_shared<EVRHelper>();
  return gEVRHelperInstance;
}

void EVRHelper::resetForTesting() {
  std::lock_guard lock(gEVRHelperInstanceMutex);
  gEVRHelperInstance.reset();
}

// The environment is gathered once, in the constructor; after resetForTesting the next getInstance
// gathers it again.
EVRHelper::EVRHelper() : env_(collectEnv()) {}

EVREnv EVRHelper::collectEnv() {
  EVREnv env;
  auto device = platform::UIDevice::currentDevice();
  env.setPlatform(device->systemName());
  env.setOs_version(device->systemVersion());
  // This host has neither a vendor nor an advertising identifier: "ifv" and "ifa" stay absent
  // whatever the system version.
  env.setDevicename(platform::Device::machine());
  env.setModulename(device->model());
  bool jailbroken = false;
  // Every path is checked, and any one that exists sets the flag.
  for (const std::string& path : {kJailbreakPath1.plain(), kJailbreakPath2.plain(), kJailbreakPath3.plain()}) {
    if (platform::FileManager::fileExists(path)) jailbroken = true;
  }
  env.setJailbroken(jailbroken);
  env.setTimezone(platform::Calendar::defaultTimeZone());
  if (auto screen = platform::Screen::mainScreen()) {
    platform::Rect bounds = screen->bounds();
    char text[64];
    // Points times scale, rounded to whole pixels by "%.f": 375x667 at scale 2 gives "750x1334".
    std::snprintf(text, sizeof text, "%.fx%.f", bounds.width() * screen->scale(), bounds.height() * screen->scale());
    env.setResolution(text);
  } else {
    env.setResolution("0x0");
  }
  env.setDeviceid(EVRDeviceIdentifier::value());
  env.setLanguage(preferredLanguage());
  auto mcc = platform::Carrier::mobileCountryCode();
  auto mnc = platform::Carrier::mobileNetworkCode();
  if (mcc && mnc) env.setMccmnc(*mcc + *mnc);
  env.setApp_version(appVersion());
  env.setSdk_version(kSdkVersion);
  return env;
}

// A fresh cipher per call restarts the key stream. One call enciphers a buffer in place, and a
// second call on the result restores it, which is how replies are deciphered.
void EVRHelper::ChiperRC4(platform::Data& buffer) {
  std::string key = EVRConfig::getInstance().rc4Key();
  EVRRC4 cipher(platform::ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  cipher.process(buffer);
}

// 0 on success; -1 for empty input, a null output or a failed deflate, leaving the output
// untouched.
int EVRHelper::GZip(platform::ByteView input, platform::Data* output) {
  if (input.empty() || !output) return -1;
  auto packed = platform::Compression::deflate(input, platform::CompressionFormat::kGzip);
  if (!packed) return -1;
  *output = std::move(*packed);
  return 0;
}

int EVRHelper::GUnzip(platform::ByteView input, platform::Data* output) {
  if (input.empty() || !output) return -1;
  platform::CompressionError error = platform::CompressionError::kNone;
  // The format is detected from the data, with kDefaultMaxOutput as the output limit.
  auto unpacked = platform::Compression::inflate(input, platform::CompressionFormat::kAuto,
                                                 platform::Compression::kDefaultMaxOutput, &error);
  if (!unpacked) {
    EVR_LOG_ERROR("Gunzip failed with status == {}", static_cast<int>(error));
    return -1;
  }
  *output = std::move(*unpacked);
  return 0;
}

// Only the first interface named en0 is read, and its link address must hold at least 6 bytes. On
// failure the failure text itself is returned and goes into the event's "mc".
std::string EVRHelper::getMacAddress() {
  std::string failure;
  for (const platform::NetworkInterface& interface : platform::Device::interfaces()) {
    if (interface.name != "en0") continue;
    if (interface.linkAddress.size() < 6) {
      failure = "sysctl msgBuffer failure";
      break;
    }
    const platform::Data& a = interface.linkAddress;
    char text[18];
    // Upper-case and colon-separated: 17 characters plus the terminating NUL fill the 18-byte
    // buffer.
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
  }
  return macFailure(failure.empty() ? "if_nametoindex failure" : failure);
}

std::string EVRHelper::macFailure(const std::string& failure) {
  // The address is read at every event encoding: the same failure is logged once, not with
  // every event.
  // Never destroyed: the analytics worker may encode an event while the process's exit handlers
  // run, after function statics would have been torn down.
  static auto* loggedMutex = new std::mutex;
  static auto* logged = new std::string;
  std::lock_guard lock(*loggedMutex);
  // Logs only when the text differs from the last one logged, so alternating failures are each
  // logged.
  if (*logged != failure) {
    *logged = failure;
    EVR_LOG_ERROR("Error: {}", failure);
  }
  return failure;
}

// True when a non-loopback en0 has an IPv4 address; an en0 with only IPv6 addresses counts as no
// Wi-Fi.
bool EVRHelper::isWiFiAvailable() {
  for (const platform::NetworkInterface& interface : platform::Device::interfaces()) {
    if (interface.name != "en0" || interface.isLoopback()) continue;
    for (const platform::InterfaceAddress& address : interface.addresses) {
      if (address.family == AF_INET) return true;
    }
  }
  return false;
}

std::optional<std::string> EVRHelper::networkTypeText() {
  switch (platform::Reachability::networkStatus()) {
    case platform::Reachability::Status::ReachableViaWiFi:
      return std::string("WIFI");
    case platform::Reachability::Status::ReachableViaWWAN:
      return std::string("CellNetwork");
    default:
      return std::nullopt;
  }
}

// Compares dot-separated parts as numbers, a missing part counting 0: "1.10" against "1.9" gives
// 1, "1.0" against "1" gives 0, "2.0" against "2.0.5" gives -1.
int EVRHelper::compareVersion(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& text) -> uint64_t {
    if (text.empty()) return 0;
    size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Stays 0 when from_chars fails, including for a part too large for 64 bits.
    uint64_t value = 0;
    // A part counts by its leading digits ("2b" is 2, "x" is 0).
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
  };
  while (!a.empty() || !b.empty()) {
    uint64_t x = next(a);
    uint64_t y = next(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Counts UTF-16 code units: a character outside the basic plane, such as most emoji, counts 2.
size_t EVRHelper::utf16Length(std::string_view utf8) {
  return static_cast<size_t>(platform::Text::utf16Length(utf8));
}

uint32_t EVRHelper::now() {
  double seconds = platform::Clock::wallTime();
  // Fractions are dropped; a clock at or before the epoch gives 0.
  return seconds <= 0 ? 0 : static_cast<uint32_t>(seconds);
}

// Returns a copy of the cached user, loading it from the store on first need; nullptr when the
// store has none. Each call may also retag the user and store the change.
std::shared_ptr<EVRUser> EVRHelper::getUser() {
  std::shared_ptr<EVRUser> loaded;
  {
    std::lock_guard lock(userMutex_);
    if (user_) loaded = user_;
  }
  if (!loaded) {
    // Loading waits for the store's queue: never while holding the user lock, which that queue
    // may need to encode an event.
    loaded = EVRStore::getInstance()->loadUser();
    if (!loaded) return nullptr;
  }

  std::shared_ptr<EVRUser> changed;
  std::shared_ptr<EVRUser> current;
  {
    std::lock_guard lock(userMutex_);
    // Another thread may have set user_ while this one loaded; its user is kept and the loaded one
    // is dropped.
    if (!user_) user_ = loaded;
    EVRUser& user = *user_;
    uint32_t now = EVRHelper::now();
    int32_t type = user.userType();
    int32_t before = type;
    // A new calendar day resets the type to 1, dropping other bits, e.g. type 2 tagged yesterday
    // becomes 1. A tag time not before now, as after a clock set back, never does.
    if (user.tagTime() < now && dayOfYear(now) != dayOfYear(user.tagTime())) type = 1;
    if (user.appVer() != env_.app_version()) {
      // A new app version adds bit 2 and records the version, so a new day plus a new version
      // gives 3.
      type |= 2;
      user.setAppVer(env_.app_version());
    }
    // Only a changed type moves tagTime, so later calls on the same day with the same version
    // leave the user as it is.
    if (type != before) {
      user.setUserType(type);
      user.setTagTime(now);
      changed = std::make_shared<EVRUser>(user);
    }
    current = std::make_shared<EVRUser>(user);
  }
  // Stored after the user lock is let go: the store's queue takes that lock to encode events.
  if (changed) EVRStore::getInstance()->storeUser(std::move(changed));
  return current;
}

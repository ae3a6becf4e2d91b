/*
 * Builds display data for THUserInfo. The default portrait URL comes from the account number and a
 * process-wide host format, which a mutex guards so it can be replaced while URLs are being built.
 */
#include "app/shell/home/THUserInfo.h"

#include <fmt/format.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

// The account number read as a signed 32-bit integer: its leading number, saturated.
int32_t userInfoSignedUin(const std::optional<std::string>& uin) {
  if (!uin) return 0;
  // strtoll reads only the leading number: "123abc" gives 123, and text without one gives 0.
  // Values outside int32 are clamped, so "5000000000" gives INT32_MAX.
  const long long value = std::strtoll(uin->c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::mutex gUserInfoPortraitHostMutex;
std::string gUserInfoPortraitHostFormat = THUserInfo::kDefaultPortraitHostFormat;

}  // namespace

void THUserInfo::setDefaultPortraitHostFormat(std::string format) {
  std::lock_guard lock(gUserInfoPortraitHostMutex);
  gUserInfoPortraitHostFormat = std::move(format);
}

std::string THUserInfo::defaultPortraitUrl(const std::optional<std::string>& uin) {
  // uin "7" gives 7 % 4 + 1 = 4. % keeps the sign, so "-6" gives -2 + 1 = -1.
  const int32_t n = userInfoSignedUin(uin) % 4 + 1;
  const std::string text = uin.value_or("(null)");
  std::string hostFormat;
  {
    std::lock_guard lock(gUserInfoPortraitHostMutex);
    // The format is copied under the lock, so the formatting below runs without holding the mutex.
    hostFormat = gUserInfoPortraitHostFormat;
  }
  return fmt::format(fmt::runtime(hostFormat), n) + fmt::format(fmt::runtime(kDefaultPortraitPathFormat), text, text);
}

const std::optional<std::string>& THUserInfo::portraitUrl() {
  // A URL that is already set is never replaced. Clearing it with setPortraitUrl(nullopt) makes
  // the next read rebuild the default.
  if (!portraitUrl_) portraitUrl_ = defaultPortraitUrl(uin_);
  return portraitUrl_;
}

std::string THUserInfo::description() const {
  return fmt::format("uin:{}, \nnickname: {}\nisVip: {}\nstate: {}\ncanInvite: {}\nsex: {}", uin_.value_or("(null)"),
                     nickname_.value_or("(null)"), isVip_ ? 1 : 0, state_, canInvite_ ? 1 : 0, sex_);
}

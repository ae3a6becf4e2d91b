/*
 * Keeps the privacy lock code as a PBKDF2-HMAC-SHA256 digest over a random 16-byte salt, written
 * as four '$'-separated fields that lockCodeParse reads back. matches still accepts a 32-digit
 * lowercase-hex MD5 value and checks isLegacy before parsing. Wrong tries are a count plus a
 * next-try deadline in the user defaults; store and remove clear that record before flushing.
 */
#include "app/shell/lock/THLockCode.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Digest.h"

namespace {

constexpr std::string_view kLockCodeScheme = "pbkdf2-sha256";
constexpr size_t kLockCodeSaltBytes = 16;
constexpr size_t kLockCodeDigestBytes = 32;

// High nibble first, in lowercase: byte 0xA3 gives "a3". The output is twice the input length, the
// form lockCodeUnhex reads back.
std::string lockCodeHex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

std::optional<std::vector<unsigned char>> lockCodeUnhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned value = 0;
    // Each pair is parsed over exactly two characters. The end check rejects a pair like "a "
    // where only one digit parses; uppercase digits are accepted here.
    auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, value, 16);
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
    out[i] = static_cast<unsigned char>(value);
  }
  return out;
}

bool lockCodeIsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool lockCodeDerive(const std::string& code, const unsigned char* salt, size_t saltSize, int32_t iterations,
                    unsigned char* out) {
  // Returns true only when OpenSSL reports 1. The derived key is always kLockCodeDigestBytes long.
  return PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), salt, static_cast<int>(saltSize), iterations,
                           EVP_sha256(), static_cast<int>(kLockCodeDigestBytes), out) == 1;
}

// Splits "scheme$iterations$salt$digest"; nullopt when the value is not in that form.
struct LockCodeParts {
  int32_t iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> digest;
};

std::optional<LockCodeParts> lockCodeParse(std::string_view stored) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Stops at five fields, so a value with extra '$' separators yields five fields and fails the
  // count check. "a$$b$c" yields an empty iterations field, which from_chars then rejects.
  while (fields.size() < 5) {
    const size_t at = stored.find('$', start);
    fields.push_back(stored.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (fields.size() != 4 || fields[0] != kLockCodeScheme) return std::nullopt;
  LockCodeParts parts;
  // A leading '+', trailing text or an int32 overflow all fail here through ec or the end check.
  auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), parts.iterations);
  if (ec != std::errc() || end != fields[1].data() + fields[1].size()) return std::nullopt;
  // Bounds the derivation work a stored value can ask for to 1 to kMaxIterations rounds.
  if (parts.iterations < 1 || parts.iterations > THLockCode::kMaxIterations) return std::nullopt;
  auto salt = lockCodeUnhex(fields[2]);
  auto digest = lockCodeUnhex(fields[3]);
  if (!salt || salt->size() != kLockCodeSaltBytes || !digest || digest->size() != kLockCodeDigestBytes) {
    return std::nullopt;
  }
  parts.salt = std::move(*salt);
  parts.digest = std::move(*digest);
  return parts;
}

}  // namespace

std::string THLockCode::digest(const std::string& code, int32_t iterations) {
  unsigned char salt[kLockCodeSaltBytes];
  unsigned char out[kLockCodeDigestBytes];
  // The fresh salt makes the same code produce different stored text each time. Any crypto failure
  // returns empty, which store treats as failure.
  if (RAND_bytes(salt, sizeof salt) != 1) return "";
  if (!lockCodeDerive(code, salt, sizeof salt, iterations, out)) return "";
  return std::string(kLockCodeScheme) + "$" + std::to_string(iterations) + "$" + lockCodeHex(salt, sizeof salt) +
         "$" + lockCodeHex(out, sizeof out);
}

// The salted form is far longer than 32 characters, so the two forms cannot be confused.
bool THLockCode::isLegacy(const std::string& stored) { return stored.size() == 32 && lockCodeIsLowerHex(stored); }

bool THLockCode::matches(const std::string& code, const std::string& stored) {
  if (isLegacy(stored)) {
    const std::string md5 = platform::Digest::md5Hex(code);
    // The size check comes first because CRYPTO_memcmp reads md5.size() bytes from both; its
    // running time does not depend on where the bytes differ.
    return md5.size() == stored.size() && CRYPTO_memcmp(md5.data(), stored.data(), md5.size()) == 0;
  }
  auto parts = lockCodeParse(stored);
  // An unparseable stored value matches no code, yet stored() still returns it, so the lock stays
  // on.
  if (!parts) return false;
  unsigned char out[kLockCodeDigestBytes];
  if (!lockCodeDerive(code, parts->salt.data(), parts->salt.size(), parts->iterations, out)) return false;
  return CRYPTO_memcmp(out, parts->digest.data(), sizeof out) == 0;
}

std::optional<std::string> THLockCode::stored() { return SNSUserDefaultsUtil::stringValueForKey(kLockPasswdKey); }

bool THLockCode::store(const std::string& code) {
  std::string value = digest(code);
  if (value.empty()) return false;
  SNSUserDefaultsUtil::setStringValue(value, kLockPasswdKey);
  // Failures are cleared before the flush so the new code and the cleared record are written
  // together.
  resetFailures();
  SNSUserDefaultsUtil::flush();
  return true;
}

void THLockCode::remove() {
  SNSUserDefaultsUtil::removeObjectForKey(kLockPasswdKey);
  resetFailures();
  SNSUserDefaultsUtil::flush();
}

double THLockCode::delayAfterFailures(int64_t failures) {
  if (failures < kFreeTries) return 0;
  // Steps are capped at 16 to bound pow. Worked: 3 failures gives 5 s, 4 gives 10, 5 gives 20, 9
  // gives 320, and 10 gives 640, capped to 600.
  const double steps = static_cast<double>(std::min<int64_t>(failures - kFreeTries, 16));
  return std::min(kMaxDelaySeconds, kFirstDelaySeconds * std::pow(2.0, steps));
}

double THLockCode::remainingDelay() {
  const double next = SNSUserDefaultsUtil::timeIntervalValueForKey(kNextTryKey);
  // A deadline of zero or less means no wait is pending.
  if (next <= 0) return 0;
  const double now = platform::Clock::wallTime();
  const double remaining = next - now;
  if (remaining <= 0) return 0;
  // The clock was set back: wait at most the longest delay from now, not until the old time.
  if (remaining > kMaxDelaySeconds) {
    SNSUserDefaultsUtil::setTimeIntervalValue(now + kMaxDelaySeconds, kNextTryKey);
    return kMaxDelaySeconds;
  }
  return remaining;
}

void THLockCode::recordFailure() {
  // A negative stored count counts as 0. The stored count is capped at 1000 to fit int32, and the
  // delay already reaches its maximum at ten failures.
  const int64_t failures = std::max<int64_t>(0, SNSUserDefaultsUtil::intValueForKey(kFailedTriesKey)) + 1;
  SNSUserDefaultsUtil::setIntValue(static_cast<int32_t>(std::min<int64_t>(failures, 1000)), kFailedTriesKey);
  const double delay = delayAfterFailures(failures);
  // A zero delay leaves any earlier deadline as it was.
  if (delay > 0) {
    SNSUserDefaultsUtil::setTimeIntervalValue(platform::Clock::wallTime() + delay, kNextTryKey);
  }
  SNSUserDefaultsUtil::flush();
}

void THLockCode::resetFailures() {
  // Does not flush itself; store and remove flush after calling it.
  SNSUserDefaultsUtil::removeObjectForKey(kFailedTriesKey);
  SNSUserDefaultsUtil::removeObjectForKey(kNextTryKey);
}

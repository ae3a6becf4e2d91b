#pragma once
// THLockCode: how the privacy lock keeps its four-digit code and limits wrong tries.
//
// The code is kept only as a salted, slow digest under "THLockPasswd" (the presence of a text
// there still means the lock is on):
//   "pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<digest, 64 hex digits>"
// A value written by an earlier version (the plain 32-digit MD5 of the digits) is still accepted
// when checking, so an existing lock keeps working; the next right entry rewrites it in the salted
// form.
//
// Wrong tries: the first kFreeTries in a row cost nothing; each further one makes the next try
// wait kFirstDelaySeconds, doubling per wrong try up to kMaxDelaySeconds. The count and the time of
// the next allowed try (wall time of the platform clock) are kept in the user defaults, so leaving
// and reopening the lock screen does not reset them; a right code or a new code resets them.

#include <cstdint>
#include <optional>
#include <string>

class THLockCode {
 public:
  static constexpr const char* kLockPasswdKey = "THLockPasswd";
  static constexpr const char* kFailedTriesKey = "THLockPasswdFailedTries";
  static constexpr const char* kNextTryKey = "THLockPasswdNextTry";
  static constexpr int32_t kIterations = 100000;
  static constexpr int32_t kMaxIterations = 10000000;
  static constexpr int64_t kFreeTries = 3;
  static constexpr double kFirstDelaySeconds = 5;
  static constexpr double kMaxDelaySeconds = 600;

  // The stored form of a code (a fresh salt each time); empty when the crypto library fails.
  static std::string digest(const std::string& code, int32_t iterations = kIterations);
  // Whether the code matches a stored value (salted form, or the older plain MD5).
  static bool matches(const std::string& code, const std::string& stored);
  // Whether a stored value is in the older plain-MD5 form.
  static bool isLegacy(const std::string& stored);

  // The stored value ("THLockPasswd"), if any.
  static std::optional<std::string> stored();
  // Stores the digest of the code and forgets earlier wrong tries; false when it could not be made.
  static bool store(const std::string& code);
  // Removes the code and the wrong-try record.
  static void remove();

  // Seconds until the next try is allowed (0 when it is allowed now).
  static double remainingDelay();
  // Records a wrong try and starts its delay.
  static void recordFailure();
  // Forgets the wrong tries.
  static void resetFailures();
  // The delay that follows the given number of wrong tries in a row.
  static double delayAfterFailures(int64_t failures);
};

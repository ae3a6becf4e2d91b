#pragma once
// A point in wall-clock time, as seconds since 1970-01-01 00:00:00 UTC.

#include <compare>
#include <cstdint>

namespace platform {

// Seconds between 1970-01-01 and the phone's reference date 2001-01-01 (both UTC).
inline constexpr double kReferenceDateOffset = 978307200.0;

class Date {
 public:
  constexpr Date() = default;
  constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

  // The current wall time of platform::Clock.
  static Date now();
  static constexpr Date fromTimeIntervalSince1970(double s) { return Date(s); }
  static constexpr Date fromTimeIntervalSinceReferenceDate(double s) {
    return Date(s + kReferenceDateOffset);
  }
  static constexpr Date distantPast() { return Date(-63114076800.0); }
  static constexpr Date distantFuture() { return Date(64092211200.0); }

  constexpr double timeIntervalSince1970() const { return seconds_; }
  constexpr double timeIntervalSinceReferenceDate() const { return seconds_ - kReferenceDateOffset; }
  constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
  // Seconds from now to this date (negative when in the past).
  double timeIntervalSinceNow() const;
  constexpr Date addingTimeInterval(double s) const { return Date(seconds_ + s); }

  constexpr auto operator<=>(const Date&) const = default;

 private:
  double seconds_ = 0;
};

}  // namespace platform

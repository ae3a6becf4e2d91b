#pragma once
// System sounds: short sound files registered under a sound id and played by id, and the
// vibration (sound id 4095). Nothing is heard; every play is recorded so that a test or the host
// can see it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using SystemSoundID = uint32_t;

inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

class AudioServices {
 public:
  static constexpr int32_t kNoError = 0;
  static constexpr int32_t kUnspecifiedError = -1500;  // kAudioServicesUnsupportedPropertyError family
  static constexpr int32_t kBadSoundIdError = -50;
  // Sound ids handed out start here, far from the system's own ids.
  static constexpr SystemSoundID kFirstSoundId = 0x1000;

  // Registers a sound file (it must exist and be a CAF or WAV file of linear PCM).
  static int32_t createSystemSoundID(const std::string& path, SystemSoundID* outId);
  static int32_t disposeSystemSoundID(SystemSoundID id);
  // Plays a registered sound, or vibrates for kSystemSoundID_Vibrate; unknown ids play nothing.
  static void playSystemSound(SystemSoundID id);

  // What was played, oldest first (vibrations included, as 4095).
  struct Played {
    SystemSoundID id;
    std::string path;  // empty for the vibration
  };
  static std::vector<Played> playedSounds();
  static int64_t vibrationCount();
  static void resetForTesting();
};

}  // namespace platform

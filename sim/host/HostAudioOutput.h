#pragma once
// The app's sound output as the host hears it: a capturing sink takes every player's samples,
// and the "audio" state tells what was played ({"sounds": the count, "lengths": each sound's
// seconds, oldest first, "seconds": the last one's, "route": "loudspeaker" | "earpiece",
// "category": the session's category}). A sound is a run of samples from one player; the next
// player's samples begin the next sound. At most kMaxSounds are remembered (the oldest go).

#include <cstddef>

#include "platform/foundation/Value.h"

class HostAudioOutput {
 public:
  static constexpr size_t kMaxSounds = 256;
  // Captures the app's sound from now on (replacing any earlier sink), starting with none heard.
  static void install();
  static platform::Value state();
};

#pragma once
// The shell's extras made by name: the visibility-rights screens, the intro screen, the
// system-alert and emoji-promotion push handlers, the recommended-apps page and (debug builds
// only) the hidden debug settings.

class THShellExtras {
 public:
  // Whether this build has the debug-only screens ("hidesetting").
#ifndef NDEBUG
  static constexpr bool kDebugScreensBuilt = true;
#else
  static constexpr bool kDebugScreensBuilt = false;
#endif

  static void registerClasses();
};

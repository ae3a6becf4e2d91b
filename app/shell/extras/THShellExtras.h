#pragma once
// The shell's extras made by name: the visibility-rights screens, the intro screen, the
// system-alert and emoji-promotion push handlers, the recommended-apps page and (debug builds
// only) the hidden debug settings.

class THShellExtras {
 public:
  static void registerClasses();
};

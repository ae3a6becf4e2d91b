#pragma once
// The shell's screens made by name (platform::ClassRegistry): the login screen and the home
// screen, and stand-ins for the screens the login screen routes to while their features are not
// in the build (invitation, invitation sent, rejection). A stand-in is
// registered only for a class name nobody registered, so the real screen always wins.

#include <string>
#include <vector>

class THShellScreens {
 public:
  // Registers the shell's screens and the stand-ins still needed; answers the class names that
  // got a stand-in.
  static std::vector<std::string> registerScreens();
};

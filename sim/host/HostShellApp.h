#pragma once
// The app shell as the host's app: installs the host's launch hook (the app starts through
// THAppDelegate, as the entry function starts it on a phone) and its state hook (the screen is
// the navigator's identifier of the visible screen, the account the login service's, the main
// page the couple's key of the home info, the login error the text of a shown alert).
//
// The host has no analytics or crash-report server: those two start-up steps are left out
// (logged) in the host.

class HostShellApp {
 public:
  static void install();
};

#pragma once
// The anniversary feature's start-up: its entities join the app's store model, its screens and
// its push handler become known by name, and the main page's anniversaries go to its parser.

class THAnniversaryModule {
 public:
  // Safe to call more than once; tests call it after resetting the singletons.
  static void install();
};

#pragma once
// The chat's start-up: its entities join the app's store model, its push handler becomes known by
// name, the app's background step trims the store through it, and the send service starts
// listening for the background (messages still sending then fail).

class THChatModule {
 public:
  // Safe to call more than once; tests call it after resetting the singletons.
  static void install();
};

#pragma once
// The emoji packages' start-up: their entities join the app's store model, the store screens and
// the package list class become known by name, and the emoji panel's pictures by URL come from
// the resource cache.

class THEmojiModule {
 public:
  // Safe to call more than once; tests call it after resetting the singletons.
  static void install();
};

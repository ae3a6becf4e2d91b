#pragma once
// The poke screen's and the favourites' start-up: the favourites' entities join the app's store
// model and the two screens become known to the navigator by class name.

class THPokeFavoritesModule {
 public:
  // Safe to call more than once.
  static void install();
};

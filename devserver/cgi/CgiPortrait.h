#pragma once
// The head CGIs' portrait suits: the standard set whose pictures the resource server serves from
// its fixtures ("portrait/<n>_male.png", "portrait/<n>_female.png").

#include <string>
#include <vector>

#include "devserver/cgi/CgiCoupleWorld.h"

struct CgiPortrait {
  // The most suits one list reply carries.
  static constexpr size_t kMaxListedSuits = 64;
  // The standard three suits, their pictures under `base` (a URL ending in "/").
  static std::vector<CgiCoupleWorld::PortraitSuit> standardSuits(const std::string& base);
};

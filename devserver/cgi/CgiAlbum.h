#pragma once
// Seeding the couple's shared album for tests and scripts: photos whose pictures the resource
// server serves at base + "800" (large) and base + "200" (thumbnail), and the couple's portraits
// served from their head addresses.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Data.h"

class CgiBackend;
class HttpResourceServer;

struct CgiAlbumSeed {
  // The most photos one seeding adds.
  static constexpr size_t kMaxPhotos = 1000;

  // Adds `count` photos to the album of the account's couple (newest last, one second apart from
  // `firstUploadTime`), each picture served by the resource server; the couple's head addresses
  // become the server's "/head/<uin>.png", served with the portrait. Answers the photos added (0
  // when the account is not paired).
  static size_t seed(CgiBackend& backend, HttpResourceServer& resources, uint64_t uin, size_t count,
                     int64_t firstUploadTime, const platform::Data& large, const platform::Data& small,
                     const platform::Data& portrait);
};

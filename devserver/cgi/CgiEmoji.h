#pragma once
// The emoji store of the CGI backend ("twyn_suitemj_store"): cmd "0" lists the packages
// ("suitarr"), cmd "1" obtains one by "suitid" ("pkgurl" and its emoji in "itemarr"). The
// standard store lists five packages whose pictures and archives the resource server serves from
// the fixtures under "emoji/" (devserver/fixtures/emoji, made by make_emoji_fixtures.py): a good
// archive of PNG emoji, an archive of GIF emoji, an archive with an entry that climbs out of its
// folder, a corrupt archive, and one whose archive URL fails.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct CgiEmojiStore {
  struct Item {
    int64_t id = 0;
    int32_t type = 0;  // 2 a GIF
    std::string title;
    std::string url;   // "png2xurl" / "gif2xurl"
    std::string file;  // "png2x" / "gif2x": the name inside the archive
  };
  struct Package {
    int64_t id = 0;
    platform::Value listing = platform::Value::emptyDictionary();  // the "suitarr" element ("suitid" added)
    std::string archiveUrl;
    std::vector<Item> items;
  };

  std::vector<Package> packages;
  // The next list or obtain replies are refusals (code refusalCode with refusalMessage).
  int refusalsNext = 0;
  int32_t refusalCode = 1005;
  std::string refusalMessage = "表情商店暂不可用";

  Package* package(int64_t id);
  // The five standard packages, their pictures and archives under `base` (a URL ending in "/").
  static CgiEmojiStore standard(const std::string& base);
};

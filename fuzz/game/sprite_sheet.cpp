// Plist bytes read as a sprite sheet over a small texture, then as a character-atlas description;
// every frame that is added is cut from the texture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Game/engine/cocos2d.h"
#include "platform/graphics/Image.h"

using namespace cocos2d;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file name carries the process id, so parallel fuzzing processes each write their own file.
  // Being static, the path is built once and the same file is rewritten on every input.
  static const std::string path = "/tmp/fuzz_game_sheet_" + std::to_string(getpid()) + ".plist";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static CCTexture2D* texture = [] {
    // The pixels are 8 × 8 × 4 = 256 bytes, all 0xff.
    auto* t = CCTexture2D::createWithImage(platform::Image::imageWithPixels(8, 8, platform::Data(8 * 8 * 4, 0xff)));
    // The retain keeps the shared texture alive across the autorelease pops that end every input.
    t->retain();
    return t;
  }();
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  if (cache->addSpriteFramesWithFile(path.c_str(), texture)) {
    CCDictionary* dict = CCDictionary::createWithContentsOfFile(path.c_str());
    // If "frames" is missing or is not a dictionary, the cast gives null and no frames are cut.
    auto* frames = dict ? dynamic_cast<CCDictionary*>(dict->objectForKey("frames")) : nullptr;
    if (frames) {
      for (const std::string& name : frames->allKeys()) {
        if (CCSpriteFrame* frame = cache->spriteFrameByName(name.c_str())) (void)frame->image();
      }
    }
  }
  (void)CCLabelAtlas::create("0123", path.c_str());
  // Purging the cache stops frames from one input from being found by the next.
  CCSpriteFrameCache::purgeSharedSpriteFrameCache();
  CCPoolManager::sharedPoolManager()->pop();
  return 0;
}

/*
 * Loads textures and sprite sheets, and draws sprites and nine-patch sprites from them. Textures
 * are cached by full path in a shared texture cache, and sheets are parsed into frames stored by
 * name in a shared frame cache. Each frame retains its texture and crops its own image from it on
 * first use. Sprites and nine-patches draw from a frame's cropped image: a sprite places the
 * trimmed image inside the untrimmed size, and a nine-patch stretches the middle pieces to its
 * content size. Each holder retains what it keeps and releases it when replaced or destroyed.
 */
#include "Game/engine/CCSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Game/engine/CCCreate.h"
#include "Game/engine/CCDirector.h"
#include "Game/engine/CCRender.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace cocos2d {

namespace {
// Both shared caches are made on first request and dropped by their purge functions.
CCTextureCache* g_textureCache = nullptr;
CCSpriteFrameCache* g_frameCache = nullptr;


// Up to four numbers of a geometry text such as "{{1,2},{3,4}}"; false when it is too long or
// has fewer numbers than wanted.
bool parseNumbers(const CCString* text, float* out, int wanted) {
  // A null text, for example from stringIn on a missing or non-string value, fails here.
  if (!text || text->m_sString.size() > CCSpriteFrameCache::kMaxGeometryText) return false;
  const char* p = text->getCString();
  int found = 0;
  while (*p && found < wanted) {
    // Any character that can begin a number starts a parse, and braces and commas are skipped. For
    // example, "{{1,2},{3,4}}" gives 1, 2, 3 and 4.
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      out[found++] = std::strtof(p, &end);
      // A lone sign or dot that strtof cannot read fails the whole text.
      if (end == p) return false;
      p = end;
    } else {
      ++p;
    }
  }
  // Numbers past the wanted count are not read, so a longer text still succeeds.
  return found == wanted;
}

// Null when the value is not a CCString.
const CCString* stringIn(CCDictionary* d, const char* key) { return dynamic_cast<CCString*>(d->objectForKey(key)); }

}  // namespace

// Textures ---------------------------------------------------------------------

CCTexture2D* CCTexture2D::createWithImage(std::shared_ptr<platform::Image> image) {
  // A failed image load arrives here as null, and addImage then leaves the cache unchanged.
  if (!image) return nullptr;
  auto* t = new CCTexture2D();
  t->m_image = std::move(image);
  t->autorelease();
  return t;
}

CCSize CCTexture2D::getContentSize() const {
  return {static_cast<float>(m_image->pixelWidth()), static_cast<float>(m_image->pixelHeight())};
}
unsigned int CCTexture2D::getPixelsWide() const { return static_cast<unsigned int>(m_image->pixelWidth()); }
unsigned int CCTexture2D::getPixelsHigh() const { return static_cast<unsigned int>(m_image->pixelHeight()); }

CCTextureCache::~CCTextureCache() { removeAllTextures(); }

CCTextureCache* CCTextureCache::sharedTextureCache() {
  if (!g_textureCache) g_textureCache = new CCTextureCache();
  return g_textureCache;
}

void CCTextureCache::purgeSharedTextureCache() { CC_SAFE_RELEASE_NULL(g_textureCache); }

CCTexture2D* CCTextureCache::addImage(const char* path) {
  if (!path) return nullptr;
  // Keyed by the resolved path, so different names for one file share one texture.
  std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
  auto it = m_textures.find(full);
  // The caller gets the cache's texture without a new reference of its own.
  if (it != m_textures.end()) return it->second;
  CCTexture2D* texture = CCTexture2D::createWithImage(platform::Image::imageWithContentsOfFile(full));
  // A failed load is not cached, so the next call tries the file again.
  if (!texture) return nullptr;
  texture->retain();
  m_textures[full] = texture;
  return texture;
}

void CCTextureCache::removeAllTextures() {
  // The cache is empty before any release runs, and clear() leaves the moved-from map in a known
  // empty state.
  auto textures = std::move(m_textures);
  m_textures.clear();
  for (auto& [path, texture] : textures) texture->release();
}

// Frames -----------------------------------------------------------------------

CCSpriteFrame::~CCSpriteFrame() { CC_SAFE_RELEASE(m_pTexture); }

CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect) {
  // An untrimmed frame: no rotation, no offset, and an original size equal to the rect.
  return createWithTexture(texture, rect, false, CCPointZero, rect.size);
}

CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated,
                                                const CCPoint& offset, const CCSize& originalSize) {
  if (!texture) return nullptr;
  auto* f = new CCSpriteFrame();
  f->m_pTexture = texture;
  // Released in the frame's destructor.
  texture->retain();
  f->m_obRect = rect;
  f->m_bRotated = rotated;
  f->m_obOffset = offset;
  f->m_obOriginalSize = originalSize;
  f->autorelease();
  return f;
}

std::shared_ptr<platform::Image> CCSpriteFrame::image() const {
  if (!m_image) {
    int w = static_cast<int>(m_obRect.size.width), h = static_cast<int>(m_obRect.size.height);
    // A rotated frame is stored turned in the sheet, so its region there has swapped sides. For
    // example, a 30 by 50 frame occupies 50 by 30. The crop is made once and cached in m_image.
    m_image = cropImage(*m_pTexture->image(), static_cast<int>(m_obRect.origin.x), static_cast<int>(m_obRect.origin.y),
                        m_bRotated ? h : w, m_bRotated ? w : h, m_bRotated);
  }
  return m_image;
}

// Frame cache --------------------------------------------------------------------

CCSpriteFrameCache::~CCSpriteFrameCache() { removeSpriteFrames(); }

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache() {
  if (!g_frameCache) g_frameCache = new CCSpriteFrameCache();
  return g_frameCache;
}

// The next sharedSpriteFrameCache call makes a new, empty cache.
void CCSpriteFrameCache::purgeSharedSpriteFrameCache() { CC_SAFE_RELEASE_NULL(g_frameCache); }

bool CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist) {
  return addSpriteFramesWithFile(plist, static_cast<const char*>(nullptr));
}

bool CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist, const char* textureFileName) {
  if (!plist) return false;
  std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
  CCDictionary* dict = CCDictionary::createWithContentsOfFile(full.c_str());
  if (!dict) return false;
  std::string textureName;
  if (textureFileName) {
    textureName = textureFileName;
  } else {
    auto* metadata = dynamic_cast<CCDictionary*>(dict->objectForKey("metadata"));
    // A texture named in the metadata is looked up next to the plist. Otherwise the plist's own
    // path with ".png" is used, for example "ui/sheet.plist" becomes "ui/sheet.png".
    const CCString* named = metadata ? stringIn(metadata, "textureFileName") : nullptr;
    if (named && !named->m_sString.empty()) {
      textureName = (std::filesystem::path(full).parent_path() / named->m_sString).string();
    } else {
      textureName = std::filesystem::path(full).replace_extension(".png").string();
    }
  }
  // If the texture cannot be loaded, the overload below gets null and returns false.
  return addSpriteFramesWithFile(full.c_str(), CCTextureCache::sharedTextureCache()->addImage(textureName.c_str()));
}

bool CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist, CCTexture2D* texture) {
  if (!plist || !texture) return false;
  std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
  CCDictionary* dict = CCDictionary::createWithContentsOfFile(full.c_str());
  if (!dict) return false;
  auto* frames = dynamic_cast<CCDictionary*>(dict->objectForKey("frames"));
  // A sheet with no frames dictionary, or more than kMaxFramesPerSheet frames, is refused as a
  // whole.
  if (!frames || frames->count() > kMaxFramesPerSheet) return false;
  auto* metadata = dynamic_cast<CCDictionary*>(dict->objectForKey("metadata"));
  // Without metadata the sheet is read as format 0, with plain numeric fields.
  int format = metadata ? metadata->valueForKey("format")->intValue() : 0;
  if (format < 0 || format > 3) return false;
  CCSize textureSize = texture->getContentSize();

  // Frames that fail any check below are skipped silently, and the sheet still returns true.
  for (const std::string& name : frames->allKeys()) {
    auto* f = dynamic_cast<CCDictionary*>(frames->objectForKey(name));
    if (!f) continue;
    float rect[4] = {}, offset[2] = {}, source[2] = {};
    bool rotated = false, ok = true;
    if (format == 0) {
      rect[0] = f->valueForKey("x")->floatValue(), rect[1] = f->valueForKey("y")->floatValue();
      rect[2] = f->valueForKey("width")->floatValue(), rect[3] = f->valueForKey("height")->floatValue();
      offset[0] = f->valueForKey("offsetX")->floatValue(), offset[1] = f->valueForKey("offsetY")->floatValue();
      source[0] = f->valueForKey("originalWidth")->floatValue();
      source[1] = f->valueForKey("originalHeight")->floatValue();
    } else if (format == 3) {
      ok = parseNumbers(stringIn(f, "textureRect"), rect, 4) && parseNumbers(stringIn(f, "spriteOffset"), offset, 2) &&
           parseNumbers(stringIn(f, "spriteSourceSize"), source, 2);
      rotated = f->valueForKey("textureRotated")->boolValue();
    } else {
      ok = parseNumbers(stringIn(f, "frame"), rect, 4) && parseNumbers(stringIn(f, "offset"), offset, 2) &&
           parseNumbers(stringIn(f, "sourceSize"), source, 2);
      // Format 1 has no rotation field.
      rotated = format == 2 && f->valueForKey("rotated")->boolValue();
    }
    // A frame with a field that is no finite number ("nan", "inf") is malformed.
    const auto finite = [](const float* values, int count) {
      return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
    };
    if (!ok || !finite(rect, 4) || !finite(offset, 2) || !finite(source, 2)) continue;
    // The origin must not be negative, and both sides must be positive.
    if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0) continue;
    float regionW = rotated ? rect[3] : rect[2], regionH = rotated ? rect[2] : rect[3];
    // The occupied region must fit the texture. For example, rect {10, 10, 30, 50} rotated needs
    // 10 + 50 = 60 across and 10 + 30 = 40 down, so it fits a 64 by 64 texture.
    if (rect[0] + regionW > textureSize.width || rect[1] + regionH > textureSize.height) continue;
    // An unusable source size falls back to the rect's size, which means the frame is untrimmed.
    if (source[0] <= 0 || source[1] <= 0) source[0] = rect[2], source[1] = rect[3];
    addSpriteFrame(CCSpriteFrame::createWithTexture(texture, {rect[0], rect[1], rect[2], rect[3]}, rotated,
                                                    {offset[0], offset[1]}, {source[0], source[1]}),
                   name.c_str());
  }
  return true;
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const char* name) {
  if (!frame || !name) return;
  frame->retain();
  // A name seen again replaces the earlier frame.
  auto& slot = m_frames[name];
  // The new frame is retained before the old one is released, so storing the frame already under
  // this name keeps it alive.
  if (slot) slot->release();
  slot = frame;
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const char* name) const {
  if (!name) return nullptr;
  auto it = m_frames.find(name);
  // The caller gets the frame without a new reference.
  return it == m_frames.end() ? nullptr : it->second;
}

void CCSpriteFrameCache::removeSpriteFrameByName(const char* name) {
  auto it = name ? m_frames.find(name) : m_frames.end();
  if (it == m_frames.end()) return;
  CCSpriteFrame* frame = it->second;
  // Erased before the release, so the map never points at a released frame.
  m_frames.erase(it);
  frame->release();
}

void CCSpriteFrameCache::removeSpriteFrames() {
  // Moved out and cleared before the releases, as in removeAllTextures.
  auto frames = std::move(m_frames);
  m_frames.clear();
  for (auto& [name, frame] : frames) frame->release();
}

// Animation ----------------------------------------------------------------------

CCAnimation::~CCAnimation() {
  // Releases the references addSpriteFrame took.
  for (auto* f : m_frames) f->release();
}

CCAnimation* CCAnimation::create() {
  auto* a = new CCAnimation();
  a->autorelease();
  return a;
}

CCAnimation* CCAnimation::createWithSpriteFrames(CCArray* frames, float delayPerUnit) {
  CCAnimation* a = create();
  a->m_fDelayPerUnit = delayPerUnit;
  if (frames) {
    // Elements that are not sprite frames cast to null, and addSpriteFrame ignores them.
    for (CCObject* o : frames->data()) a->addSpriteFrame(dynamic_cast<CCSpriteFrame*>(o));
  }
  return a;
}

void CCAnimation::addSpriteFrame(CCSpriteFrame* frame) {
  if (!frame) return;
  frame->retain();
  m_frames.push_back(frame);
}

void CCAnimation::addSpriteFrameWithFileName(const char* name) {
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(name);
  if (!texture) return;
  CCSize size = texture->getContentSize();
  // The frame covers the whole image.
  addSpriteFrame(CCSpriteFrame::createWithTexture(texture, {0, 0, size.width, size.height}));
}

// Sprite -------------------------------------------------------------------------

CCSprite::CCSprite() { m_obAnchorPoint = {0.5f, 0.5f}; }
// Releases the frame setDisplayFrame retained.
CCSprite::~CCSprite() { CC_SAFE_RELEASE(m_pFrame); }

CCSprite* CCSprite::create() {
  auto* s = new CCSprite();
  return finishCreate(s, s->init());
}
CCSprite* CCSprite::create(const char* file) {
  auto* s = new CCSprite();
  return finishCreate(s, s->initWithFile(file));
}
CCSprite* CCSprite::create(const char* file, const CCRect& rect) {
  auto* s = new CCSprite();
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
  // A missing texture fails before any frame is made.
  return finishCreate(s, texture && s->initWithSpriteFrame(CCSpriteFrame::createWithTexture(texture, rect)));
}
CCSprite* CCSprite::createWithTexture(CCTexture2D* texture) {
  auto* s = new CCSprite();
  return finishCreate(s, s->initWithTexture(texture));
}
CCSprite* CCSprite::createWithSpriteFrame(CCSpriteFrame* frame) {
  auto* s = new CCSprite();
  return finishCreate(s, s->initWithSpriteFrame(frame));
}
CCSprite* CCSprite::createWithSpriteFrameName(const char* name) {
  auto* s = new CCSprite();
  return finishCreate(s, s->initWithSpriteFrameName(name));
}

bool CCSprite::init() { return true; }

bool CCSprite::initWithFile(const char* file) {
  return initWithTexture(CCTextureCache::sharedTextureCache()->addImage(file));
}

bool CCSprite::initWithTexture(CCTexture2D* texture) {
  if (!texture) return false;
  CCSize size = texture->getContentSize();
  return initWithSpriteFrame(CCSpriteFrame::createWithTexture(texture, {0, 0, size.width, size.height}));
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame) {
  // A null frame fails. A null texture or an unknown frame name reaches here as a null frame.
  if (!frame || !init()) return false;
  setDisplayFrame(frame);
  return true;
}

bool CCSprite::initWithSpriteFrameName(const char* name) {
  return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
}

void CCSprite::setDisplayFrame(CCSpriteFrame* frame) {
  // Showing the current frame again changes nothing, and its reference is kept.
  if (!frame || frame == m_pFrame) return;
  frame->retain();
  CC_SAFE_RELEASE(m_pFrame);
  m_pFrame = frame;
  // The node is sized by the untrimmed size. draw places the trimmed image inside it.
  setContentSize(frame->getOriginalSize());
}

CCTexture2D* CCSprite::getTexture() const { return m_pFrame ? m_pFrame->getTexture() : nullptr; }

void CCSprite::draw(platform::GraphicsContext& context) {
  if (!m_pFrame) return;
  auto image = m_pFrame->image();
  if (!image) return;
  CCSize trimmed = m_pFrame->getRect().size;
  CCSize original = m_pFrame->getOriginalSize();
  // Centres the trimmed image in the original box, then shifts it by the frame's offset. For
  // example, a 60 by 80 trim in 100 by 100 with offset (5, -3) is drawn at (25, 7).
  CCPoint at{(original.width - trimmed.width) / 2 + m_pFrame->getOffset().x,
             (original.height - trimmed.height) / 2 + m_pFrame->getOffset().y};
  context.saveGState();
  if (m_bFlipX || m_bFlipY) {
    // Mirrors about the original box, so a flipped sprite keeps the same bounds.
    context.translateCTM(m_bFlipX ? original.width : 0, m_bFlipY ? original.height : 0);
    context.scaleCTM(m_bFlipX ? -1 : 1, m_bFlipY ? -1 : 1);
  }
  drawImage(context, *image, {at.x, at.y, trimmed.width, trimmed.height}, m_cOpacity);
  context.restoreGState();
}

// Nine-patch -----------------------------------------------------------------------

namespace extension {

CCScale9Sprite::CCScale9Sprite() { m_obAnchorPoint = {0.5f, 0.5f}; }
CCScale9Sprite::~CCScale9Sprite() { CC_SAFE_RELEASE(m_pFrame); }

CCScale9Sprite* CCScale9Sprite::create(const char* file) { return create(file, CCRectZero, CCRectZero); }

CCScale9Sprite* CCScale9Sprite::create(const char* file, const CCRect& rect, const CCRect& capInsets) {
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
  if (!texture) return nullptr;
  CCSize size = texture->getContentSize();
  // A zero-width rect, as from create(file), means the whole texture.
  CCRect r = rect.size.width > 0 ? rect : CCRect(0, 0, size.width, size.height);
  return createWithSpriteFrame(CCSpriteFrame::createWithTexture(texture, r), capInsets);
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrame(CCSpriteFrame* frame) {
  return createWithSpriteFrame(frame, CCRectZero);
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets) {
  auto* s = new CCScale9Sprite();
  return finishCreate(s, s->initWithSpriteFrame(frame, capInsets));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrameName(const char* name) {
  return createWithSpriteFrameName(name, CCRectZero);
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrameName(const char* name, const CCRect& capInsets) {
  return createWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name), capInsets);
}

bool CCScale9Sprite::initWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets) {
  if (!frame) return false;
  frame->retain();
  m_pFrame = frame;
  m_capInsets = capInsets;
  // The node starts at the frame's own size. setContentSize later stretches the middle pieces.
  setContentSize(frame->getRect().size);
  return true;
}

CCSize CCScale9Sprite::getOriginalSize() const { return m_pFrame->getRect().size; }

void CCScale9Sprite::draw(platform::GraphicsContext& context) {
  auto image = m_pFrame->image();
  if (!image) return;
  int w = image->pixelWidth(), h = image->pixelHeight();
  CCRect cap = m_capInsets;
  // Without usable insets, the middle third of each side stretches. For example, a 90 by 60
  // picture gets insets {30, 20, 30, 20}.
  if (cap.size.width <= 0 || cap.size.height <= 0) cap = {w / 3.0f, h / 3.0f, w / 3.0f, h / 3.0f};
  // Columns and rows in the picture (x from the left, y from the top) and on screen (y up).
  int xs[4] = {0, static_cast<int>(cap.getMinX()), static_cast<int>(cap.getMaxX()), w};
  int ys[4] = {0, static_cast<int>(cap.getMinY()), static_cast<int>(cap.getMaxY()), h};
  float W = m_obContentSize.width, H = m_obContentSize.height;
  float left = static_cast<float>(xs[1]), right = static_cast<float>(w - xs[2]);
  float top = static_cast<float>(ys[1]), bottom = static_cast<float>(h - ys[2]);
  // For example, with xs = {0, 30, 60, 90} and width 200, the lines fall at 0, 30, 170 and 200.
  // When the content is narrower than both edge columns, the middle column shrinks to nothing and
  // the right column is cut short.
  float dx[4] = {0, left, std::max(left, W - right), W};
  // Screen y falls as picture rows go down. For example, with 20-pixel top and bottom bands and
  // height 100, the values are 100, 80, 20 and 0.
  float dy[4] = {H, std::max(bottom, H - top), bottom, 0};  // screen y of picture rows 0..3
  // Where two pieces meet inside a device pixel, each covers only its part of it and the two
  // edges together let what lies beneath show through as a faint seam: move the inner lines onto
  // the device's pixel grid (not needed, and not done, when turned).
  const platform::AffineTransform ctm = context.ctm();
  if (ctm.b == 0 && ctm.c == 0 && ctm.a != 0 && ctm.d != 0) {
    // Rounds a line to the nearest device pixel and maps it back, kept between the previous line
    // and the far edge so lines never cross. For example, a scale of 2, an offset of 0.5 and v =
    // 30.3 give device 61, then 30.25.
    auto snap = [](float v, double scale, double offset, float lo, float hi) {
      const double device = std::round(scale * v + offset);
      return std::clamp(static_cast<float>((device - offset) / scale), lo, hi);
    };
    for (int i = 1; i <= 2; ++i) {
      dx[i] = snap(dx[i], ctm.a, ctm.tx, dx[i - 1], W);
      dy[i] = snap(dy[i], ctm.d, ctm.ty, 0, dy[i - 1]);
    }
  }
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      auto piece = cropImage(*image, xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row], false);
      if (!piece) continue;
      // The piece in picture row `row` spans from screen line row + 1 up to line row, because
      // screen y runs opposite to picture y.
      drawImage(context, *piece, {dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1]}, m_cOpacity);
    }
  }
}

}  // namespace extension

}  // namespace cocos2d

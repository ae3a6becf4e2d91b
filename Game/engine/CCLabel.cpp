/*
 * Provides two text labels. CCLabelTTF keeps its text, font and alignment, and works out its
 * content size in relayout() from fixed dimensions or from text measured by StringDrawing; draw()
 * then renders that text flipped into a top-down rectangle. CCLabelAtlas keeps a retained
 * character-map texture and treats each byte of its text as an index into a grid of equal cells.
 * Its content size comes straight from the byte count, and draw() crops cells lazily into m_cells
 * before drawing them side by side. Both labels pass incoming text through bounded(), so stored
 * text never exceeds their kMaxTextBytes.
 */
#include "Game/engine/CCLabel.h"

#include <cmath>
#include <filesystem>

#include "Game/engine/CCCreate.h"
#include "Game/engine/CCDirector.h"
#include "Game/engine/CCRender.h"
#include "Game/engine/CCSprite.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/StringDrawing.h"

namespace cocos2d {

namespace {


// At most `limit` bytes, never cutting a UTF-8 sequence.
std::string bounded(const char* text, size_t limit) {
  std::string s = text ? text : "";
  // Text that already fits is returned whole; s[cut] below is read only when the text is longer
  // than limit, so that index is always in range.
  if (s.size() <= limit) return s;
  // Step back over UTF-8 continuation bytes (10xxxxxx) until s[cut] starts a character, then cut
  // before it. For example, with limit 4 and a three-byte character at bytes 3..5, s[4] is a
  // continuation byte, so cut drops to 3 and "abc" is returned.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// relayout() and draw() both build the font through this one helper, so measuring and drawing
// always use the same font.
platform::Font fontOf(const std::string& name, float size) { return platform::Font::named(name, size); }

}  // namespace

// TTF ------------------------------------------------------------------------------

CCLabelTTF::CCLabelTTF() { m_obAnchorPoint = {0.5f, 0.5f}; }

CCLabelTTF* CCLabelTTF::create() { return create("", "Helvetica", 12); }

CCLabelTTF* CCLabelTTF::create(const char* text, const char* fontName, float fontSize) {
  // Zero dimensions make relayout() size the label from the text itself.
  return create(text, fontName, fontSize, CCSizeZero, kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                               CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment) {
  auto* l = new CCLabelTTF();
  return finishCreate(l, l->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment));
}

bool CCLabelTTF::initWithString(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                                CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment) {
  // A non-positive size fails creation, while a null or empty font name keeps the "Helvetica"
  // default.
  if (fontSize <= 0) return false;
  m_text = bounded(text, kMaxTextBytes);
  if (fontName && *fontName) m_fontName = fontName;
  m_fFontSize = fontSize;
  m_dimensions = dimensions;
  m_hAlignment = hAlignment;
  m_vAlignment = vAlignment;
  // The content size must be known before the first draw, because draw() lays the text out inside
  // it.
  relayout();
  return true;
}

void CCLabelTTF::setString(const char* text) {
  m_text = bounded(text, kMaxTextBytes);
  relayout();
}

void CCLabelTTF::setFontName(const char* name) {
  if (name && *name) m_fontName = name;
  relayout();
}

void CCLabelTTF::setFontSize(float size) {
  // A non-positive size is ignored, but relayout still runs.
  if (size > 0) m_fFontSize = size;
  relayout();
}

void CCLabelTTF::setDimensions(const CCSize& dimensions) {
  m_dimensions = dimensions;
  relayout();
}

void CCLabelTTF::relayout() {
  // When both dimensions are positive the label box is fixed and no text measuring happens.
  if (m_dimensions.width > 0 && m_dimensions.height > 0) {
    setContentSize(m_dimensions);
    return;
  }
  platform::Font font = fontOf(m_fontName, m_fFontSize);
  // With only a width, text wraps at that width and the height is measured against an effectively
  // unbounded limit of 1e6. With no width, the text is measured unwrapped.
  platform::Size size = m_dimensions.width > 0
                            ? platform::StringDrawing::sizeWithFont(m_text, font, {m_dimensions.width, 1e6},
                                                                    platform::LineBreakMode::WordWrap)
                            : platform::StringDrawing::sizeWithFont(m_text, font);
  // Rounds up to whole points, so a measured 57.3 x 14.2 becomes 58 x 15.
  setContentSize({static_cast<float>(std::ceil(size.width)), static_cast<float>(std::ceil(size.height))});
}

void CCLabelTTF::draw(platform::GraphicsContext& context) {
  if (m_text.empty() || m_cOpacity == 0) return;
  platform::Font font = fontOf(m_fontName, m_fFontSize);
  float w = m_obContentSize.width, h = m_obContentSize.height;
  // Re-measures the wrapped height at the current width to place the block vertically.
  platform::Size used =
      platform::StringDrawing::sizeWithFont(m_text, font, {w, 1e6}, platform::LineBreakMode::WordWrap);
  double top = 0;
  // For example, with h = 40 and used.height = 20, centre alignment gives top = 10 and bottom
  // alignment gives top = 20; top alignment keeps 0.
  if (m_vAlignment == kCCVerticalTextAlignmentCenter) top = (h - used.height) / 2;
  if (m_vAlignment == kCCVerticalTextAlignmentBottom) top = h - used.height;
  context.saveGState();
  // Text is laid out downwards from its top-left corner.
  context.translateCTM(0, h);
  // Together with the translate, this flip makes y run downward from the label's top edge, so
  // `top` is measured from the top.
  context.scaleCTM(1, -1);
  context.setFillColor(platform::Color::rgba(m_tColor.r / 255.0, m_tColor.g / 255.0, m_tColor.b / 255.0,
                                             m_cOpacity / 255.0));
  platform::TextAlignment alignment = m_hAlignment == kCCTextAlignmentCenter  ? platform::TextAlignment::Center
                                      : m_hAlignment == kCCTextAlignmentRight ? platform::TextAlignment::Right
                                                                              : platform::TextAlignment::Left;
  // The rectangle is at least as tall as the measured text, even when the text is taller than the
  // label.
  platform::StringDrawing::drawInRect(context, m_text, platform::Rect(0, top, w, std::max<double>(h, used.height)),
                                      font, platform::LineBreakMode::WordWrap, alignment);
  context.restoreGState();
}

// Atlas ----------------------------------------------------------------------------

CCLabelAtlas::~CCLabelAtlas() { CC_SAFE_RELEASE(m_pTexture); }

CCLabelAtlas* CCLabelAtlas::create(const char* text, const char* charMapFile, unsigned int itemWidth,
                                   unsigned int itemHeight, unsigned int startCharMap) {
  auto* l = new CCLabelAtlas();
  // The texture comes from the shared cache; initWithString() retains it, and the destructor
  // releases it.
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(charMapFile);
  return finishCreate(l, l->initWithString(text, texture, itemWidth, itemHeight, startCharMap));
}

CCLabelAtlas* CCLabelAtlas::create(const char* text, const char* fntFile) {
  if (!fntFile) return nullptr;
  std::string full = CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
  CCDictionary* dict = CCDictionary::createWithContentsOfFile(full.c_str());
  if (!dict) return nullptr;
  std::string textureName = dict->valueForKey("textureFilename")->m_sString;
  if (textureName.empty()) return nullptr;
  // The texture file is looked up in the same directory as the plist.
  std::string texturePath = (std::filesystem::path(full).parent_path() / textureName).string();
  int width = dict->valueForKey("itemWidth")->intValue(), height = dict->valueForKey("itemHeight")->intValue();
  int first = dict->valueForKey("firstChar")->intValue();
  // firstChar must fit in one byte, because draw() indexes cells by unsigned byte value.
  if (width <= 0 || height <= 0 || first < 0 || first > 255) return nullptr;
  return create(text, texturePath.c_str(), static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                static_cast<unsigned int>(first));
}

bool CCLabelAtlas::initWithString(const char* text, CCTexture2D* texture, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap) {
  if (!texture || itemWidth == 0 || itemHeight == 0) return false;
  // An item larger than the texture would give zero columns or rows in draw().
  if (itemWidth > texture->getPixelsWide() || itemHeight > texture->getPixelsHigh()) return false;
  m_pTexture = texture;
  texture->retain();
  m_uItemWidth = itemWidth;
  m_uItemHeight = itemHeight;
  m_uStartChar = startCharMap;
  setString(text);
  return true;
}

void CCLabelAtlas::setString(const char* text) {
  m_text = bounded(text, kMaxTextBytes);
  // The width counts bytes, not characters, so "123" with 16x24 items gives 48x24; each byte of a
  // multi-byte UTF-8 character takes its own cell.
  setContentSize({static_cast<float>(m_text.size() * m_uItemWidth), static_cast<float>(m_uItemHeight)});
}

void CCLabelAtlas::draw(platform::GraphicsContext& context) {
  // For example, a 160-pixel-wide texture with 16-pixel items has 10 columns.
  int columns = static_cast<int>(m_pTexture->getPixelsWide() / m_uItemWidth);
  int rows = static_cast<int>(m_pTexture->getPixelsHigh() / m_uItemHeight);
  for (size_t i = 0; i < m_text.size(); ++i) {
    // For example, with startCharMap 48, the byte '5' (53) gives index 5, which is column 5, row
    // 0, cropped at x = 80, y = 0.
    int index = static_cast<unsigned char>(m_text[i]) - static_cast<int>(m_uStartChar);
    // Bytes outside the grid are skipped but still use their slot, because position i still
    // advances.
    if (index < 0 || index >= columns * rows) continue;
    // Crops are cached per cell index; a null crop stays null and is retried on the next draw.
    auto& cell = m_cells[index];
    if (!cell) {
      cell = cropImage(*m_pTexture->image(), (index % columns) * static_cast<int>(m_uItemWidth),
                       (index / columns) * static_cast<int>(m_uItemHeight), static_cast<int>(m_uItemWidth),
                       static_cast<int>(m_uItemHeight), false);
    }
    if (cell) {
      drawImage(context, *cell,
                {static_cast<float>(i * m_uItemWidth), 0, static_cast<float>(m_uItemWidth),
                 static_cast<float>(m_uItemHeight)},
                m_cOpacity);
    }
  }
}

}  // namespace cocos2d

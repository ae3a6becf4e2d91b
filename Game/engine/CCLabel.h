#pragma once
// Text labels: system-font text measured by the graphics layer, and fixed-width character atlases.

#include <map>
#include <memory>
#include <string>

#include "Game/engine/CCNode.h"

namespace platform {
class Image;
}

namespace cocos2d {

class CCTexture2D;

enum CCTextAlignment { kCCTextAlignmentLeft, kCCTextAlignmentCenter, kCCTextAlignmentRight };
enum CCVerticalTextAlignment { kCCVerticalTextAlignmentTop, kCCVerticalTextAlignmentCenter, kCCVerticalTextAlignmentBottom };

class CCLabelProtocol {
 public:
  virtual ~CCLabelProtocol() = default;
  virtual void setString(const char* text) = 0;
  virtual const char* getString() const = 0;
};

class CCLabelTTF : public CCNode, public CCLabelProtocol {
 public:
  // Longest text kept (longer texts are cut at a character boundary).
  static constexpr size_t kMaxTextBytes = 16 * 1024;

  CCLabelTTF();
  static CCLabelTTF* create();
  static CCLabelTTF* create(const char* text, const char* fontName, float fontSize);
  static CCLabelTTF* create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                            CCTextAlignment hAlignment,
                            CCVerticalTextAlignment vAlignment = kCCVerticalTextAlignmentTop);
  bool initWithString(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                      CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);

  void setString(const char* text) override;
  const char* getString() const override { return m_text.c_str(); }
  void setFontName(const char* name);
  const char* getFontName() const { return m_fontName.c_str(); }
  void setFontSize(float size);
  float getFontSize() const { return m_fFontSize; }
  // Zero: the label is as large as its text on one line per line break.
  void setDimensions(const CCSize& dimensions);
  const CCSize& getDimensions() const { return m_dimensions; }
  void setHorizontalAlignment(CCTextAlignment a) { m_hAlignment = a; }
  CCTextAlignment getHorizontalAlignment() const { return m_hAlignment; }
  void setVerticalAlignment(CCVerticalTextAlignment a) { m_vAlignment = a; }
  CCVerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }
  void draw(platform::GraphicsContext& context) override;

 private:
  void relayout();
  std::string m_text, m_fontName = "Helvetica";
  float m_fFontSize = 12;
  CCSize m_dimensions;
  CCTextAlignment m_hAlignment = kCCTextAlignmentLeft;
  CCVerticalTextAlignment m_vAlignment = kCCVerticalTextAlignmentTop;
};

// Each character drawn as a cell of a character-map picture (cells left to right, top to
// bottom, from the first character on).
class CCLabelAtlas : public CCNode, public CCLabelProtocol {
 public:
  static constexpr size_t kMaxTextBytes = 1024;

  ~CCLabelAtlas() override;
  static CCLabelAtlas* create(const char* text, const char* charMapFile, unsigned int itemWidth,
                              unsigned int itemHeight, unsigned int startCharMap);
  // From a font description plist: "textureFilename" (beside the plist), "itemWidth", "itemHeight",
  // "firstChar". Null when it is missing or malformed.
  static CCLabelAtlas* create(const char* text, const char* fntFile);
  bool initWithString(const char* text, CCTexture2D* texture, unsigned int itemWidth, unsigned int itemHeight,
                      unsigned int startCharMap);

  void setString(const char* text) override;
  const char* getString() const override { return m_text.c_str(); }
  void draw(platform::GraphicsContext& context) override;

 private:
  std::string m_text;
  CCTexture2D* m_pTexture = nullptr;
  unsigned int m_uItemWidth = 0, m_uItemHeight = 0, m_uStartChar = 0;
  std::map<int, std::shared_ptr<platform::Image>> m_cells;
};

}  // namespace cocos2d

#pragma once
// Textures, sprite frames and their cache (sprite-sheet plists), sprites, frame animations and
// the nine-patch sprite.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/engine/CCNode.h"

namespace platform {
class Image;
}

namespace cocos2d {

class CCTexture2D : public CCObject {
 public:
  static CCTexture2D* createWithImage(std::shared_ptr<platform::Image> image);
  const std::shared_ptr<platform::Image>& image() const { return m_image; }
  CCSize getContentSize() const;
  unsigned int getPixelsWide() const;
  unsigned int getPixelsHigh() const;

 private:
  std::shared_ptr<platform::Image> m_image;
};

// Decoded images by full path.
class CCTextureCache : public CCObject {
 public:
  ~CCTextureCache() override;
  static CCTextureCache* sharedTextureCache();
  static void purgeSharedTextureCache();
  // Null when the file is missing or not an image.
  CCTexture2D* addImage(const char* path);
  void removeAllTextures();

 private:
  std::map<std::string, CCTexture2D*> m_textures;
};

// A picture in a texture: its rectangle in texture pixels (stored turned a quarter clockwise when
// rotated), where it sits in the untrimmed original (offset from the centre) and the original size.
class CCSpriteFrame : public CCObject {
 public:
  ~CCSpriteFrame() override;
  static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect);
  static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated,
                                          const CCPoint& offset, const CCSize& originalSize);
  CCTexture2D* getTexture() const { return m_pTexture; }
  const CCRect& getRect() const { return m_obRect; }
  bool isRotated() const { return m_bRotated; }
  const CCPoint& getOffset() const { return m_obOffset; }
  const CCSize& getOriginalSize() const { return m_obOriginalSize; }
  // The frame's picture upright and trimmed (m_obRect's size), cut from the texture once.
  std::shared_ptr<platform::Image> image() const;

 private:
  CCTexture2D* m_pTexture = nullptr;
  CCRect m_obRect;
  bool m_bRotated = false;
  CCPoint m_obOffset;
  CCSize m_obOriginalSize;
  mutable std::shared_ptr<platform::Image> m_image;
};

class CCSpriteFrameCache : public CCObject {
 public:
  // Most frames one sheet may add.
  static constexpr size_t kMaxFramesPerSheet = 4096;
  // Longest geometry text ("{{x,y},{w,h}}") read from a sheet.
  static constexpr size_t kMaxGeometryText = 128;

  ~CCSpriteFrameCache() override;
  static CCSpriteFrameCache* sharedSpriteFrameCache();
  static void purgeSharedSpriteFrameCache();
  // Reads a sprite sheet's plist (formats 0 to 3); the texture is the one its metadata names, or
  // the plist's name with ".png". Returns false (adding nothing) when the plist or texture is
  // missing or malformed; frames outside the texture are skipped.
  bool addSpriteFramesWithFile(const char* plist);
  bool addSpriteFramesWithFile(const char* plist, const char* textureFileName);
  bool addSpriteFramesWithFile(const char* plist, CCTexture2D* texture);
  void addSpriteFrame(CCSpriteFrame* frame, const char* name);
  CCSpriteFrame* spriteFrameByName(const char* name) const;
  void removeSpriteFrameByName(const char* name);
  void removeSpriteFrames();
  size_t frameCount() const { return m_frames.size(); }

 private:
  std::map<std::string, CCSpriteFrame*> m_frames;
};

class CCAnimation : public CCObject {
 public:
  ~CCAnimation() override;
  static CCAnimation* create();
  // frames: a CCArray of CCSpriteFrame.
  static CCAnimation* createWithSpriteFrames(CCArray* frames, float delayPerUnit = 0);
  void addSpriteFrame(CCSpriteFrame* frame);
  void addSpriteFrameWithFileName(const char* name);
  const std::vector<CCSpriteFrame*>& getFrames() const { return m_frames; }
  float getDelayPerUnit() const { return m_fDelayPerUnit; }
  void setDelayPerUnit(float d) { m_fDelayPerUnit = d; }
  bool getRestoreOriginalFrame() const { return m_bRestoreOriginalFrame; }
  void setRestoreOriginalFrame(bool on) { m_bRestoreOriginalFrame = on; }
  float getDuration() const { return m_fDelayPerUnit * static_cast<float>(m_frames.size()); }

 private:
  std::vector<CCSpriteFrame*> m_frames;
  float m_fDelayPerUnit = 0;
  bool m_bRestoreOriginalFrame = false;
};

class CCSprite : public CCNode {
 public:
  CCSprite();
  ~CCSprite() override;
  static CCSprite* create();
  static CCSprite* create(const char* file);
  static CCSprite* create(const char* file, const CCRect& rect);
  static CCSprite* createWithTexture(CCTexture2D* texture);
  static CCSprite* createWithSpriteFrame(CCSpriteFrame* frame);
  // Null when the cache has no such frame.
  static CCSprite* createWithSpriteFrameName(const char* name);
  bool init() override;
  virtual bool initWithFile(const char* file);
  virtual bool initWithTexture(CCTexture2D* texture);
  virtual bool initWithSpriteFrame(CCSpriteFrame* frame);
  virtual bool initWithSpriteFrameName(const char* name);

  virtual void setDisplayFrame(CCSpriteFrame* frame);
  CCSpriteFrame* displayFrame() const { return m_pFrame; }
  bool isFrameDisplayed(CCSpriteFrame* frame) const { return frame && frame == m_pFrame; }
  CCTexture2D* getTexture() const;
  void setFlipX(bool flip) { m_bFlipX = flip; }
  void setFlipY(bool flip) { m_bFlipY = flip; }
  bool isFlipX() const { return m_bFlipX; }
  bool isFlipY() const { return m_bFlipY; }
  void draw(platform::GraphicsContext& context) override;

 protected:
  CCSpriteFrame* m_pFrame = nullptr;
  bool m_bFlipX = false, m_bFlipY = false;
};

namespace extension {

// A frame drawn in nine parts: corners as they are, edges and centre stretched to the preferred size.
class CCScale9Sprite : public CCNode {
 public:
  CCScale9Sprite();
  ~CCScale9Sprite() override;
  static CCScale9Sprite* create(const char* file);
  static CCScale9Sprite* create(const char* file, const CCRect& rect, const CCRect& capInsets);
  static CCScale9Sprite* createWithSpriteFrame(CCSpriteFrame* frame);
  static CCScale9Sprite* createWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets);
  static CCScale9Sprite* createWithSpriteFrameName(const char* name);
  static CCScale9Sprite* createWithSpriteFrameName(const char* name, const CCRect& capInsets);
  virtual bool initWithSpriteFrame(CCSpriteFrame* frame, const CCRect& capInsets);
  void setPreferredSize(const CCSize& size) { setContentSize(size); }
  CCSize getPreferredSize() const { return m_obContentSize; }
  // In the frame's pixels; an empty rectangle takes the middle third.
  void setCapInsets(const CCRect& capInsets) { m_capInsets = capInsets; }
  const CCRect& getCapInsets() const { return m_capInsets; }
  CCSize getOriginalSize() const;
  void draw(platform::GraphicsContext& context) override;

 private:
  CCSpriteFrame* m_pFrame = nullptr;
  CCRect m_capInsets;
};

}  // namespace extension

}  // namespace cocos2d

#pragma once
// One picture the edit history holds in memory: the picture, its step index (-100 when new) and
// whether its file already holds it.

#include <cstdint>
#include <memory>

namespace platform {
class Image;
}

class ImageEditHistoryDBItem {
 public:
  static constexpr int32_t kNewIndex = -100;

  const std::shared_ptr<platform::Image>& getImage() const { return m_image; }
  void setImage(std::shared_ptr<platform::Image> v) { m_image = std::move(v); }
  int32_t getImageIndex() const { return m_imageIndex; }
  void setImageIndex(int32_t v) { m_imageIndex = v; }
  bool getImageSaved() const { return m_bSaved; }
  void setImageSaved(bool v) { m_bSaved = v; }

 private:
  std::shared_ptr<platform::Image> m_image;
  int32_t m_imageIndex = kNewIndex;
  bool m_bSaved = true;
};

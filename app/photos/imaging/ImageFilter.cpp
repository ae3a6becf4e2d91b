/*
 * Implements the base filter, the group's recipes and the manager that hands them out. Each recipe
 * builds a FilterRecipe on the input, returns nullptr when it is not ok, and runs its steps in the
 * written order before returning r.result(). HDR instead rewrites the pixels through a precomputed
 * table. The manager keeps a list of groups under one mutex and fills only group 0. It answers
 * nothing until switchFilter picks a group.
 */
#include "app/photos/imaging/ImageFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/photos/imaging/CvOps.h"
#include "app/photos/imaging/FilterRecipe.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/foundation/Log.h"

namespace photos {

using platform::BlendMode;

// ---- base

ImagePtr ImageFilter::createImage(const ImagePtr& image) { return createImageBase(image, false); }
ImagePtr ImageFilter::createThumbnail(const ImagePtr& image) { return createImageBase(image, true); }
// Filters that override nothing pass their input through unchanged, null included, for full images
// and thumbnails alike.
ImagePtr ImageFilter::createImageBase(const ImagePtr& image, bool) { return image; }
ImagePtr ImageFilter::getExampleImage() { return nullptr; }
std::string ImageFilter::getFilterName() { return "unknown"; }

ImagePtr ImageFilterOrigin::getExampleImage() { return artNamed("filter_button_enhance.png"); }

TWYN_FILTER_FACE(ImageFilterLomo, "Traditional Lomo", "filter_button_lomo.png")
TWYN_FILTER_FACE(ImageFilterRetro, "retro", "filter_button_retro.png")
TWYN_FILTER_FACE(ImageFilterCurve3, "Cross Process", "filter_button_cross.png")
TWYN_FILTER_FACE(ImageFilterHDR, "HDR", "filter_button_hdr.png")
TWYN_FILTER_FACE(ImageFilterDiana, "Diana", "filter_button_diana.png")
TWYN_FILTER_FACE(ImageFilterNewSunShine, "newSunShine", "filter_button_newSunShine.png")
TWYN_FILTER_FACE(ImageFilterBibble, "xuanliqipao", "filter_button_bibble.png")
TWYN_FILTER_FACE(ImageFilterFilm, "film", "filter_button_film.png")
TWYN_FILTER_FACE(ImageFilterPostCard, "postcard", "filter_button_postcard.png")
TWYN_FILTER_FACE(ImageFilterOldpic, "old", "filter_button_oldPic.png")
TWYN_FILTER_FACE(ImageFilterGlass, "glass", "filter_button_glass.png")

// ---- recipes

ImagePtr ImageFilterLomo::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  // The corner mask is loaded once and drawn twice, multiply at 0.2 then overlay at 0.4, before
  // the curve and tone act on the blended result.
  auto mask = artAtPath("filter_corner_mask", "png", forThumb);
  r.overlay(mask, BlendMode::Multiply, 0.2);
  r.overlay(mask, BlendMode::Overlay, 0.4);
  // Control points are (input, output): 50 goes to 30 and 145 to 166, deepening shadows and
  // lifting upper mid-tones while both ends stay fixed.
  r.curvesAll({{0, 0}, {50, 30}, {101, 101}, {145, 166}, {198, 221}, {255, 255}});
  r.tone(0, 0, 0, -20);
  return r.result();
}

ImagePtr ImageFilterRetro::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.fill(0, 27, 72, BlendMode::Exclusion, 1);
  r.overlayPath("filter_retro", "jpg", true, BlendMode::Overlay, 0.25);
  r.setAlpha(1);
  r.tone(-5, 15, 0, 0);
  return r.result();
}

ImagePtr ImageFilterCurve3::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.curvesAll({{0, 28}, {43, 26}, {63, 33}, {189, 193}, {217, 222}, {255, 255}});
  // A second pass with three lists, one per colour channel, acts on the output of the shared curve
  // above, so the two curves compose rather than replace each other.
  r.curves({{0, 27}, {53, 71}, {211, 255}, {255, 255}}, {{0, 34}, {29, 29}, {51, 41}, {186, 244}, {255, 244}},
           {{0, 51}, {52, 113}, {87, 134}, {141, 153}, {197, 215}, {255, 215}});
  return r.result();
}

uint8_t hdrMix(int a, int m) {
  // t blends a with m like an overlay: a × m / 128 below 128, a screen-like lift above. u adds 2a
  // − 255, and the result averages t and u. Example: a = 200, m = 100 gives t = 189, u = 255,
  // result 222; a = 50, m = 100 gives t = 39, u = 0, result 19.
  int t = a < 128 ? (a * m) >> 7 : 255 - (((255 - a) * (255 - m)) >> 7);
  t = std::clamp(t, 0, 255);
  const int u = std::clamp(t + 2 * a - 255, 0, 255);
  return static_cast<uint8_t>(std::clamp((t + u) >> 1, 0, 255));
}

namespace {

// The mix of every (channel, blurred) pair, row = channel value.
const std::array<uint8_t, 65536>& hdrMixTable() {
  // Built by the lambda on first use and kept for the process: 65536 bytes, with entry a × 256 + m
  // holding hdrMix(a, m).
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (int a = 0; a < 256; ++a)
      for (int m = 0; m < 256; ++m) t[a * 256 + m] = hdrMix(a, m);
    return t;
  }();
  return table;
}

}  // namespace

ImagePtr ImageFilterHDR::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  const int w = r.width(), h = r.height();
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  cvops::rgbaToGrey(r.pixels(), w, h, grey.data());
  // m is the inverted grey box-blurred with aperture 61 in the same buffer it is read from, so a
  // dark neighbourhood yields a high m.
  cvops::invert(grey.data(), w, h);
  cvops::boxBlur(grey.data(), grey.data(), w, h, 61);
  const auto& mix = hdrMixTable();
  uint8_t* px = r.pixels();
  for (size_t i = 0; i < grey.size(); ++i) {
    // Offsetting by m and then indexing by channel × 256 reaches entry channel × 256 + m, the
    // precomputed hdrMix(channel, m).
    const uint8_t* row = mix.data() + grey[i];
    uint8_t* p = px + 4 * i;
    p[0] = row[p[0] * 256];
    p[1] = row[p[1] * 256];
    p[2] = row[p[2] * 256];
  }
  return r.result();
}

ImagePtr ImageFilterDiana::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.curves({{0, 17}, {30, 15}, {94, 72}, {221, 231}, {255, 231}}, {{0, 0}, {18, 28}, {96, 103}, {189, 179}, {255, 255}},
           {{0, 34}, {11, 34}, {126, 113}, {198, 150}, {255, 150}});
  r.tone(10, 30, 0, 0);
  r.tone(0, 0, 0, 10);
  return r.result();
}

ImagePtr ImageFilterNewSunShine::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.overlayNamed("filter_sunshine1.jpg", BlendMode::SoftLight, 0.6);
  r.overlayNamed("filter_sunshine2.jpg", BlendMode::Screen, 1);
  r.curves({{0, 0}, {173, 208}, {255, 255}}, {{0, 0}, {103, 130}, {255, 255}}, {{0, 0}, {195, 174}, {255, 255}});
  r.tone(0, 0, 0, 0);
  r.tone(0, 0, 0, 60);
  return r.result();
}

ImagePtr ImageFilterBibble::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(-10, 15, 0, 0);
  if (auto texture = artAtPath("filter_bibble", "jpg", forThumb)) {
    auto rect = r.textureFit(texture);
    texture = r.resampledFor(texture, rect);  // once for the three draws
    r.overlay(texture, BlendMode::SoftLight, 1, rect);
    r.overlay(texture, BlendMode::Overlay, 0.3, rect);
    r.overlay(texture, BlendMode::Screen, 0.3, rect);
  }
  return r.result();
}

ImagePtr ImageFilterFilm::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.curves({{0, 2}, {45, 2}, {112, 93}, {255, 226}}, {{0, 0}, {135, 119}, {255, 255}},
           {{0, 46}, {130, 121}, {255, 168}});
  r.curves({{0, 0}, {26, 14}, {159, 224}, {231, 252}, {255, 252}}, {{0, 0}, {14, 20}, {180, 211}, {255, 255}},
           {{0, 0}, {38, 45}, {198, 190}, {255, 255}});
  r.overlayNamed("filter_jiaopian_bg.png", BlendMode::Normal, 1);
  r.overlayNamed("filter_jiaopian_black.jpg", BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterPostCard::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(5, 20, 0, 0);
  r.tone(0, 0, 0, 40);
  r.overlayNamed("filter_postcard_color.jpg", BlendMode::Multiply, 1);
  r.overlayNamed("filter_postcard_green.png", BlendMode::HardLight, 1);
  r.overlayNamed("filter_postcard_border.jpg", BlendMode::Lighten, 1);
  // The stamp art is loaded with forThumb false, so thumbnails use the same file as full images.
  if (auto stamp = artAtPath("filter_postcard1", "png", false)) {
    const int w = r.width(), h = r.height();
    // The box is the bottom-right 42 % of the picture: for 1000 × 800 it starts at (580, 464) and
    // is 420 × 336.
    platform::Rect box(static_cast<int>(w * 0.58), static_cast<int>(h * 0.58), w * 0.42, h * 0.42);
    auto size = stamp->size();
    auto fitted = fitRectInBox(static_cast<float>(size.width), static_cast<float>(size.height), box);
    // x comes from the fitted rect but y is h minus the fitted height, so the stamp's lower edge
    // lands on row h.
    r.overlay(stamp, BlendMode::Multiply, 1,
              platform::Rect(fitted.origin.x, h - fitted.size.height, fitted.size.width, fitted.size.height));
  }
  return r.result();
}

ImagePtr ImageFilterOldpic::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.overlayPath("0026_mask01", "jpg", true, BlendMode::Color, 0.8);
  r.overlayPath("0026_mask02", "jpg", true, BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterGlass::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.overlayPath("habi_mask00", "jpg", true, BlendMode::Normal, 0.3);
  r.overlayPath("habi_mask01", "jpg", true, BlendMode::Screen, 1);
  return r.result();
}

// ---- manager

ImageFilterManager& ImageFilterManager::instance() {
  static ImageFilterManager manager;  // made once, thread-safe
  return manager;
}

// Construction goes through the reset, so a fresh manager and a reset one hold the same state.
ImageFilterManager::ImageFilterManager() { resetForTesting(); }

void ImageFilterManager::resetForTesting() {
  std::lock_guard lock(mutex_);
  // The order here fixes the indices used by getFilter and getFilterIndexByName: 0 is the original
  // and 11 is Glass.
  std::vector<std::shared_ptr<ImageFilter>> group{
      std::make_shared<ImageFilterOrigin>(),      std::make_shared<ImageFilterLomo>(),
      std::make_shared<ImageFilterRetro>(),       std::make_shared<ImageFilterCurve3>(),
      std::make_shared<ImageFilterHDR>(),         std::make_shared<ImageFilterDiana>(),
      std::make_shared<ImageFilterNewSunShine>(), std::make_shared<ImageFilterBibble>(),
      std::make_shared<ImageFilterFilm>(),        std::make_shared<ImageFilterPostCard>(),
      std::make_shared<ImageFilterOldpic>(),      std::make_shared<ImageFilterGlass>(),
  };
  m_allFilters.clear();
  // Only one group is stored, so tab 0 is the only tab that switchFilter accepts and
  // getFiltersBelongs answers.
  m_allFilters.push_back(std::move(group));
  // No current group yet: getFilterCount gives 0 and getFilter nullptr until switchFilter(0).
  m_curFilters = -1;
  selectedTab_ = 0;
}

void ImageFilterManager::switchFilter(int tab) {
  std::lock_guard lock(mutex_);
  // A tab outside the list keeps the current group as it was but is still recorded:
  // switchFilter(3) with one group changes only selectedTab, to 3.
  if (tab >= 0 && tab < static_cast<int>(m_allFilters.size())) m_curFilters = tab;
  selectedTab_ = tab;
}

int ImageFilterManager::getFilterCount() const {
  std::lock_guard lock(mutex_);
  return m_curFilters < 0 ? 0 : static_cast<int>(m_allFilters[m_curFilters].size());
}

std::shared_ptr<ImageFilter> ImageFilterManager::getFilter(int index) const {
  std::lock_guard lock(mutex_);
  if (m_curFilters < 0) return nullptr;
  const auto& group = m_allFilters[m_curFilters];
  if (index < 0 || index >= static_cast<int>(group.size())) return nullptr;
  return group[index];
}

ImagePtr ImageFilterManager::createImage(const ImagePtr& image, int withFilter) const {
  // getFilter returns a copy of the shared_ptr made under the lock, so the recipe runs outside the
  // mutex while the copy keeps the filter alive.
  auto filter = getFilter(withFilter);
  return filter ? filter->createImage(image) : nullptr;
}

ImagePtr ImageFilterManager::getFilterExample(int index) const {
  auto filter = getFilter(index);
  // A missing filter, which covers every index before switchFilter, falls back to the origin
  // button art.
  return filter ? filter->getExampleImage() : artNamed("filter_buttons_origin.png");
}

std::optional<std::string> ImageFilterManager::getFilterName(int index) const {
  auto filter = getFilter(index);
  if (!filter) return std::nullopt;
  return filter->getFilterName();
}

int ImageFilterManager::getFilterIndexByName(const std::string& name) const {
  // Compares each optional with name, so an empty result never matches. The lowest matching index
  // wins, and -1 means no match or no current group.
  const int count = getFilterCount();
  for (int i = 0; i < count; ++i)
    if (getFilterName(i) == name) return i;
  return -1;
}

const std::vector<std::shared_ptr<ImageFilter>>* ImageFilterManager::getFiltersBelongs(int tab) const {
  std::lock_guard lock(mutex_);
  if (tab < 0 || tab >= static_cast<int>(m_allFilters.size())) {
    TWYN_LOG_ERROR("{} [Line {}] Error!!! Failed to get filters", "-[ImageFilterManager getFiltersBelongs:]", 114);
    return nullptr;
  }
  return &m_allFilters[tab];
}

int ImageFilterManager::selectedTab() const {
  std::lock_guard lock(mutex_);
  return selectedTab_;
}

void ImageFilterManager::setSelectedTab(int tab) {
  std::lock_guard lock(mutex_);
  // Records the tab without touching the current group, unlike switchFilter.
  selectedTab_ = tab;
}

}  // namespace photos

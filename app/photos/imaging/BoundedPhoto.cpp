/*
 * Caps a photo's pixel count at the filter bound: photos within it come back unchanged, and larger
 * ones are reduced, with one reduced copy cached and reused while the same photo and bound come
 * again.
 */
#include "app/photos/imaging/BoundedPhoto.h"

#include "app/photos/imaging/Imaging.h"
#include "platform/graphics/Image.h"

namespace photos {

std::shared_ptr<platform::Image> BoundedPhoto::within(const std::shared_ptr<platform::Image>& photo) {
  if (!photo) return nullptr;
  const int64_t bound = FilterSettings::maxFilterPixels();
  if (int64_t{photo->pixelWidth()} * photo->pixelHeight() <= bound) return photo;
  std::lock_guard lock(mutex_);
  // Hits only when the same photo object is still alive and the bound is unchanged; reductions_
  // counts the copies actually made.
  if (reduced_ && bound_ == bound && photo_.lock() == photo) return reduced_;
  // The copy of an earlier photo goes before this one's is made.
  reduced_.reset();
  reduced_ = FilterSettings::withinBound(photo);
  photo_ = photo;
  bound_ = bound;
  ++reductions_;
  return reduced_;
}

int BoundedPhoto::reductions() const {
  std::lock_guard lock(mutex_);
  return reductions_;
}

}  // namespace photos

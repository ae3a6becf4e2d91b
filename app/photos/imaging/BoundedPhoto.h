#pragma once
// The photo a screen filters again and again, within the filters' bound: a photo over the bound
// is reduced (FilterSettings::withinBound) once, at the first rendering that asks for it, and every
// later rendering of the same photo under the same bound takes that copy instead of reducing the
// whole photo again. Any thread.

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {
class Image;
}

namespace photos {

class BoundedPhoto {
 public:
  // `photo` within the filters' bound now: the photo itself when within it, else its reduced copy,
  // made now or kept from an earlier call for this photo and bound. Null for null.
  std::shared_ptr<platform::Image> within(const std::shared_ptr<platform::Image>& photo);
  // The reductions made so far.
  int reductions() const;

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<platform::Image> photo_;
  int64_t bound_ = 0;
  std::shared_ptr<platform::Image> reduced_;
  int reductions_ = 0;
};

}  // namespace photos

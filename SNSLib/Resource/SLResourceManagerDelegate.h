#pragma once
// SLResourceManagerDelegate: what a caller of the resource cache hears. Every call is optional:
// the defaults answer "not implemented" (false, no tag, no image) and the cache skips them.
// tagFromView and managerImageFromResource are asked on a global queue by the asynchronous image
// path, so a delegate that uses that path answers them without touching main-thread state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class SLResource;
class SLResourceManager;

namespace platform {
class Image;
}

class SLResourceManagerDelegate {
 public:
  virtual ~SLResourceManagerDelegate() = default;
  virtual bool managerDidResourceLoaded(SLResourceManager& /*manager*/, const std::shared_ptr<SLResource>& /*res*/) {
    return false;
  }
  virtual bool managerResourceIOErrorWithUrl(SLResourceManager& /*manager*/, const std::string& /*url*/) {
    return false;
  }
  // The reply was refused for its size (more than a download takes): fetching it again would bring
  // the same. Heard as an I/O error unless the delegate takes it.
  virtual bool managerResourceRefusedWithUrl(SLResourceManager& manager, const std::string& url) {
    return managerResourceIOErrorWithUrl(manager, url);
  }
  virtual bool managerUrlBytesloaded(SLResourceManager& /*manager*/, const std::string& /*url*/, int64_t /*loaded*/,
                                     int64_t /*total*/) {
    return false;
  }
  // The tag of the view the request was made for; none when the delegate does not keep one.
  virtual std::optional<int32_t> tagFromView() { return std::nullopt; }
  // The picture made from the cached resource (none when it is not cached or does not decode).
  virtual std::shared_ptr<platform::Image> managerImageFromResource(SLResourceManager& /*manager*/,
                                                                    const std::shared_ptr<SLResource>& /*res*/) {
    return nullptr;
  }
  virtual void managerSetImage(SLResourceManager& /*manager*/, const std::shared_ptr<platform::Image>& /*image*/) {}
};

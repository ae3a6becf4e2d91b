/*
 * Tracks every live loader in a process-wide set so that a listener that is going away can be
 * unhooked from all of them. load makes one proxy whose user data is the loader itself. Each of
 * the three static callbacks casts that back, drops the proxy and tells the listener if one is
 * still set; the cancel callback never tells it. Each callback then deletes the loader.
 */
#include "Game/moatkeep/Classes/kyn/PhotoLoader.h"

#include <set>

namespace {
std::set<PhotoLoader*>& photoLoaderLive() {
  static auto* live = new std::set<PhotoLoader*>();
  return *live;
}
}  // namespace

int PhotoLoader::liveCount() {
  return static_cast<int>(photoLoaderLive().size());
}

void PhotoLoader::detachListener(PhotoLoadListener* listener) {
  if (!listener) return;
  for (PhotoLoader* loader : photoLoaderLive()) {
    if (loader->listener_ == listener) loader->listener_ = nullptr;
  }
}

PhotoLoader::PhotoLoader(PhotoLoadListener* listener) : listener_(listener) {
  photoLoaderLive().insert(this);
}

PhotoLoader::~PhotoLoader() {
  photoLoaderLive().erase(this);
}

void PhotoLoader::load(const std::string& url) {
  // A second load while a download is running is ignored.
  if (proxy_) return;
  url_ = url;
  proxy_ = std::make_unique<ImageDownloadNativeProxy>(url);
  proxy_->setCallbacks(&PhotoLoader::onDataLoadFinishedCallback, &PhotoLoader::onDataLoadFailedCallback,
                       &PhotoLoader::onCancelledCallback);
  proxy_->setUserData(this);
  proxy_->execute();
}

void PhotoLoader::onDataLoadFinishedCallback(const std::string& path, void* userData) {
  auto* self = static_cast<PhotoLoader*>(userData);
  // The proxy goes first, so its destructor runs while the loader is still whole. The loader is
  // deleted last, after the listener has used url_.
  self->proxy_.reset();
  if (self->listener_) self->listener_->onPhotoLoaded(self->url_, path);
  delete self;
}

void PhotoLoader::onDataLoadFailedCallback(int code, const std::string&, void* userData) {
  auto* self = static_cast<PhotoLoader*>(userData);
  self->proxy_.reset();
  if (self->listener_) self->listener_->onPhotoFailed(self->url_, code);
  delete self;
}

// Cancellation does not call the listener; it only cleans up.
void PhotoLoader::onCancelledCallback(void* userData) {
  auto* self = static_cast<PhotoLoader*>(userData);
  self->proxy_.reset();
  delete self;
}

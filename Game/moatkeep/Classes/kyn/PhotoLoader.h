#pragma once
// Fetches one avatar, tells its listener, then deletes itself (also when its download is
// cancelled, without telling the listener). Made with new.

#include <memory>
#include <string>

#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"

class PhotoLoadListener {
 public:
  virtual ~PhotoLoadListener() = default;
  virtual void onPhotoLoaded(const std::string& url, const std::string& path) = 0;
  virtual void onPhotoFailed(const std::string& url, int code) = 0;
};

class PhotoLoader {
 public:
  explicit PhotoLoader(PhotoLoadListener* listener);
  PhotoLoader(const PhotoLoader&) = delete;
  PhotoLoader& operator=(const PhotoLoader&) = delete;

  void load(const std::string& url);
  // The owner is going away: the loader answers nobody and deletes itself when its download ends.
  void detachListener() { listener_ = nullptr; }
  // Every live loader answering `listener` answers nobody from now on (its owner is going away).
  static void detachListener(PhotoLoadListener* listener);

  static void onDataLoadFinishedCallback(const std::string& path, void* userData);
  static void onDataLoadFailedCallback(int code, const std::string& message, void* userData);
  static void onCancelledCallback(void* userData);
  // Loaders alive (for leak checks).
  static int liveCount();

 private:
  ~PhotoLoader();

  std::unique_ptr<ImageDownloadNativeProxy> proxy_;
  PhotoLoadListener* listener_ = nullptr;
  std::string url_;
};

#pragma once
// One avatar download: the URL and two plain callbacks, sent through an adapter that the app
// installs (its resource manager). Every proxy between execute and its answer is pending;
// cancelAll cancels them all and tells each owner through its cancel callback (so the owner can
// release itself) instead of answering.

#include <functional>
#include <memory>
#include <string>

class ImageDownloadNativeProxy;

class ImageDownloadAdapter {
 public:
  virtual ~ImageDownloadAdapter() = default;
  // Starts the download; may answer inside the call when the picture is cached.
  virtual void downloadImage(const std::string& url, ImageDownloadNativeProxy* proxy) = 0;
  // Stops the download of the URL (nobody is answered).
  virtual void cancel(const std::string& url) = 0;
  virtual void detach() = 0;
};

class ImageDownloadNativeProxy {
 public:
  using SuccessCallback = void (*)(const std::string& path, void* userData);
  using FailureCallback = void (*)(int code, const std::string& message, void* userData);
  using CancelCallback = void (*)(void* userData);
  using AdapterFactory = std::function<std::shared_ptr<ImageDownloadAdapter>()>;
  static constexpr const char* kFailureMessage = "下载失败";

  static void setAdapterFactory(AdapterFactory factory);
  // Cancels every pending download; their owners hear the cancel callback.
  static void cancelAll();
  static size_t pendingCount();

  explicit ImageDownloadNativeProxy(std::string url);
  virtual ~ImageDownloadNativeProxy();
  ImageDownloadNativeProxy(const ImageDownloadNativeProxy&) = delete;
  ImageDownloadNativeProxy& operator=(const ImageDownloadNativeProxy&) = delete;

  const std::string& url() const { return url_; }
  void setCallbacks(SuccessCallback success, FailureCallback failure, CancelCallback cancelled = nullptr) {
    success_ = success;
    failure_ = failure;
    cancelled_ = cancelled;
  }
  void setUserData(void* userData) { userData_ = userData; }
  void execute();
  void notifySuccess(const std::string& path);
  void notifyFailure(int code, const std::string& message);

 private:
  void cancel();

  std::shared_ptr<ImageDownloadAdapter> adapter_;
  std::string url_;
  SuccessCallback success_ = nullptr;
  FailureCallback failure_ = nullptr;
  CancelCallback cancelled_ = nullptr;
  void* userData_ = nullptr;
};

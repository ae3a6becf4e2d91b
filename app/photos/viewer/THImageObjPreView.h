#pragma once
// THImageObjPreView: one page of the image previewer. A page is a view from the start, but only
// a built page (initialUI) holds an image view and so a picture: the previewer builds the current
// page and its neighbours and drops the others (unloadPhotos). A built page zooms its picture from
// 1 to 3 and sizes the image view once, to the first picture that arrives (the thumbnail), fitted
// to the screen and centred. Main thread only.

#include <memory>

#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/previewer/THPreViewInfoObj.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ScrollView.h"

class THImageObjPreView : public platform::View, public platform::ScrollViewDelegate, public THGetTouchImageDelegate {
 public:
  static constexpr double kMinimumZoom = 1.0;
  static constexpr double kMaximumZoom = 3.0;
  static constexpr const char* kLoadFailImage = "load_fail.jpg";

  explicit THImageObjPreView(const platform::Rect& frame);

  const std::shared_ptr<THPreViewInfoObj>& imgInfo() const { return imgInfo_; }
  void setImgInfo(std::shared_ptr<THPreViewInfoObj> info) { imgInfo_ = std::move(info); }
  bool isinitialized() const { return initialized_; }
  void setInitialized(bool v) { initialized_ = v; }

  // Builds the page's views and starts loading its picture.
  void initialUI();
  // Drops the picture (the image view); the page stays.
  void unloadPhotos();
  // A picture of `size` fitted into the screen less the status bar: full height when the screen
  // is relatively wider than the picture, else full width.
  static platform::Size getImageViewSizeBaseImageSize(platform::Size size);

  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::View>& baseView() const { return baseView_; }
  const std::shared_ptr<THGetTouchImageView>& imgView() const { return imgView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadItor() const { return loadItor_; }

  // ScrollViewDelegate
  std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView& scrollView) override;
  // THGetTouchImageDelegate
  void imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size size) override;

  void removeFromSuperview() override;

 private:
  std::shared_ptr<THImageObjPreView> self();

  std::shared_ptr<THPreViewInfoObj> imgInfo_;
  bool initialized_ = false;
  bool isAlreadySetFrameBaseImage_ = false;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::View> baseView_;
  std::shared_ptr<THGetTouchImageView> imgView_;
  std::shared_ptr<platform::ActivityIndicatorView> loadItor_;
};

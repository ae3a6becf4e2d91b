#pragma once
// THRecordImageObjView: one photo of the compose screen's photo strip: the picture and a button
// over it that reports a tap to the strip.

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class THRecordImageObjView;

// Answered by the strip.
class THRecordImageObjViewDelegate {
 public:
  virtual ~THRecordImageObjViewDelegate() = default;
  virtual void clickRecordImageObjView(THRecordImageObjView& view, const std::shared_ptr<platform::Image>& image) {
    (void)view, (void)image;
  }
  // Makes the view the strip's current photo.
  virtual void getSelectView(THRecordImageObjView& view) { (void)view; }
  virtual void setEditState(bool editing) { (void)editing; }
};

class THRecordImageObjView : public platform::View {
 public:
  static constexpr double kSide = 69;

  explicit THRecordImageObjView(const platform::Rect& frame = platform::Rect(10, 10, kSide, kSide));

  std::shared_ptr<THRecordImageObjViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<THRecordImageObjViewDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<platform::Button>& imageObjBtn() const { return imageObjBtn_; }
  const std::shared_ptr<platform::ImageView>& thumbImgView() const { return thumbImgView_; }

  // The button's action: a view that shows a picture tells the strip and becomes its current
  // photo in edit mode.
  void clickImageObjView();
  // Lays the picture and the button over the whole view.
  void setFrame(const platform::Rect& frame) override;

 private:
  std::weak_ptr<THRecordImageObjViewDelegate> delegate_;
  std::shared_ptr<platform::Button> imageObjBtn_;
  std::shared_ptr<platform::ImageView> thumbImgView_;
};

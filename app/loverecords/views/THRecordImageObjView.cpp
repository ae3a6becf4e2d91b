/*
 * A square photo cell: an aspect-filled image view and a button both fill the bounds, and the
 * button's tap goes through clickImageObjView to the weakly held delegate.
 */
#include "app/loverecords/views/THRecordImageObjView.h"

THRecordImageObjView::THRecordImageObjView(const platform::Rect& frame) : platform::View(frame) {
  setClipsToBounds(true);
  thumbImgView_ = std::make_shared<platform::ImageView>(bounds());
  thumbImgView_->setContentMode(platform::ViewContentMode::ScaleAspectFill);
  thumbImgView_->setClipsToBounds(true);
  addSubview(thumbImgView_);
  imageObjBtn_ = std::make_shared<platform::Button>(bounds());
  imageObjBtn_->addTarget(
      this, [this](const auto&) { clickImageObjView(); }, platform::ControlEvents::TouchUpInside);
  addSubview(imageObjBtn_);
}

void THRecordImageObjView::setFrame(const platform::Rect& frame) {
  platform::View::setFrame(frame);
  if (thumbImgView_) thumbImgView_->setFrame(bounds());
  if (imageObjBtn_) imageObjBtn_->setFrame(bounds());
}

void THRecordImageObjView::clickImageObjView() {
  // A tap on a cell without a picture, or whose delegate is gone, is ignored; otherwise the
  // delegate is told, then selects this cell, then enters edit state, in that order.
  auto image = thumbImgView_->image();
  if (!image) return;
  auto d = delegate();
  if (!d) return;
  d->clickRecordImageObjView(*this, image);
  d->getSelectView(*this);
  d->setEditState(true);
}

#pragma once
// The horizontal strip of filter or DIY-frame thumbnails with a name under each, one item
// highlighted (THResourceSelectView), and its item view (THResourceSelectObjView). Items are 58
// points wide; a tap highlights the item, scrolls it into view and tells the strip's delegate.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/photos/strip/THSelectObj.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class THResourceSelectView;
class THResourceSelectObjView;

class THSlectViewDelegate {
 public:
  virtual ~THSlectViewDelegate() = default;
  virtual void selectViewDidSelectIndex(THResourceSelectView& view, int32_t index) { (void)view, (void)index; }
};

class THSlectObjViewDelegate {
 public:
  virtual ~THSlectObjViewDelegate() = default;
  virtual void selectObjViewDidSelectIndex(THResourceSelectObjView& view, int32_t index) { (void)view, (void)index; }
};

class THResourceSelectObjView : public platform::View {
 public:
  static constexpr double kWidth = 58;
  static constexpr double kHeight = 75;

  THResourceSelectObjView();

  const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<platform::Button>& imageBtn() const { return imageBtn_; }
  const std::shared_ptr<platform::ImageView>& backImgView() const { return backImgView_; }
  int32_t btnIndex() const { return btnIndex_; }
  void setBtnIndex(int32_t v) { btnIndex_ = v; }
  void setDelegate(std::weak_ptr<THSlectObjViewDelegate> d) { delegate_ = std::move(d); }

  void setObjViewInfoWithObj(const THSelectObj& obj, bool select);
  void selectThumbView(bool select);
  void cilickSelectBtn();
  void removeFromSuperview() override;

 private:
  std::shared_ptr<platform::Label> nameLabel_;
  std::shared_ptr<platform::Button> imageBtn_;
  std::shared_ptr<platform::ImageView> backImgView_;
  int32_t btnIndex_ = 0;
  std::weak_ptr<THSlectObjViewDelegate> delegate_;
};

class THResourceSelectView : public platform::View, public THSlectObjViewDelegate {
 public:
  static constexpr double kItemWidth = 58;
  static constexpr double kHeight = 75;

  // The strip as the screens take it: screen-wide, kHeight high.
  static std::shared_ptr<THResourceSelectView> loadStrip(double width);

  explicit THResourceSelectView(const platform::Rect& frame);

  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::vector<std::shared_ptr<THSelectObj>>& objsArray() const { return objsArray_; }
  void setObjsArray(std::vector<std::shared_ptr<THSelectObj>> items) { objsArray_ = std::move(items); }
  void setDelegate(std::weak_ptr<THSlectViewDelegate> d) { delegate_ = std::move(d); }

  // Builds one item view per item, item 0 highlighted.
  void createViews();
  // Highlights that item and scrolls it into view; the delegate is not told. An index of no item
  // clears every highlight.
  void selectItemWithIndex(int32_t index);
  // The highlighted item's index, or -1.
  int32_t selectedIndex() const;
  std::vector<std::shared_ptr<THResourceSelectObjView>> itemViews() const;
  static std::shared_ptr<THResourceSelectObjView> loadSelectObjView();

  void selectObjViewDidSelectIndex(THResourceSelectObjView& view, int32_t index) override;
  void removeFromSuperview() override;

 private:
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::vector<std::shared_ptr<THSelectObj>> objsArray_;
  std::weak_ptr<THSlectViewDelegate> delegate_;
};

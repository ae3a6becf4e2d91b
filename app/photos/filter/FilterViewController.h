#pragma once
// FilterViewController: the last screen of every one-photo road. It shows the picture full screen
// and lets the user try the filters of the filter group and, in DIY mode, a DIY frame (coloured
// bands with a top and a bottom decoration), turn the picture in quarter turns, and hand the
// finished picture to its delegate. Filters and frames are chosen from two thumbnail strips (the
// tabs of DIY mode) or by swiping over the picture, wrapping at both ends.
//
// Every rendering works on a copy of the selection and the picture taken on the main thread and
// composes on a background queue; the busy indicator stays up at least half a second. A choice
// made while a rendering runs is rendered when it ends (the latest choice only), so the strip's
// highlight and the picture always end up agreeing. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/photos/filter/THDiyEditState.h"
#include "app/photos/imaging/BoundedPhoto.h"
#include "app/photos/strip/THResourceSelectView.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class GestureRecognizer;
class Image;
}  // namespace platform

class FilterViewController;

// Every call is optional; respondsTo...() says whether the delegate takes it.
class THFilterCtrlDelegate {
 public:
  virtual ~THFilterCtrlDelegate() = default;
  virtual bool respondsToSaveEditFilter() const { return true; }
  virtual bool respondsToDeleteImageEditFilter() const { return true; }
  virtual bool respondsToCancelEditFilter() const { return true; }
  // The finished picture (null when it could not be made).
  virtual void saveEditFilter(FilterViewController& filter, const std::shared_ptr<platform::Image>& image) {
    (void)filter, (void)image;
  }
  // The user asked to remove the picture.
  virtual void deleteImageEditFilter(FilterViewController& filter) { (void)filter; }
  // Declared for cancellation; the screen itself never sends it (its cancel pops).
  virtual void cancelEditFilter(FilterViewController& filter) { (void)filter; }
};

// What one rendering composes: a copy of the selection and the picture, taken on the main thread.
struct THFilterComposition {
  std::shared_ptr<platform::Image> image;
  int32_t filterIndex = 0;
  int32_t diyIndex = 0;
  bool ifHaveDiy = false;
  // Plain mode: the canvas is the size of the picture now shown.
  platform::Size shownSize;
  double screenScale = 2;
  std::optional<std::vector<std::shared_ptr<THSelectObj>>> diyItems;
  // The screen's photo within the filters' bound, reduced once for all the renderings of filters
  // other than the original (which draws the photo itself); without it such a rendering reduces
  // the photo itself.
  std::shared_ptr<photos::BoundedPhoto> bounded;
};

class FilterViewController : public platform::ViewController, public THSlectViewDelegate {
 public:
  static constexpr const char* kNibName = "FilterViewController";
  static constexpr const char* kAlbumName = "Twynhome";
  static constexpr double kToolbarHeight = 53;
  static constexpr double kMinRenderSeconds = 0.5;
  static constexpr double kStripSeconds = 0.3;
  static constexpr double kFilterBtnMove = 86;
  static constexpr double kTurnSeconds = 0.2;
  // Screens taller than this hide the filter button; taps on the picture act only below it.
  static constexpr double kSmallScreenLimit = 481;
  // The DIY canvas in points (times the screen's scale in pixels) and its bands.
  static constexpr double kDiyWidth = 320;
  static constexpr double kDiyHeight = 427;
  static constexpr double kSideBand = 10;
  static constexpr double kBottomBand = 31;
  static constexpr int32_t kTabFilters = 0;
  static constexpr int32_t kTabDiy = 1;
  static constexpr int32_t kDirectionForward = 1;
  static constexpr int32_t kDirectionBack = 2;

  FilterViewController();

  // --- Set by the caller before the screen shows.
  const std::shared_ptr<platform::Image>& image() const { return image_; }
  void set_image(std::shared_ptr<platform::Image> v) { image_ = std::move(v); }
  void setMFilterDelegate(std::weak_ptr<THFilterCtrlDelegate> d) { mFilterDelegate_ = std::move(d); }
  bool ifHaveDiy() const { return ifHaveDiy_; }
  void setIfHaveDiy(bool v) { ifHaveDiy_ = v; }
  bool fromCamera() const { return fromCamera_; }
  void setFromCamera(bool v) { fromCamera_ = v; }
  bool isInCreateMode() const { return isInCreateMode_; }
  void setIsInCreateMode(bool v) { isInCreateMode_ = v; }
  bool ifShowDeleteBtn() const { return ifShowDeleteBtn_; }
  void setIfShowDeleteBtn(bool v) { ifShowDeleteBtn_ = v; }
  int32_t filterSelectIndex() const { return filterSelectIndex_; }
  void setFilterSelectIndex(int32_t v) { filterSelectIndex_ = v; }
  int32_t diySelectIndex() const { return diySelectIndex_; }
  void setDiySelectIndex(int32_t v) { diySelectIndex_ = v; }
  const std::optional<std::string>& imgLocalUrl() const { return imgLocalUrl_; }
  void setImgLocalUrl(std::optional<std::string> v) { imgLocalUrl_ = std::move(v); }

  // --- State.
  int32_t selectType() const { return selectType_; }
  const std::optional<std::vector<std::shared_ptr<THSelectObj>>>& filterResArray() const { return filterResArray_; }
  const std::optional<std::vector<std::shared_ptr<THSelectObj>>>& diyResArray() const { return diyResArray_; }
  const std::vector<std::shared_ptr<THDiyEditState>>& editStatesArray() const { return editStatesArray_; }
  bool inIntialState() const { return inIntialState_; }
  bool applyingFilter() const { return applyingFilter_; }
  // Renderings started since the screen was made (tests and the host).
  int32_t renderCount() const { return renderCount_; }
  // The photo within the filters' bound that every filter but the original works on.
  const std::shared_ptr<photos::BoundedPhoto>& boundedPhoto() const { return boundedPhoto_; }
  // A composed picture is back and waits for the indicator's half second.
  bool resultWaiting() const { return resultWaiting_; }

  // --- Outlets.
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& indicator() const { return indicator_; }
  const std::shared_ptr<platform::View>& toolbar() const { return toolbar_; }
  const std::shared_ptr<platform::View>& gestureView() const { return gestureView_; }
  const std::shared_ptr<platform::Button>& cancelBtn() const { return cancelBtn_; }
  const std::shared_ptr<platform::Button>& okBtn() const { return okBtn_; }
  const std::shared_ptr<platform::Button>& filterCancelBtn() const { return filterCancelBtn_; }
  const std::shared_ptr<platform::Button>& filterOkBtn() const { return filterOkBtn_; }
  const std::shared_ptr<platform::Button>& filterBtn() const { return filterBtn_; }
  const std::shared_ptr<platform::Button>& showFilterBtn() const { return showFilterBtn_; }
  const std::shared_ptr<platform::Button>& showDiyBtn() const { return showDiyBtn_; }
  const std::shared_ptr<platform::Button>& deleteBtn() const { return deleteBtn_; }
  const std::shared_ptr<platform::Button>& undoBtn() const { return undoBtn_; }
  const std::shared_ptr<platform::Button>& rotateBtn() const { return rotateBtn_; }
  const std::shared_ptr<platform::ImageView>& toolbarBG() const { return toolbarBG_; }
  const std::shared_ptr<THResourceSelectView>& filterSelectView() const { return filterSelectView_; }
  const std::shared_ptr<THResourceSelectView>& diySelectView() const { return diySelectView_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // --- Actions.
  void cancelButtonPressed();
  void confirmButtonPressed();
  void deleteImage();
  void unDoEidt();
  void rotateImageView();
  void showOrHideFilter(const std::shared_ptr<platform::Button>& sender);
  void swipeGesture(uint32_t direction);
  void tapGesture();

  // THSlectViewDelegate
  void selectViewDidSelectIndex(THResourceSelectView& view, int32_t index) override;

  void selectItemWithIndex(int32_t index);
  int32_t getItemIndex() const;
  void setItemIndex(int32_t index);
  void loadFilterAtIndexWithAnimation(int32_t direction);
  std::shared_ptr<THResourceSelectView> loadSelectViewWithSelectType(int32_t type);
  bool isSelectViewShow(const std::shared_ptr<THResourceSelectView>& strip) const;
  void showOrHideUI(bool showDiySelectView, bool showFilterSelectView, bool showFilterBtn);
  // The picture shown, turned as the screen shows it.
  std::shared_ptr<platform::Image> getRetImage() const;
  // The factor that fits the picture into the picture area after one more quarter turn.
  double getToScaleValue() const;
  void initailEditState();
  void addNewEditStateWithImage(const std::shared_ptr<platform::Image>& image);

  // The selection and picture as a rendering takes them now.
  THFilterComposition currentComposition() const;
  // The composed picture: the filtered picture stretched over the canvas and, in DIY mode, the
  // chosen frame; the original is drawn from the photo itself, whatever its size. Null when DIY
  // mode names no frame of the list. Safe from any thread.
  static std::shared_ptr<platform::Image> addDiyAndFilterResourceToOriginImage(const THFilterComposition& c);
  // The picture turned as a view with this transform shows it: unchanged upright, a half turn,
  // or a quarter turn clockwise (b > 0) or anticlockwise. Null when the bitmap cannot be made.
  static std::shared_ptr<platform::Image> getRotateImage(const std::shared_ptr<platform::Image>& image,
                                                         const platform::AffineTransform& transform);
  // Fitting: divides by the larger of the two ratios in / out, keeping the aspect.
  static platform::Size putRectoAnother(platform::Size in, platform::Size out);

  // Where the screen's analytics events go besides the analytics SDK (tests and the host).
  using EventObserver = std::function<void(const std::string& event, const platform::Value& props)>;
  static void setEventObserver(EventObserver observer);

 private:
  std::shared_ptr<FilterViewController> self();
  void report(const std::string& event, const platform::Value& props = platform::Value());
  std::shared_ptr<THResourceSelectView> activeStrip() const;
  const std::optional<std::vector<std::shared_ptr<THSelectObj>>>& activeList() const;
  void finishRendering(const std::shared_ptr<platform::Image>& result);
  std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, const std::string& title,
                                               std::function<void(FilterViewController&)> action);

  std::shared_ptr<platform::Image> image_;
  std::weak_ptr<THFilterCtrlDelegate> mFilterDelegate_;
  bool ifHaveDiy_ = false;
  bool fromCamera_ = false;
  bool isInCreateMode_ = true;
  bool ifShowDeleteBtn_ = false;
  int32_t filterSelectIndex_ = 0;
  int32_t diySelectIndex_ = 0;
  std::optional<std::string> imgLocalUrl_;
  int32_t selectType_ = kTabFilters;
  std::optional<std::vector<std::shared_ptr<THSelectObj>>> filterResArray_;
  std::optional<std::vector<std::shared_ptr<THSelectObj>>> diyResArray_;
  std::vector<std::shared_ptr<THDiyEditState>> editStatesArray_;
  bool inIntialState_ = true;
  bool applyingFilter_ = false;
  // A choice came while a rendering ran: render again when it ends.
  bool renderPending_ = false;
  bool resultWaiting_ = false;
  bool firstIn_ = true;
  int32_t renderCount_ = 0;
  std::shared_ptr<photos::BoundedPhoto> boundedPhoto_ = std::make_shared<photos::BoundedPhoto>();

  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
  std::shared_ptr<platform::View> toolbar_;
  std::shared_ptr<platform::View> gestureView_;
  std::shared_ptr<platform::Button> cancelBtn_, okBtn_, filterCancelBtn_, filterOkBtn_, filterBtn_, showFilterBtn_,
      showDiyBtn_, deleteBtn_, undoBtn_, rotateBtn_;
  std::shared_ptr<platform::ImageView> toolbarBG_;
  std::shared_ptr<THResourceSelectView> filterSelectView_;
  std::shared_ptr<THResourceSelectView> diySelectView_;
};

#pragma once
// THIntroduceViewController ("introduce"): a paged series of intro pictures, shown modally. The
// navigator's object gives "images" (picture names) and "fromStarting" (shown at start-up). The
// enter button sits on the last page; dragging more than a fifth of a page past the last page also
// closes the series. Closing a series of at most four pictures with the enter button at start-up
// leads into the mini game: at once when signed in, else when the home screen next appears. As it
// leaves the screen both intro flags become true. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class PageControl;
}  // namespace platform

class THIntroduceViewController : public platform::ViewController, public platform::ScrollViewDelegate {
 public:
  static constexpr const char* kClassName = "THIntroduceViewController";
  static constexpr double kContentHeight = 548;
  // A series longer than this never leads into the game.
  static constexpr size_t kGameSeriesMaxImages = 4;

  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewWillDisappear(bool animated) override;
  void launchWithObject(const platform::Value& object) override;

  void refreshViews();
  void enterApp();

  // ScrollViewDelegate
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;

  // The page shown at a content offset x for a page width w.
  static int64_t pageForOffset(double x, double w);

  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::PageControl>& pageCtrl() const { return pageCtrl_; }
  const std::shared_ptr<platform::Button>& enterAppBtn() const { return enterAppBtn_; }
  const std::vector<std::string>& guideImages() const { return guideImages_; }
  bool fromStarting() const { return fromStarting_; }

 private:
  void leave();

  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::PageControl> pageCtrl_;
  std::shared_ptr<platform::Button> enterAppBtn_;
  std::vector<std::shared_ptr<platform::View>> pageViews_;
  std::vector<std::string> guideImages_;
  bool fromStarting_ = false;
  bool leaving_ = false;
};

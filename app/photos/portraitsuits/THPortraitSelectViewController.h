#pragma once
// THPortraitSelectViewController: the portrait-suit screen (navigator identifier
// "portraitSettring", shown modally): the suits two to a row, each marked where the user and the
// partner wear one of its portraits. Tapping a portrait marks it at once and asks the server to
// wear it; only an accepted choice becomes the user's portrait address in the home info (and drops
// the portrait cache), a refused one puts the mark back where it was. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/photos/portrait/THPortraitService.h"
#include "app/photos/portraitsuits/THPortraitItemSuitViewer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class SLTipView;

class THPortraitSelectViewController : public platform::ViewController, public THPortraitViewerDelegate {
 public:
  static constexpr const char* kClassName = "THPortraitSelectViewController";
  static constexpr const char* kChangingTip = "正在修改头像...";
  static constexpr double kColumnWidth = 160;
  static constexpr double kContentWidth = 320;
  // Tags for the tester.
  static constexpr int64_t kTagScroll = 1100;
  static constexpr int64_t kTagClose = 1101;

  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;

  void loadPortraitData();
  void showPortraitData();
  void handleClose();

  // THPortraitViewerDelegate
  void portraitViewerTappedWithPortraitSuit(THPortraitItemSuitViewer& viewer,
                                            const std::shared_ptr<THUserPortraitSuit>& suit,
                                            bool isBoyPortrait) override;

  // State, for the tests.
  const std::vector<std::shared_ptr<THUserPortraitSuit>>& suits() const { return suits_; }
  const std::optional<std::string>& currentOwnerUrl() const { return currentOwnerUrl_; }
  const std::optional<std::string>& currentLoverUrl() const { return currentLoverUrl_; }
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
  const std::shared_ptr<SLTipView>& tipView() const { return tipView_; }
  std::vector<std::shared_ptr<THPortraitItemSuitViewer>> viewers() const;

 private:
  std::shared_ptr<THPortraitSelectViewController> self();
  void markOwner(const std::optional<std::string>& address);

  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::vector<std::shared_ptr<THUserPortraitSuit>> suits_;
  std::optional<std::string> currentOwnerUrl_;
  std::optional<std::string> currentLoverUrl_;
  std::shared_ptr<THPortraitService> portraitService_;
  std::shared_ptr<SLTipView> tipView_;
};

#pragma once
// THPortraitItemSuitViewer: one portrait suit on the suit screen: his portrait on the left, hers
// on the right, each a button with a spinner until its picture arrives, a mark on the portrait the
// user wears and another on the one the partner wears (one suit may carry both). Pictures are
// asked of the resource manager only for http and https addresses, and shown only while the
// account, couple and store that asked for the suit are current (a picture that lands after they
// changed only stops its spinner). A tap on a portrait tells the delegate. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/photos/portrait/THPortraitService.h"
#include "app/shell/THRequestOwner.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

class THPortraitItemSuitViewer;

class THPortraitViewerDelegate {
 public:
  virtual ~THPortraitViewerDelegate() = default;
  virtual void portraitViewerTappedWithPortraitSuit(THPortraitItemSuitViewer& viewer,
                                                    const std::shared_ptr<THUserPortraitSuit>& suit,
                                                    bool isBoyPortrait) = 0;
};

class THPortraitItemSuitViewer : public platform::View, public SLResourceManagerDelegate {
 public:
  static constexpr double kWidth = 160;
  static constexpr double kHeight = 90;
  static constexpr double kPortraitSide = 70;
  static constexpr const char* kSelectedImage = "portrait_selected.png";
  static constexpr const char* kLoverSelectedImage = "portrait_lover_selected.png";
  // The largest portrait file decoded.
  static constexpr size_t kMaxPortraitBytes = 4 * 1024 * 1024;
  // Tags of the two portraits (the same in every suit's viewer).
  static constexpr int64_t kTagBoyPortrait = 1201;
  static constexpr int64_t kTagGirlPortrait = 1202;

  THPortraitItemSuitViewer();

  void setPortraitSuit(const std::shared_ptr<THUserPortraitSuit>& suit, const std::optional<std::string>& ownerUrl,
                       const std::optional<std::string>& loverUrl);
  void handleBoyPortraitTapped();
  void handleGirlPortraitTapped();

  const std::shared_ptr<THUserPortraitSuit>& suit() const { return suit_; }
  std::shared_ptr<THPortraitViewerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<THPortraitViewerDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<platform::Button>& leftPortraitButton() const { return leftPortraitButton_; }
  const std::shared_ptr<platform::Button>& rightPortraitButton() const { return rightPortraitButton_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& leftIndicator() const { return leftIndicator_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& rightIndicator() const { return rightIndicator_; }
  const std::shared_ptr<platform::ImageView>& selectedIcon() const { return selectedIcon_; }
  const std::shared_ptr<platform::ImageView>& loverSelectedIcon() const { return loverSelectedIcon_; }

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

 private:
  void request(const std::optional<std::string>& url);
  // The sides (true for his) still waiting for an address's picture: both when the two portraits
  // share it.
  std::vector<bool> waitingSidesOf(const std::string& url) const;
  // The side has its answer: its spinner stops.
  void stopWaiting(bool boy);

  std::shared_ptr<THUserPortraitSuit> suit_;
  bool boyWaiting_ = false;
  bool girlWaiting_ = false;
  // Whose the suit's pictures are asked for.
  THRequestOwner owner_;
  std::weak_ptr<THPortraitViewerDelegate> delegate_;
  std::shared_ptr<platform::Button> leftPortraitButton_;
  std::shared_ptr<platform::Button> rightPortraitButton_;
  std::shared_ptr<platform::ActivityIndicatorView> leftIndicator_;
  std::shared_ptr<platform::ActivityIndicatorView> rightIndicator_;
  std::shared_ptr<platform::ImageView> selectedIcon_;
  std::shared_ptr<platform::ImageView> loverSelectedIcon_;
};

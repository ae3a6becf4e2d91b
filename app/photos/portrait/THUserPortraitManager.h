#pragma once
// THUserPortraitManager: the couple's two small portraits (the logged-in owner's and the lover's)
// for the list cells that show them. Each portrait is downloaded once through the resource
// manager, redrawn as a square of 39 points at the screen's scale, clipped by "portrait_mask.png"
// and kept in memory; every cell that asked meanwhile gets it, in the order it asked. A cell that
// asks while the portrait is held gets it inside its own call.
//
// The addresses come from the current home info (THDataCenter's owner and lover). A loaded
// picture goes to the owner or the lover only when its address is that person's current address:
// an answer for an address that changed meanwhile, or for the previous couple, is dropped. Cells
// are held weakly. Logout forgets both portraits and the waiting cells. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Image;
}

class THUserPortraitManager;

class THUserPortraitManagerDelegate {
 public:
  virtual ~THUserPortraitManagerDelegate() = default;
  virtual void managerDidLoadedWithPortraitImage(THUserPortraitManager& manager,
                                                 const std::shared_ptr<platform::Image>& image) = 0;
};

class THUserPortraitManager : public SLResourceManagerDelegate,
                              public std::enable_shared_from_this<THUserPortraitManager> {
 public:
  using Delegate = std::shared_ptr<THUserPortraitManagerDelegate>;

  static constexpr double kPortraitSide = 39;
  static constexpr const char* kMaskImageName = "portrait_mask.png";
  // The largest portrait file decoded.
  static constexpr size_t kMaxPortraitBytes = 8 * 1024 * 1024;

  static std::shared_ptr<THUserPortraitManager> sharedManager();
  static void resetForTesting();

  void getPortraitOfOwnerWithDelegate(const Delegate& delegate);
  void getPortraitOfLoverWithDelegate(const Delegate& delegate);
  // Takes the cell off both waiting lists.
  void removeDelegate(const THUserPortraitManagerDelegate* delegate);
  // Asks the resource manager for the owner's (true) or the lover's portrait address; nothing
  // when that address is not known yet.
  void loadImageWithOwner(bool owner);
  // Forgets both portraits and deletes the cached files of both current addresses, so that the
  // next request downloads them again.
  void removePortraitCache();
  void handleLogout();
  void handleAppTerminate();

  const std::shared_ptr<platform::Image>& ownerPortraitImage() const { return ownerPortraitImage_; }
  const std::shared_ptr<platform::Image>& loverPortraitImage() const { return loverPortraitImage_; }
  size_t waitingCount(bool owner) const { return (owner ? ownerDelegates_ : loverDelegates_).size(); }

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;

  // The masked square of the downloaded picture; null when it does not decode.
  static std::shared_ptr<platform::Image> portraitWithData(const platform::Data& data);

 private:
  void start();
  void getPortrait(bool owner, const Delegate& delegate);
  static std::optional<std::string> currentAddress(bool owner);
  void serve(bool owner, const std::shared_ptr<platform::Image>& image);

  std::vector<std::weak_ptr<THUserPortraitManagerDelegate>> ownerDelegates_;
  std::vector<std::weak_ptr<THUserPortraitManagerDelegate>> loverDelegates_;
  std::shared_ptr<platform::Image> ownerPortraitImage_;
  std::shared_ptr<platform::Image> loverPortraitImage_;
  platform::NotificationCenter::ObserverToken logout_;
  platform::NotificationCenter::ObserverToken terminate_;
};

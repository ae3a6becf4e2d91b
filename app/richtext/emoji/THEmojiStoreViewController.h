#pragma once
// THEmojiStoreViewController: the emoji store's grid of packages (two columns of 115 × 115 cells,
// rows 125 high across 320 points): the list is asked for once when the view loads, every package
// is marked installed, on its way ("下载中...") or neither, a tap opens the package's detail
// screen, and a finished installation redraws the grid with a sound. The store's opening sound
// plays once per screen, on the ambient audio session.

#include <memory>
#include <optional>
#include <vector>

#include "app/richtext/emoji/SNSCollectionViewController.h"
#include "app/richtext/emoji/THEmojiPackage.h"
#include "app/richtext/emoji/THEmojiPackageCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/ActivityIndicatorView.h"

class THEmojiStoreViewController : public SNSCollectionViewController, public platform::AudioPlayerDelegate {
 public:
  static constexpr const char* kTitle = "表情商店";
  static constexpr const char* kDownloadingName = "下载中...";
  static constexpr const char* kPageName = "emojiStore";
  static constexpr const char* kOpenEvent = "twynwords.emotionshop";
  static constexpr double kHeaderHeight = 44;

  THEmojiStoreViewController();
  ~THEmojiStoreViewController() override;
  std::string className() const override { return "THEmojiStoreViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void refreshPackageStatus();
  int32_t numCells() override { return static_cast<int32_t>(packages ? packages->size() : 0); }
  std::shared_ptr<SNSCollectionViewCell> cellForIndex(int32_t index) override;
  void cellSelectedWithIndex(SNSCollectionViewCell& cell, int32_t index) override;
  void handleEmojiInstalled();
  void handleCloseBtnTapped();
  void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;

  std::shared_ptr<THEmojiPackageCell> tvStoreEmojiPackageCell;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;
  std::shared_ptr<platform::Button> closeButton;
  std::optional<std::vector<std::shared_ptr<THEmojiPackage>>> packages;
  std::shared_ptr<platform::AudioPlayer> emojiStoreOpenPlayer;
  std::shared_ptr<platform::AudioPlayer> emojiDownloadPlayer;

 protected:
  platform::Rect tableFrame(const platform::Rect& bounds) const override;

 private:
  std::shared_ptr<platform::AudioPlayer> makePlayer(const char* name, float volume);
  void playSound(const std::shared_ptr<platform::AudioPlayer>& player);

  bool appearedOnce_ = false;
  platform::NotificationCenter::ObserverToken installedObserver_;
};

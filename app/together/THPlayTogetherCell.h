#pragma once
// THPlayTogetherCell: one entry of the play-together list: icon, name, a news line (rich text, two
// lines at most) or the download progress, the new-message badge, and for an offline app the
// download button. It follows the offline download centre's notifications for its own app (the
// emoji store posts the same names with other objects, which it ignores) and starts a download,
// asking first when the phone is not on Wi-Fi. Pictures and notifications reach it through weak
// references: the cell is never kept alive by them. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/together/THPlayTogetherInfoData.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform
class SNSTextView;
class THProgressBar;
class SLResourceManagerDelegate;

class THPlayTogetherCell : public platform::TableViewCell, public platform::AlertViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "_PlayTogetherCell";
  static constexpr const char* kWifiWarning = "当前不是wifi环境，下载将消耗手机上网流量，是否继续？";
  static constexpr const char* kFailedTipFormat = "{}下载失败";
  static constexpr const char* kReachabilityHost = "www.apple.com";
  static constexpr double kHeight = 69;
  static constexpr int64_t kIconTag = 6601, kBadgeTag = 6602, kNameTag = 6603, kDownloadTag = 6604, kProgressTag = 6605,
                           kInfoTag = 6606;

  static std::shared_ptr<THPlayTogetherCell> create();
  THPlayTogetherCell();
  ~THPlayTogetherCell() override;

  const std::shared_ptr<THPlayTogetherInfoData>& playInfo() const { return playInfo_; }
  void setPlayInfo(std::shared_ptr<THPlayTogetherInfoData> info) { playInfo_ = std::move(info); }

  void flushUI();
  void setNewMegReaded();
  void clickDownloadOfflineAPPHandler();
  void downloadPorcessChangeHandler(const platform::Notification& notification);
  void downloadSuccessHandler(const platform::Notification& notification);
  void downloadFailHandler(const platform::Notification& notification);
  // The icon's bytes arrived (not a picture: nothing changes).
  void iconLoaded(const std::string& url, const platform::Data& data);

  // AlertViewDelegate
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;
  void removeFromSuperview() override;

  // Whether an offline entry needs its package (not installed, or not the listed version).
  static bool needsDownload(const THPlayTogetherInfoData& entry);

  const std::shared_ptr<platform::ImageView>& iconView() const { return icon_; }
  const std::shared_ptr<platform::ImageView>& badgeView() const { return badge_; }
  const std::shared_ptr<platform::Label>& nameLabel() const { return name_; }
  const std::shared_ptr<platform::Button>& downloadButton() const { return download_; }
  const std::shared_ptr<THProgressBar>& progressBar() const { return progress_; }
  const std::shared_ptr<SNSTextView>& infoView() const { return info_; }

 private:
  void build();
  void showProgressState();
  void startDownload();
  void stopObserving();

  std::shared_ptr<THPlayTogetherInfoData> playInfo_;
  std::shared_ptr<platform::ImageView> icon_, badge_;
  std::shared_ptr<platform::Label> name_;
  std::shared_ptr<platform::Button> download_;
  std::shared_ptr<THProgressBar> progress_;
  std::shared_ptr<SNSTextView> info_;
  std::shared_ptr<SLResourceManagerDelegate> iconRequest_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};

#pragma once
// THEmojiStoreDetailViewController: one package of the emoji store: name, kind, icon, description
// (with Lumo emoji) and large preview, and the download button. The button obtains the package
// from the server and hands it to the download manager; the screen then follows the download
// with a progress bar and status texts and goes back to the grid once the package is installed.
// It takes its THEmojiPackage through launchWithObject.

#include <memory>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "app/richtext/emoji/THEmojiDownloadItem.h"
#include "app/richtext/emoji/THEmojiPackage.h"
#include "app/richtext/emoji/THProgressBar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class THEmojiStoreDetailViewController : public platform::ViewController, public SLResourceManagerDelegate {
 public:
  static constexpr const char* kStaticKind = "静态表情";
  static constexpr const char* kAnimatedKind = "动态表情";
  static constexpr const char* kInstalledKind = "已下载";
  static constexpr const char* kWaitingText = "开始下载";
  static constexpr const char* kDownloadingText = "下载中...";
  static constexpr const char* kInstallingText = "安装中...";
  static constexpr const char* kInstalledText = "安装完毕";
  static constexpr const char* kDetailEvent = "twynwords.emotionshop.detial";
  static constexpr double kHeaderHeight = 44;
  static constexpr double kScrollTop = 150;
  static constexpr double kWidth = 320;
  static constexpr double kFadeDuration = 0.3;

  THEmojiStoreDetailViewController();
  ~THEmojiStoreDetailViewController() override;
  std::string className() const override { return "THEmojiStoreDetailViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void launchWithObject(const platform::Value& object) override;

  void refreshUI();
  void handleDownload();
  void handleItemStateChanged(const THEmojiDownloadItem& item);
  void handleItemProgressChanged(const THEmojiDownloadItem& item);
  void handleClose();

  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

  std::shared_ptr<platform::ImageView> previewImageView;
  std::shared_ptr<platform::Label> titleLabel, typeLabel, navTitleLabel;
  std::shared_ptr<platform::Button> downloadBtn, backBtn, closeBtn;
  std::shared_ptr<THProgressBar> progressBar;
  std::shared_ptr<platform::ScrollView> scrollView;
  std::shared_ptr<platform::ActivityIndicatorView> smallPreviewLoadingIndicator, bigPreviewLoadingIndicator;
  std::shared_ptr<THEmojiPackage> emojiPackage;
  std::shared_ptr<SNSTextView> descTextView;
  std::shared_ptr<SNSTextViewComponentsProvider> componentProvider;
  // The large preview once it has arrived.
  std::shared_ptr<platform::ImageView> bigPreviewImageView;

 private:
  bool isMine(const THEmojiDownloadItem& item) const;
  static void showProgress(THProgressBar& bar, const THEmojiDownloadItem& item);
  void stop(const std::shared_ptr<platform::ActivityIndicatorView>& spinner);

  double descriptionHeight_ = 0;
  platform::NotificationCenter::ObserverToken stateObserver_, progressObserver_;
};

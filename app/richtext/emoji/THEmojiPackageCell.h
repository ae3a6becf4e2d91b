#pragma once
// THEmojiPackageCell: one package of the emoji store grid (115 × 115): its icon from the resource
// cache with a spinner while it loads, its name, and the mark of an installed package.

#include <memory>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/richtext/emoji/SNSCollectionViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class THEmojiPackageCell : public SNSCollectionViewCell, public SLResourceManagerDelegate {
 public:
  static constexpr double kSide = 115;
  static constexpr double kLabelY = 92, kLabelHeight = 20;

  // The cell as its interface file lays it out: spinner stopped and hidden, empty label.
  static std::shared_ptr<THEmojiPackageCell> loadFromNib();
  THEmojiPackageCell();

  std::shared_ptr<platform::ImageView> haveIcon;
  std::shared_ptr<platform::ImageView> previewImageView;
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;

  void setIconUrl(const std::optional<std::string>& url, const std::string& name, bool purchased);

  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

 private:
  void stopSpinner();
};

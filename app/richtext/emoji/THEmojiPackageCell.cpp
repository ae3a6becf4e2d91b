/*
 * Lays out one store grid cell in code: a preview picture with a spinner centred on it, and below
 * it a green installed mark and a centred name. setIconUrl starts the spinner and asks the
 * resource cache for the icon. The cache's answer, picture or error, stops the spinner; a missing
 * or non-web URL stops it at once.
 */
#include "app/richtext/emoji/THEmojiPackageCell.h"

#include "SNSLib/Resource/SLResource.h"
#include "app/richtext/emoji/THEmojiResourceRequest.h"
#include "platform/graphics/Image.h"

using platform::Rect;

THEmojiPackageCell::THEmojiPackageCell() : SNSCollectionViewCell(Rect(0, 0, kSide, kSide)) {
  setBackgroundColor(platform::Color::whiteColor());
  previewImageView = std::make_shared<platform::ImageView>(Rect(20, 8, 75, 75));
  previewImageView->setContentMode(platform::ViewContentMode::ScaleAspectFit);
  addSubview(previewImageView);
  haveIcon = std::make_shared<platform::ImageView>(Rect(4, kLabelY + 3, 14, 14));
  haveIcon->setImage(platform::Image::imageNamed("emoji_have_icon.png"));
  haveIcon->setBackgroundColor(platform::Color::hex(0x7BC67E));
  addSubview(haveIcon);
  nameLabel = std::make_shared<platform::Label>(Rect(0, kLabelY, kSide, kLabelHeight));
  nameLabel->setFont(platform::Font::systemFont(13));
  nameLabel->setTextColor(platform::Color::hex(0x555555));
  nameLabel->setTextAlignment(platform::TextAlignment::Center);
  addSubview(nameLabel);
  loadingIndicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
  // Centred on the preview, so the spinner turns where the picture will appear.
  loadingIndicator->setCenter(previewImageView->center());
  addSubview(loadingIndicator);
}

std::shared_ptr<THEmojiPackageCell> THEmojiPackageCell::loadFromNib() {
  auto cell = std::make_shared<THEmojiPackageCell>();
  cell->awakeFromNib();
  cell->stopSpinner();
  cell->nameLabel->setText("");
  return cell;
}

void THEmojiPackageCell::stopSpinner() {
  loadingIndicator->setHidden(true);
  loadingIndicator->stopAnimating();
}

void THEmojiPackageCell::setIconUrl(const std::optional<std::string>& url, const std::string& name, bool purchased) {
  nameLabel->setText(name);
  const Rect f = nameLabel->frame();
  haveIcon->setHidden(!purchased);
  // A purchased cell's label moves right to x 20 to clear the 14-point mark at x 4 and narrows to
  // 95; otherwise it spans the full 115.
  nameLabel->setFrame(purchased ? Rect(20, f.origin.y, 95, f.size.height) : Rect(0, f.origin.y, kSide, f.size.height));
  loadingIndicator->setHidden(false);
  loadingIndicator->startAnimating();
  // The cell is handed over weakly, so a cell released before its icon arrives is not kept alive
  // by the request.
  auto self = std::dynamic_pointer_cast<THEmojiPackageCell>(shared());
  if (!url || !THEmojiResourceRequest::request(*url, std::weak_ptr<SLResourceManagerDelegate>(self))) stopSpinner();
}

bool THEmojiPackageCell::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  stopSpinner();
  // A null resource only stops the spinner and leaves the previous picture in place.
  if (res) previewImageView->setImage(platform::Image::imageWithData(res->data));
  return true;
}

bool THEmojiPackageCell::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) {
  stopSpinner();
  return true;
}

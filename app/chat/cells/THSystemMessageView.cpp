/*
 * Shows a system message's picture and text, with the picture on the owner's side. setImageUrl
 * shows a default picture at once, then asks the shared resource manager through a proxy that
 * holds only a weak reference to the view; a reply replaces the picture when it matches the
 * current address and decodes.
 */
#include "app/chat/cells/THSystemMessageView.h"

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/cells/THResourceRequestProxy.h"
#include "app/chat/parser/THPictureBounds.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

THSystemMessageView::THSystemMessageView() : platform::View(platform::Rect(0, 0, kWidth, kHeight)) {
  imageView = std::make_shared<platform::ImageView>(platform::Rect(0, 0, kPictureSide, kPictureSide));
  label = std::make_shared<platform::Label>(platform::Rect(60, 15, 140, 20));
  label->setFont(platform::Font::systemFont(14));
  label->setTextColor(platform::Color::white(0.3));
  label->setBackgroundColor(platform::Color::clear());
  addSubview(imageView);
  addSubview(label);
}

void THSystemMessageView::setIsOwner(bool owner) {
  platform::Rect text = label->frame();
  if (owner) {
    // For the owner the picture sits at the right edge and the label, keeping its width, ends 10
    // points left of it.
    imageView->setFrame(platform::Rect(bounds().size.width - kPictureSide, 0, kPictureSide, kPictureSide));
    label->setTextAlignment(platform::TextAlignment::Right);
    text.origin.x = imageView->frame().origin.x - 10 - text.size.width;
  } else {
    imageView->setFrame(platform::Rect(0, 0, kPictureSide, kPictureSide));
    label->setTextAlignment(platform::TextAlignment::Left);
    text.origin.x = 60;
  }
  label->setFrame(text);
}

void THSystemMessageView::setImageUrl(const std::optional<std::string>& url,
                                      const std::optional<std::string>& defaultImage) {
  // The same address, including two nulls, asks nothing again.
  if (url == requestImageUrl_) return;
  auto manager = SLResourceManager::sharedManager();
  // The previous request is left first, so its late reply no longer reaches this view.
  if (requestImageUrl_ && proxy_) manager->removeRequestDelegate(proxy_, *requestImageUrl_);
  requestImageUrl_ = url;
  setImage(defaultImage ? platform::Image::imageNamed(*defaultImage) : nullptr);
  if (!url) return;
  const auto parsed = platform::URL::parse(*url);
  // An address that does not parse or is not HTTP keeps the default picture and asks nothing.
  if (!parsed || !parsed->isHTTP()) return;
  // A view not held by a shared pointer gives a proxy with an empty target, whose replies are
  // dropped.
  auto self = std::dynamic_pointer_cast<THSystemMessageView>(weak_from_this().lock());
  proxy_ = std::make_shared<THResourceRequestProxy>(std::weak_ptr<SLResourceManagerDelegate>(self));
  manager->requestResourceWithUrl(*url, proxy_);
}

void THSystemMessageView::setImage(const std::shared_ptr<platform::Image>& image) {
  imageView->setImage(image);
}

bool THSystemMessageView::managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) {
  (void)manager;
  // Empty data, or a reply for an address other than the current one, leaves the picture as it is.
  if (!res || res->data.empty() || !requestImageUrl_ || res->url != *requestImageUrl_) return true;
  // Data the decoder rejects also keeps the default picture.
  if (auto image = THPictureBounds::imageWithUrl(res->url, res->data)) setImage(image);
  return true;
}

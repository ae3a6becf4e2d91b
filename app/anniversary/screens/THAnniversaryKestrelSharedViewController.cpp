/*
 * Shows the share screen and publishes its post. launchWithObject fills the preview, the bar
 * title, the words and the share fields from a dictionary argument. handlePublishBtnTapped sends
 * the picture and words through a THAnniversaryService that it creates on first use and then
 * reuses. The publish button stays disabled until the reply, which keeps to one share at a time. A
 * success shows kSharedText and leaves the screen; a failure shows kFailedText and keeps it.
 */
#include "app/anniversary/screens/THAnniversaryKestrelSharedViewController.h"

#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"

namespace {
using platform::Value;
}  // namespace

THAnniversaryKestrelSharedViewController::THAnniversaryKestrelSharedViewController()
    : platform::ViewController("THAnniversaryKestrelSharedViewController") {}

void THAnniversaryKestrelSharedViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THAnniversaryTextRuns::rgb(253, 243, 245));
  std::weak_ptr<THAnniversaryKestrelSharedViewController> weak =
      std::static_pointer_cast<THAnniversaryKestrelSharedViewController>(shared_from_this());
  // The closures capture a weak pointer, so the bar's buttons do not keep the screen alive.
  auto bar = THAnniversaryBar::addTo(root, "分享", [weak] { if (auto s = weak.lock()) s->handleReturn(); });
  navBarTitle_ = bar.title;
  publishButton_ = bar.addRightButton("发表", [weak] { if (auto s = weak.lock()) s->handlePublishBtnTapped(); });
  textView_ = std::make_shared<platform::TextView>(platform::Rect{10, 54, 300, 90});
  textView_->setFont(platform::Font::systemFont(15));
  textView_->setBackgroundColor(platform::Color::whiteColor());
  root->addSubview(textView_);
  uploadImagePreviewer_ = std::make_shared<platform::ImageView>(platform::Rect{60, 155, 200, 200});
  uploadImagePreviewer_->setContentMode(platform::ViewContentMode::ScaleAspectFit);
  root->addSubview(uploadImagePreviewer_);
}

void THAnniversaryKestrelSharedViewController::launchWithObject(const Value& object) {
  // Any argument that is not a dictionary leaves every field at its default.
  if (!object.isDictionary()) return;
  // Forces loadView, so that the subviews exist before they are filled below.
  view();
  if (auto picture = object["image"].objectAs<THAnniversarySharePicture>()) uploadImagePreviewer_->setImage(picture->image);
  if (object["title"].isString()) navBarTitle_->setText(object["title"].string());
  if (object["hint"].isString()) textView_->setText(object["hint"].string());
  // The number is read as int64 and narrowed to int32.
  if (object["shareType"].isNumber()) shareType_ = static_cast<int32_t>(object["shareType"].int64Value());
  if (object["shareTitle"].isString()) shareTitle_ = object["shareTitle"].string();
  if (object["shareContent"].isString()) shareContent_ = object["shareContent"].string();
}

void THAnniversaryKestrelSharedViewController::handlePublishBtnTapped() {
  auto picture = uploadImagePreviewer_->image();
  // Without a picture there is nothing to upload, and a disabled button means a share is still
  // running.
  if (!picture || !publishButton_->isEnabled()) return;
  if (!service_) service_ = std::make_shared<THAnniversaryService>();
  publishButton_->setEnabled(false);
  std::weak_ptr<THAnniversaryKestrelSharedViewController> weak =
      std::static_pointer_cast<THAnniversaryKestrelSharedViewController>(shared_from_this());
  service_->sharedAnniversaryWithImage(
      picture, shareType_, textView_->text(), shareTitle_, shareContent_,
      [weak](const std::shared_ptr<THAnniversaryResponse>& response) {
        auto s = weak.lock();
        if (!s) return;
        // Re-enabled on every reply, including a cancelled one, so that the user can publish
        // again.
        s->publishButton_->setEnabled(true);
        // A cancelled share shows no alert.
        if (response && response->cancelled()) return;
        // A missing reply counts as a failure, like any nonzero code.
        const bool shared = response && response->code() == 0;
        auto alert = std::make_shared<platform::AlertView>("提示", shared ? kSharedText : kFailedText,
                                                           std::weak_ptr<platform::AlertViewDelegate>(),
                                                           std::string("确定"));
        alert->show();
        // Only a success leaves the screen; after a failure the words remain for another try.
        if (shared) s->handleReturn();
      });
}

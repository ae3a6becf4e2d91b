#pragma once
// THAnniversaryKestrelSharedViewController ("anniversarySharedToKestrel"): previews the card
// picture, lets the user edit the words of the post and publishes it to the social space: the
// picture is uploaded, then the post goes out with its address. A failed share keeps the words
// and the screen, so that the user can publish again; one share runs at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
}
class THAnniversaryService;

// A picture carried in a navigation argument ("image").
class THAnniversarySharePicture : public platform::ValueObject {
 public:
  explicit THAnniversarySharePicture(std::shared_ptr<platform::Image> image) : image(std::move(image)) {}
  std::string className() const override { return "THAnniversarySharePicture"; }
  std::shared_ptr<platform::Image> image;
};

class THAnniversaryKestrelSharedViewController : public platform::ViewController {
 public:
  static constexpr const char* kSharedText = "分享成功。";
  static constexpr const char* kFailedText = "分享失败，请稍候重试。";

  THAnniversaryKestrelSharedViewController();
  std::string className() const override { return "THAnniversaryKestrelSharedViewController"; }

  void loadView() override;
  void launchWithObject(const platform::Value& object) override;
  void handlePublishBtnTapped();

  // State, for the screen's tests.
  const std::shared_ptr<platform::ImageView>& uploadImagePreviewer() const { return uploadImagePreviewer_; }
  const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
  const std::shared_ptr<platform::Button>& publishButton() const { return publishButton_; }
  const std::shared_ptr<platform::Label>& navBarTitle() const { return navBarTitle_; }
  int32_t shareType() const { return shareType_; }
  const std::string& shareTitle() const { return shareTitle_; }
  const std::string& shareContent() const { return shareContent_; }

 private:
  std::shared_ptr<platform::ImageView> uploadImagePreviewer_;
  std::shared_ptr<platform::TextView> textView_;
  std::shared_ptr<platform::Button> publishButton_;
  std::shared_ptr<platform::Label> navBarTitle_;
  std::shared_ptr<THAnniversaryService> service_;
  int32_t shareType_ = 0;
  std::string shareTitle_;
  std::string shareContent_;
};

/*
 * Connects the shell's THHomePictures interface to the shared home-image uploader and the portrait
 * service. Each add or delete makes a fresh Relay and sets it as the uploader's edit delegate. The
 * relay forwards the uploader's answers to the screen's delegate through a weak pointer, so
 * nothing is delivered once that screen is gone. The portrait request and the cache removal go
 * straight to their services. makeHostHomePictures hands out a new instance behind the interface.
 */
#include "sim/host/HostHomePictures.h"

#include "app/photos/homeimage/THHomeImageUploader.h"
#include "app/photos/portrait/THPortraitService.h"
#include "app/photos/portrait/THUserPortraitManager.h"

namespace {

// Carries the uploader's answers of one operation to the screen that started it.
class Relay : public THHomeImageDelegate {
 public:
  explicit Relay(std::weak_ptr<THHomePictures::Delegate> to) : to_(std::move(to)) {}
  // The relay reports itself as answering every call except Call::AddSuccess.
  bool responds(Call call) const override { return call != Call::AddSuccess; }
  void addHomeImageSuccessWithUploadType(THHomeImageUploader&, int32_t type, const std::string& url) override {
    // An empty URL reaches the screen as nullopt rather than as an empty string.
    if (auto to = to_.lock()) to->homePictureAdded(type, url.empty() ? std::nullopt : std::optional<std::string>(url));
  }
  void addHomeImageFail(THHomeImageUploader&) override {
    if (auto to = to_.lock()) to->homePictureAddFailed();
  }
  void deleteHomeImageSuccess(THHomeImageUploader&) override {
    if (auto to = to_.lock()) to->homePictureDeleted();
  }
  void deleteHomeImageFail(THHomeImageUploader&) override {
    if (auto to = to_.lock()) to->homePictureDeleteFailed();
  }

 private:
  std::weak_ptr<THHomePictures::Delegate> to_;
};

class HostHomePictures : public THHomePictures {
 public:
  void addPicture(const std::shared_ptr<Delegate>& delegate, bool useCamera, int32_t type) override {
    auto uploader = start(delegate);
    uploader->addTwynImageWithUseCamera(useCamera, type);
  }
  void deleteCover(const std::shared_ptr<Delegate>& delegate) override { start(delegate)->deleteImage(); }
  void useKestrelPortrait(const std::shared_ptr<Delegate>& delegate) override {
    std::weak_ptr<Delegate> to = delegate;
    // A new service is made for each request. The block captures only the weak pointer, so the
    // pending request does not keep the screen's delegate alive.
    std::make_shared<THPortraitService>()->usingKestrelPortraitWithBlock(
        [to](const std::shared_ptr<THPortraitServiceResponse>& response) {
          if (auto d = to.lock())
            d->kestrelPortraitAnswered(response ? response->code() : THPortraitService::kNoReplyCode);
        });
  }
  void removePortraitCache() override { THUserPortraitManager::sharedManager()->removePortraitCache(); }
  // This reads the shared uploader's URL directly and does not depend on any relay.
  std::optional<std::string> uploadedUrl() const override {
    return THHomeImageUploader::shareUploader()->uploadImgUrl();
  }

 private:
  // The uploader runs one operation at a time; the relay of the running one is kept here.
  std::shared_ptr<THHomeImageUploader> start(const std::shared_ptr<Delegate>& delegate) {
    // Starting an operation replaces the relay kept for the previous one, so relay_ always belongs
    // to the latest operation.
    relay_ = std::make_shared<Relay>(delegate);
    auto uploader = THHomeImageUploader::shareUploader();
    uploader->setEditDelegate(relay_);
    return uploader;
  }
  std::shared_ptr<Relay> relay_;
};

}  // namespace

std::shared_ptr<THHomePictures> makeHostHomePictures() {
  return std::make_shared<HostHomePictures>();
}

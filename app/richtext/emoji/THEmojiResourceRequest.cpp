/*
 * Fetches emoji store pictures through the shared resource manager for a weakly held delegate. A
 * small waiter object is held by the manager and forwards the loaded and error callbacks only
 * while the delegate still exists.
 */
#include "app/richtext/emoji/THEmojiResourceRequest.h"

#include "SNSLib/Resource/SLResourceManager.h"
#include "platform/foundation/URL.h"

namespace {

class THEmojiResourceWaiter : public SLResourceManagerDelegate {
 public:
  explicit THEmojiResourceWaiter(std::weak_ptr<SLResourceManagerDelegate> delegate) : delegate_(std::move(delegate)) {}
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override {
    if (auto d = delegate_.lock()) d->managerDidResourceLoaded(manager, res);
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override {
    if (auto d = delegate_.lock()) d->managerResourceIOErrorWithUrl(manager, url);
    return true;
  }

 private:
  std::weak_ptr<SLResourceManagerDelegate> delegate_;
};

}  // namespace

bool THEmojiResourceRequest::request(const std::string& url, std::weak_ptr<SLResourceManagerDelegate> delegate) {
  const auto parsed = platform::URL::parse(url);
  // Unparsable and non-web URLs are rejected before the manager is asked, and the caller sees
  // false.
  if (!parsed || !parsed->isHTTP()) return false;
  SLResourceManager::sharedManager()->requestResourceWithUrl(
      url, std::make_shared<THEmojiResourceWaiter>(std::move(delegate)));
  return true;
}

/*
 * Serves emoji pictures from the shared SLResourceManager. Cached bytes are returned directly.
 * Each download gets its own small waiter, which forwards the manager's load or error callback to
 * the button's weakly held delegate, so a delegate that is already gone is skipped.
 */
#include "app/richtext/SNSEmojiResourceCacheSource.h"

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/foundation/URL.h"

namespace {

// Carries one button's request through the cache; the button itself is held weakly, so a button
// gone before its picture arrives is simply not told.
class SNSEmojiResourceCacheWaiter : public SLResourceManagerDelegate {
 public:
  explicit SNSEmojiResourceCacheWaiter(std::weak_ptr<SNSEmojiResourceDelegate> delegate)
      : delegate_(std::move(delegate)) {}
  bool managerDidResourceLoaded(SLResourceManager& /*manager*/, const std::shared_ptr<SLResource>& res) override {
    // A null resource is acknowledged but passed to no one.
    if (!res) return true;
    if (auto delegate = delegate_.lock()) delegate->managerDidResourceLoaded(res->url, res->data);
    return true;
  }
  // Errors come back by URL only, and that URL is passed on unchanged.
  bool managerResourceIOErrorWithUrl(SLResourceManager& /*manager*/, const std::string& url) override {
    if (auto delegate = delegate_.lock()) delegate->managerDidResourceFail(url);
    return true;
  }

 private:
  std::weak_ptr<SNSEmojiResourceDelegate> delegate_;
};

}  // namespace

std::optional<platform::Data> SNSEmojiResourceCacheSource::cachedResource(const std::string& url) {
  return SLResourceManager::sharedManager()->cachedDataWithUrl(url);
}

void SNSEmojiResourceCacheSource::requestResource(const std::string& url,
                                                  std::weak_ptr<SNSEmojiResourceDelegate> delegate) {
  const auto parsed = platform::URL::parse(url);
  // Addresses that do not parse or are not HTTP never reach the manager; the delegate is failed at
  // once, inside this call.
  if (!parsed || !parsed->isHTTP()) {
    if (auto waiting = delegate.lock()) waiting->managerDidResourceFail(url);
    return;
  }
  SLResourceManager::sharedManager()->requestResourceWithUrl(
      url, std::make_shared<SNSEmojiResourceCacheWaiter>(std::move(delegate)));
}

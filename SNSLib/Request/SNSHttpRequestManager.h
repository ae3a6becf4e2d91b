#pragma once
// SNSHttpRequestManager: the queue of the app's plain HTTP downloads (resources, the report GET):
// at most maxConcurrentCount transfers at once, each with its own SNSURLLoader, the others waiting
// in arrival order. The caller hears exactly one of completion, failure or time-out per request,
// through the manager; a cancelled request reports nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSHttpRequestItem.h"
#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "platform/foundation/Value.h"

class SNSHttpRequestManager : public SNSLoaderDelegate, public std::enable_shared_from_this<SNSHttpRequestManager> {
 public:
  static std::shared_ptr<SNSHttpRequestManager> sharedRequestManager();
  static void resetForTesting();

  // A redirect is followed only to an address `redirectCheck` takes (any, without one).
  void requestURL(const std::string& url, const std::string& method, const platform::Value& param,
                  std::optional<std::string> cookies, std::shared_ptr<SNSLoaderDelegate> delegate,
                  SNSRequestProtocol::RedirectCheck redirectCheck = {});
  void requestURL(const std::string& url, std::shared_ptr<SNSLoaderDelegate> delegate,
                  SNSRequestProtocol::RedirectCheck redirectCheck = {});
  void cancelAllRequestWithDelegate(const std::shared_ptr<SNSLoaderDelegate>& delegate);
  void cancelRequestWithURL(const std::string& url, const std::shared_ptr<SNSLoaderDelegate>& delegate);

  int32_t maxConcurrentCount() const { return maxConcurrentCount_; }
  void setMaxConcurrentCount(int32_t v) { maxConcurrentCount_ = v; }
  const std::vector<std::shared_ptr<SNSHttpRequestItem>>& requestItems() const { return requestItems_; }
  int32_t currentConcurrentCount() const { return currentConcurrentCount_; }

  std::shared_ptr<SNSLoader> loader() const;

  // SNSLoaderDelegate
  void loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) override;
  void loaderDidError(SNSLoader& loader) override;
  bool loaderBytesLoaded(SNSLoader& loader, int64_t loaded, int64_t total) override;
  bool loaderDidTimeout(SNSLoader& loader) override;

 private:
  std::shared_ptr<SNSHttpRequestItem> requestItemWithLoader(const SNSLoader& loader) const;
  std::shared_ptr<SNSHttpRequestItem> nextRequestItem() const;
  void addRequestItem(const std::shared_ptr<SNSHttpRequestItem>& item);
  void removeRequestItem(const std::shared_ptr<SNSHttpRequestItem>& item);
  void requestNextItem();
  // Frees the loader's slot and hands the item to `report`.
  template <typename Report>
  void finish(SNSLoader& loader, Report report);
  // Removes the items that `matches` picks; a running one's loader is closed and its slot freed.
  template <typename Matches>
  void cancelItems(Matches matches);

  int32_t maxConcurrentCount_ = 4;
  std::vector<std::shared_ptr<SNSHttpRequestItem>> requestItems_;
  int32_t currentConcurrentCount_ = 0;
};

#pragma once
// A loader that holds every request the dispatcher gives it until the test answers or fails it,
// for the feature services' tests of what their callers hear. installHeldLoader() makes the
// shared dispatcher use it; HeldLoader::made() lists the loaders alive, oldest first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "platform/foundation/ClassRegistry.h"

namespace snstest {

class HeldLoader : public SNSLoader {
 public:
  static std::vector<HeldLoader*>& made() {
    static std::vector<HeldLoader*> m;
    return m;
  }
  HeldLoader() { made().push_back(this); }
  ~HeldLoader() override { std::erase(made(), this); }

  void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> p) override { request_ = std::move(p); }
  int32_t code() const override { return code_; }
  void close() override { ++closed; }
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const override { return request_; }
  int32_t uniqueIdentifier() const override { return 0; }
  bool idle() const override { return !request_; }
  std::shared_ptr<SNSLoaderDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SNSLoaderDelegate> d) override { delegate_ = std::move(d); }

  // The reply body `json`, wrapped as the app's reply record.
  void answer(const std::string& json) {
    auto rsp = THWA_Rsp_t::object();
    rsp->sRspbuf = platform::dataFromString(json);
    if (auto d = delegate()) d->loaderDidCompletedWithData(*this, *rsp->toData());
  }
  void fail(int32_t code) {
    code_ = code;
    if (auto d = delegate()) d->loaderDidError(*this);
  }

  int closed = 0;

 private:
  std::shared_ptr<SNSRequestProtocol> request_;
  int32_t code_ = 0;
  std::weak_ptr<SNSLoaderDelegate> delegate_;
};

inline void installHeldLoader() {
  platform::ClassRegistry::shared().registerType<SNSLoader, HeldLoader>("HeldLoader");
  ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("HeldLoader"));
}

// The loaders alive now, held so that they outlive the dispatcher's items.
inline std::vector<std::shared_ptr<SNSLoader>> heldLoaders() {
  std::vector<std::shared_ptr<SNSLoader>> out;
  for (const auto& item : SNSRequestService::sharedService()->items()) out.push_back(item->loader());
  return out;
}

// Starts one request through `start` (which records the code of each answer its caller hears in
// `codes`), withdraws every request, and checks that the caller heard once, with the cancelled
// code, and that the loader was closed; `afterCancel` checks what else the withdrawal left. The
// loader's late answer `lateAnswer`, and cancelling again, must reach no one. The dispatcher is
// made anew (with the held loader) for the next request.
inline void expectWithdrawnOnce(const std::function<void(std::vector<int32_t>& codes)>& start,
                                const std::string& lateAnswer, const std::function<void()>& afterCancel = {}) {
  std::vector<int32_t> codes;
  start(codes);
  ASSERT_TRUE(codes.empty());
  auto loaders = heldLoaders();
  ASSERT_EQ(loaders.size(), 1u);
  SNSRequestService::sharedService()->cancelAllRequest();
  EXPECT_EQ(codes, std::vector<int32_t>{THBaseServiceResponse::kCancelledCode});
  EXPECT_EQ(static_cast<HeldLoader&>(*loaders[0]).closed, 1);
  if (afterCancel) afterCancel();
  static_cast<HeldLoader&>(*loaders[0]).answer(lateAnswer);
  SNSRequestService::sharedService()->cancelAllRequest();
  EXPECT_EQ(codes.size(), 1u);
  SNSRequestService::resetForTesting();
  installHeldLoader();
}

// The recorder for a service block's answer: its code (1 for an answer without a response).
inline std::function<void(const THBaseServiceResponse*)> codeRecorder(std::vector<int32_t>& codes) {
  return [&codes](const THBaseServiceResponse* r) { codes.push_back(r ? r->code() : 1); };
}

}  // namespace snstest

#pragma once
// SNSRequestItem: one request of the dispatcher: its loader and who hears the answer (the
// delegate, or the two blocks of the block form).

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Date.h"

class SNSLoader;
class SNSRequestProtocol;
class SNSRequestServiceDelegate;
class SNSResponseProtocol;

class SNSRequestItem {
 public:
  using Block = std::function<void(const std::shared_ptr<SNSResponseProtocol>&)>;

  const std::shared_ptr<SNSLoader>& loader() const { return loader_; }
  void setLoader(std::shared_ptr<SNSLoader> v) { loader_ = std::move(v); }
  // The request the loader carries, known to the item before the loader takes it (plug-ins asked
  // before sending read it here).
  const std::shared_ptr<SNSRequestProtocol>& requestProtocol() const { return requestProtocol_; }
  void setRequestProtocol(std::shared_ptr<SNSRequestProtocol> v) { requestProtocol_ = std::move(v); }
  const Block& successBlock() const { return successBlock_; }
  void setSuccessBlock(Block v) { successBlock_ = std::move(v); }
  const Block& errorBlock() const { return errorBlock_; }
  void setErrorBlock(Block v) { errorBlock_ = std::move(v); }
  const std::shared_ptr<SNSRequestServiceDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<SNSRequestServiceDelegate> v) { delegate_ = std::move(v); }
  const std::optional<platform::Date>& requestTimePoint() const { return requestTimePoint_; }
  void setRequestTimePoint(std::optional<platform::Date> v) { requestTimePoint_ = v; }
  // Seconds since the request time point; 0 without one.
  double time() const;
  // Ended: answered, or withdrawn (its caller was told so). A later report of its loader, or a
  // cancel, reaches no one: every caller hears once.
  bool finished() const { return finished_; }
  void setFinished(bool v) { finished_ = v; }

 private:
  std::shared_ptr<SNSLoader> loader_;
  std::shared_ptr<SNSRequestProtocol> requestProtocol_;
  Block successBlock_;
  Block errorBlock_;
  std::shared_ptr<SNSRequestServiceDelegate> delegate_;
  std::optional<platform::Date> requestTimePoint_;
  bool finished_ = false;
};

#pragma once
// THResourceRequestProxy: what a view hands the resource cache as its delegate, so that the cache's
// waiting list holds the proxy, not the view: a view that goes away while its picture downloads is
// freed at once and the late answer reaches nobody. The view keeps its proxy to withdraw it.

#include <memory>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"

class THResourceRequestProxy : public SLResourceManagerDelegate {
 public:
  explicit THResourceRequestProxy(std::weak_ptr<SLResourceManagerDelegate> target) : target_(std::move(target)) {}

  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override {
    auto target = target_.lock();
    return target ? target->managerDidResourceLoaded(manager, res) : false;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override {
    auto target = target_.lock();
    return target ? target->managerResourceIOErrorWithUrl(manager, url) : false;
  }

 private:
  std::weak_ptr<SLResourceManagerDelegate> target_;
};

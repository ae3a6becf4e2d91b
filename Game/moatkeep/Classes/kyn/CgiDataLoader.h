/*
 * A loader that owns at most one CgiTaskNativeProxy at a time. loadData builds the proxy with the
 * op parameter, points its callbacks at the static functions with this loader as user data, and
 * starts it. Each callback drops the proxy, decodes a reply into the kept record with
 * Decoder::fromJson, and reports the outcome to the listener.
 */
#pragma once
// Fetches one kind of record with "twyn_hm_get" and the loader's op, one call at a time, and tells
// its listener. Destroying the loader detaches a call in flight.

#include <memory>
#include <string>

#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"
#include "Game/moatkeep/Classes/kyn/DataListeners.h"

inline constexpr const char* kDataDecodeFailed = "Data Decode Failed.";

template <typename T, typename Decoder>
class CgiDataLoader {
 public:
  explicit CgiDataLoader(std::string op) : op_(std::move(op)) {}
  CgiDataLoader(const CgiDataLoader&) = delete;
  CgiDataLoader& operator=(const CgiDataLoader&) = delete;

  void setListener(DataLoadListener<T>* listener) { listener_ = listener; }
  const T& data() const { return data_; }
  const std::string& op() const { return op_; }
  bool isLoading() const { return proxy_ != nullptr; }

  void loadData() {
    // A request made while a call is in flight is ignored, not queued.
    if (proxy_) return;
    proxy_ = std::make_unique<CgiTaskNativeProxy>("twyn_hm_get", CgiTaskNativeProxy::kCommand);
    proxy_->setParam("op", op_);
    proxy_->setCallbacks(&CgiDataLoader::onDataLoadFinishedCallback, &CgiDataLoader::onDataLoadFailedCallback);
    proxy_->setUserData(this);
    proxy_->execute();
  }

  static void onDataLoadFinishedCallback(const std::string& text, void* userData) {
    auto* self = static_cast<CgiDataLoader*>(userData);
    // The proxy is dropped before the listener runs, so isLoading is false there and the listener
    // may start a new load.
    self->proxy_.reset();
    // Without a listener the reply is not decoded and data_ keeps its old value.
    if (!self->listener_) return;
    if (Decoder::fromJson(&self->data_, text)) {
      self->listener_->onLoadFinished(self->op_, &self->data_);
    } else {
      // A decode failure is reported with code 0 and the fixed message, with data_ as the decoder
      // left it.
      self->listener_->onLoadFailed(0, self->op_, &self->data_, kDataDecodeFailed);
    }
  }

  static void onDataLoadFailedCallback(int code, const std::string& message, void* userData) {
    auto* self = static_cast<CgiDataLoader*>(userData);
    self->proxy_.reset();
    if (self->listener_) self->listener_->onLoadFailed(code, self->op_, &self->data_, message);
  }

 private:
  // Value-initialized, so data() is usable before the first reply.
  T data_{};
  std::string op_;
  std::unique_ptr<CgiTaskNativeProxy> proxy_;
  DataLoadListener<T>* listener_ = nullptr;
};

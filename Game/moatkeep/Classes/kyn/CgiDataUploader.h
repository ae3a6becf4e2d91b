/*
 * Uses the same one-proxy cycle as CgiDataLoader, but the CGI name is chosen per uploader. Each
 * call carries the op plus the caller's parameters. Replies are decoded into the kept record and
 * reported through a DataResponseListener.
 */
#pragma once
// Sends one call with its own CGI name and op plus further parameters, one call at a time, and
// tells its listener; its record holds the last decoded reply. Destroying the uploader detaches a
// call in flight.

#include <map>
#include <memory>
#include <string>

#include "Game/moatkeep/Classes/kyn/CgiDataLoader.h"

template <typename T, typename Decoder>
class CgiDataUploader {
 public:
  CgiDataUploader(std::string cgi, std::string op) : cgi_(std::move(cgi)), op_(std::move(op)) {}
  CgiDataUploader(const CgiDataUploader&) = delete;
  CgiDataUploader& operator=(const CgiDataUploader&) = delete;

  void setListener(DataResponseListener<T>* listener) { listener_ = listener; }
  const T& data() const { return data_; }
  const std::string& op() const { return op_; }
  bool isUploading() const { return proxy_ != nullptr; }

  void uploadData(const std::map<std::string, std::string>* params) {
    // A call made while another is in flight is dropped along with its parameters.
    if (proxy_) return;
    proxy_ = std::make_unique<CgiTaskNativeProxy>(cgi_, CgiTaskNativeProxy::kCommand);
    proxy_->setParam("op", op_);
    // params may be null for a call with only the op. Caller parameters are set after op, so a key
    // named op among them replaces the uploader's op.
    if (params) {
      for (const auto& [key, value] : *params) proxy_->setParam(key, value);
    }
    proxy_->setCallbacks(&CgiDataUploader::onResponseFinishedCallback, &CgiDataUploader::onResponseFailedCallback);
    proxy_->setUserData(this);
    proxy_->execute();
  }

  static void onResponseFinishedCallback(const std::string& text, void* userData) {
    auto* self = static_cast<CgiDataUploader*>(userData);
    // Cleared before notifying, so the listener can upload again from inside the callback.
    self->proxy_.reset();
    if (!self->listener_) return;
    // Decoding happens only when a listener is set; otherwise data_ is left alone.
    if (Decoder::fromJson(&self->data_, text)) {
      self->listener_->onResponseFinished(self->op_, &self->data_);
    } else {
      // A decode failure is reported with code 0 and the fixed message.
      self->listener_->onResponseFailed(0, self->op_, &self->data_, kDataDecodeFailed);
    }
  }

  static void onResponseFailedCallback(int code, const std::string& message, void* userData) {
    auto* self = static_cast<CgiDataUploader*>(userData);
    self->proxy_.reset();
    // Transport failures pass the adapter's code and message through unchanged, including the
    // cancel code the proxy defines.
    if (self->listener_) self->listener_->onResponseFailed(code, self->op_, &self->data_, message);
  }

 private:
  T data_{};
  std::string cgi_;
  std::string op_;
  std::unique_ptr<CgiTaskNativeProxy> proxy_;
  DataResponseListener<T>* listener_ = nullptr;
};

#pragma once
// SNSResponseProtocol: an answer as the request framework hands it to a service: the body (as
// bytes, text and parsed JSON) and how it came (success, from the cache, the loader's code).
// OrvoTransResponseProtocol unwraps the app's reply record before storing the body.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class SNSResponseProtocol {
 public:
  // The error code of a request withdrawn before its answer.
  static constexpr int32_t kCancelledCode = -999;

  virtual ~SNSResponseProtocol() = default;

  bool isSuccess() const { return isSuccess_; }
  void setIsSuccess(bool v) { isSuccess_ = v; }
  bool readFromCache() const { return readFromCache_; }
  void setReadFromCache(bool v) { readFromCache_ = v; }
  const std::optional<platform::Data>& rawData() const { return rawData_; }
  // Stores the body and forgets the parsed JSON.
  virtual void setRawData(std::optional<platform::Data> data);
  int32_t errorCode() const { return errorCode_; }
  void setErrorCode(int32_t v) { errorCode_ = v; }
  // A failure because the request was withdrawn, not because the exchange failed.
  bool isCancelled() const { return !isSuccess_ && errorCode_ == kCancelledCode; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  void setErrorMessage(std::optional<std::string> v) { errorMessage_ = std::move(v); }
  const platform::Value& requestParam() const { return requestParam_; }
  void setRequestParam(platform::Value v) { requestParam_ = std::move(v); }
  const std::optional<std::string>& cacheIdentifier() const { return cacheIdentifier_; }
  void setCacheIdentifier(std::optional<std::string> v) { cacheIdentifier_ = std::move(v); }
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> v) { url_ = std::move(v); }
  double time() const { return time_; }
  void setTime(double v) { time_ = v; }

  // The body as text: "" without a body; UTF-8 as it is, or repaired by dropping the invalid
  // bytes; absent when it cannot be repaired (a sequence cut off at the end).
  std::optional<std::string> rawDataString() const;
  // The body's JSON (any JSON value; null when there is none), parsed once per body.
  platform::Value jsonData();
  // The JSON kept from the last parse of this body; null before a parse gave a value.
  platform::Value cachedJsonData() const { return cachedJsonData_.value_or(platform::Value()); }
  void setCachedJsonData(std::optional<platform::Value> json) { cachedJsonData_ = std::move(json); }
  // How many times the body was parsed (the parse is kept once it gave a value).
  int parseCount() const { return parseCount_; }

 protected:
  void storeRawData(std::optional<platform::Data> data);

 private:
  bool isSuccess_ = false;
  bool readFromCache_ = false;
  std::optional<platform::Data> rawData_;
  int32_t errorCode_ = 0;
  std::optional<std::string> errorMessage_;
  platform::Value requestParam_;
  std::optional<std::string> cacheIdentifier_;
  std::optional<std::string> url_;
  std::optional<platform::Value> cachedJsonData_;
  double time_ = 0;
  int parseCount_ = 0;
};

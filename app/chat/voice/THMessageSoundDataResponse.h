#pragma once
// THMessageSoundDataResponse: a voice clip for its caller: the clip's bytes and where they came
// from (the clip id when they came from the cache, else the download address). Code 0 is success.

#include <optional>
#include <string>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "platform/foundation/Data.h"

class THMessageSoundDataResponse : public THBaseServiceResponse {
 public:
  const platform::Data& data() const { return data_; }
  void setData(platform::Data v) { data_ = std::move(v); }
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> v) { url_ = std::move(v); }

 private:
  platform::Data data_;
  std::optional<std::string> url_;
};

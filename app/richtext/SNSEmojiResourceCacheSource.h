#pragma once
// SNSEmojiResourceCacheSource: the emoji panel's pictures by URL from the app's resource cache
// (SLResourceManager): cached bytes at once, else one download per URL shared by every button
// that waits for it, answered on the main thread. Only http and https URLs are fetched; a failed
// download answers nobody (the button keeps its spinner, as the panel expects).

#include <memory>
#include <optional>
#include <string>

#include "app/richtext/SNSEmojiSelectControl.h"

class SNSEmojiResourceCacheSource : public SNSEmojiResourceSource {
 public:
  std::optional<platform::Data> cachedResource(const std::string& url) override;
  void requestResource(const std::string& url, std::weak_ptr<SNSEmojiResourceDelegate> delegate) override;
};

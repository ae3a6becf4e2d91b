#pragma once
// Pictures of the emoji store by URL through the app's resource cache for views and screens: only
// http and https URLs are fetched, and the waiting view is held weakly (a view or screen that went
// away before its picture arrived is simply not told).

#include <memory>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"

class THEmojiResourceRequest {
 public:
  // False (and nothing asked) for a URL that is not a web address.
  static bool request(const std::string& url, std::weak_ptr<SLResourceManagerDelegate> delegate);
};

/*
 * Maps a shared count of running exchanges onto the application's network activity indicator. The
 * indicator is shown on each increase and hidden when the count returns to zero or on reset.
 */
#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"

#include "platform/ui/Application.h"

namespace {
std::shared_ptr<SLNetworkActivityIndicatorUtil>& activityIndicatorInstance() {
  static std::shared_ptr<SLNetworkActivityIndicatorUtil> s;
  return s;
}
void show(bool visible) {
  // Does nothing when there is no shared application.
  if (auto app = platform::Application::sharedApplication()) app->setNetworkActivityIndicatorVisible(visible);
}
}  // namespace

std::shared_ptr<SLNetworkActivityIndicatorUtil> SLNetworkActivityIndicatorUtil::sharedInstance() {
  if (!activityIndicatorInstance()) activityIndicatorInstance() = std::make_shared<SLNetworkActivityIndicatorUtil>();
  return activityIndicatorInstance();
}

void SLNetworkActivityIndicatorUtil::resetForTesting() { activityIndicatorInstance().reset(); }

void SLNetworkActivityIndicatorUtil::increaseNetWorkActivityCount() {
  ++activityCount_;
  if (activityCount_ > 0) show(true);
}

void SLNetworkActivityIndicatorUtil::decreaseNetworkActivityCount() {
  // A decrease at zero keeps the count at 0 and hides the indicator again.
  if (activityCount_ > 0) --activityCount_;
  if (activityCount_ == 0) show(false);
}

void SLNetworkActivityIndicatorUtil::reset() {
  activityCount_ = 0;
  show(false);
}

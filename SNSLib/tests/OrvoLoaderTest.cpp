// OrvoLoader without a channel object: the send reaches nobody, and the 100-second timer ends it
// with a time-out and a failure; a second send while loading is ignored.

#include <gtest/gtest.h>

#include "SNSLib/Request/OrvoLoader.h"
#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "platform/foundation/Clock.h"

namespace {

class OrvoLoaderEvents : public SNSLoaderDelegate {
 public:
  void loaderDidCompletedWithData(SNSLoader&, const platform::Data&) override { names.push_back("complete"); }
  void loaderDidError(SNSLoader& l) override { names.push_back("error:" + std::to_string(l.code())); }
  bool loaderDidTimeout(SNSLoader&) override {
    names.push_back("timeout");
    return true;
  }
  std::vector<std::string> names;
};

TEST(OrvoLoaderTest, WithoutAChannelTheTimerEndsTheRequest) {
  platform::ManualClockScope clock;
  auto loader = std::make_shared<OrvoLoader>();
  auto events = std::make_shared<OrvoLoaderEvents>();
  loader->setDelegate(events);
  auto first = std::make_shared<OrvoTransRequestProtocol>();
  first->setUrl("http://h/v2/cgi-bin/a");
  auto second = std::make_shared<OrvoTransRequestProtocol>();
  second->setUrl("http://h/v2/cgi-bin/b");
  loader->sendDataWithProtocol(first);
  loader->sendDataWithProtocol(second);
  EXPECT_EQ(loader->requestProtocol(), first);
  EXPECT_FALSE(loader->idle());
  EXPECT_EQ(loader->code(), 0);
  EXPECT_EQ(SLNetworkActivityIndicatorUtil::sharedInstance()->activityCount(), 1);
  clock->advance(std::chrono::seconds(99));
  EXPECT_TRUE(events->names.empty());
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(events->names, (std::vector<std::string>{"timeout", "error:0"}));
  EXPECT_TRUE(loader->idle());
  EXPECT_EQ(SLNetworkActivityIndicatorUtil::sharedInstance()->activityCount(), 0);
  // close without a channel object changes nothing.
  loader->close();
  EXPECT_TRUE(loader->idle());
}

}  // namespace

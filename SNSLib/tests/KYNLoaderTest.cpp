// KYNLoader: the network service's callbacks mapped to loader events, and its sends, drops and
// cancels against the devserver on loopback.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Service/THBaseService.h"

namespace {

using namespace cgitest;
using platform::Value;

class Events : public SNSLoaderDelegate {
 public:
  void loaderDidCompletedWithData(SNSLoader&, const platform::Data& data) override {
    names.push_back("complete");
    bytes = data;
  }
  void loaderDidError(SNSLoader& loader) override { names.push_back("error:" + std::to_string(loader.code())); }
  bool loaderDidTimeout(SNSLoader& loader) override {
    names.push_back("timeout:" + std::to_string(loader.code()));
    return true;
  }
  std::vector<std::string> names;
  platform::Data bytes;
};

Value dict(Value code, const char* desc) {
  Value d = Value::emptyDictionary();
  d.set("sdkcode", std::move(code));
  d.set("sdkdesc", desc);
  return d;
}

TEST(KYNLoaderTest, RetriesTimeoutAndFailureCodes) {
  auto loader = std::make_shared<KYNLoader>();
  auto events = std::make_shared<Events>();
  loader->setDelegate(events);
  // Three retries granted, then none.
  std::vector<std::optional<bool>> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(loader->didRetry(dict(-605, "x"), 1));
  EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true, true, true, false}));

  // A time-out: the failure with -408 first, then the time-out.
  loader->didSendDataTimeout(1);
  EXPECT_EQ(events->names, (std::vector<std::string>{"error:-408", "timeout:-408"}));
  EXPECT_EQ(loader->code(), -408);
  // A code that is text is no code.
  loader->didSendDataFail(dict("12", "x"), 1);
  EXPECT_EQ(loader->code(), 0);
  EXPECT_TRUE(loader->idle());

  OrvoTransRequestProtocol p;
  EXPECT_EQ(loader->commandWithProtocol(p), "twyn.cgireq");
  KYNLoader::setCommand("twyn.other");
  EXPECT_EQ(loader->commandWithProtocol(p), "twyn.other");
  p.setCommand("twyn.cgireq.chat");
  EXPECT_EQ(loader->commandWithProtocol(p), "twyn.cgireq.chat");
  EXPECT_NE(std::make_shared<KYNLoader>()->uniqueIdentifier(), loader->uniqueIdentifier());
}

class KYNLoaderLoopbackTest : public CgiLoopbackTest {
 protected:
  std::shared_ptr<OrvoTransRequestProtocol> mainPage() {
    auto p = std::make_shared<OrvoTransRequestProtocol>();
    p->setUrl(THBaseService::cgiPathWithCgiName("twyn_app_mainpage"));
    p->setMethod("GET");
    return p;
  }
};

TEST_F(KYNLoaderLoopbackTest, AnswerDropAndClose) {
  auto loader = std::make_shared<KYNLoader>();
  auto events = std::make_shared<Events>();
  loader->setDelegate(events);
  loader->sendDataWithProtocol(mainPage());
  EXPECT_GT(loader->seqNum(), 0);
  EXPECT_FALSE(loader->idle());
  ASSERT_TRUE(pump([&] { return !events->names.empty(); }));
  EXPECT_EQ(events->names, std::vector<std::string>{"complete"});
  EXPECT_FALSE(events->bytes.empty());

  // The connection drops after sending and the network service asks whether to retry: the loader
  // grants it and still ends the request towards its caller, with the drop's code.
  events->names.clear();
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  auto dropped = std::make_shared<KYNLoader>();
  dropped->setDelegate(events);
  dropped->sendDataWithProtocol(mainPage());
  EXPECT_EQ(dropped->didRetry(dict(KYNLoader::kDisconnectedCode, "dropped"), dropped->seqNum()), true);
  ASSERT_TRUE(pump([&] { return !events->names.empty(); }));
  EXPECT_EQ(events->names, std::vector<std::string>{"error:-808"});
  dropped->close();

  // close cancels its own sequence number: the network service ends it as cancelled.
  events->names.clear();
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  auto closed = std::make_shared<KYNLoader>();
  closed->setDelegate(events);
  closed->sendDataWithProtocol(mainPage());
  closed->close();
  EXPECT_TRUE(closed->idle());
  ASSERT_TRUE(pump([&] { return !events->names.empty(); }));
  EXPECT_EQ(events->names, std::vector<std::string>{"error:-809"});
}

// A request above the network service's packet limit, which it refuses without a callback.
class HugeRequest : public OrvoTransRequestProtocol {
 public:
  std::optional<platform::Data> rawData() override { return platform::Data(11u * 1024 * 1024, 'x'); }
};

TEST_F(KYNLoaderLoopbackTest, ARefusedSendStillEndsTheRequest) {
  auto loader = std::make_shared<KYNLoader>();
  auto events = std::make_shared<Events>();
  loader->setDelegate(events);
  loader->sendDataWithProtocol(std::make_shared<HugeRequest>());
  EXPECT_EQ(loader->seqNum(), 0);
  EXPECT_TRUE(events->names.empty());  // not from inside the send
  ASSERT_TRUE(pump([&] { return !events->names.empty(); }));
  EXPECT_EQ(events->names, std::vector<std::string>{"error:" + std::to_string(KYNLoader::kRefusedCode)});
}

}  // namespace

// The emoji store service against the devserver's CGI backend on loopback: the list, the obtain of
// a package with its install configuration, refusals, a missing id, overlapping callers (each
// answered by its own reply) and answers to other commands.

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/richtext/emoji/THEmojiService.h"
#include "app/richtext/emoji/tests/EmojiTestSupport.h"

namespace {

using platform::Value;

class EmojiServiceTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    emojitest::installEmojiStore();
    backend->withWorld([](CgiCoupleWorld& w) {
      w.emojiStore = CgiEmojiStore::standard("http://127.0.0.1:9/emoji/");
      return 0;
    });
    emoji = THEmojiService::sharedService();
  }
  std::shared_ptr<THEmojiService> emoji;
};

TEST_F(EmojiServiceTest, ListsAndObtains) {
  std::shared_ptr<THEmojiServiceResponse> list, obtained;
  // The block is called later; pump runs the loop until the condition holds or gives up.
  emoji->getEmojiPackagesWithBlock([&](const auto& r) { list = r; });
  ASSERT_TRUE(pump([&] { return list != nullptr; }));
  ASSERT_TRUE(list->success());
  ASSERT_TRUE(list->emojiPackages);
  // The standard store lists 5 packages, and 101 comes first.
  ASSERT_EQ(list->emojiPackages->size(), 5u);
  EXPECT_EQ((*list->emojiPackages)[0]->identifier, "101");
  EXPECT_EQ((*list->emojiPackages)[0]->name, "萌兔");
  EXPECT_EQ((*list->emojiPackages)[0]->width, 120);
  // A list reply carries no download URL, and the obtain reply below carries no package list.
  EXPECT_FALSE(list->downloadUrl);

  emoji->buyEmojiPackageWithIdentifier(std::string("102"), [&](const auto& r) { obtained = r; });
  ASSERT_TRUE(pump([&] { return obtained != nullptr; }));
  ASSERT_TRUE(obtained->success());
  EXPECT_EQ(obtained->downloadUrl, "http://127.0.0.1:9/emoji/gif.zip");
  EXPECT_FALSE(obtained->emojiPackages);
  // sourceData keeps the raw reply, so the install configuration (itemarr) reaches the caller
  // along with the URL.
  const Value& items = obtained->sourceData()["itemarr"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.at(0)["gif2x"].string(), "g1.gif");
  EXPECT_EQ(items.at(0)["itemtype"].int64Value(), 2);
  // Both calls went to the same CGI, counted twice, each with the same business command.
  EXPECT_EQ(backend->requestCount("twyn_suitemj_store"), 2u);
  EXPECT_EQ(businessCommands(), (std::vector<std::string>{"twyn.cgireq.suitemj", "twyn.cgireq.suitemj"}));
}

TEST_F(EmojiServiceTest, RefusalsAndUnknownPackages) {
  backend->withWorld([](CgiCoupleWorld& w) {
    // The next request to the emoji store is refused.
    w.emojiStore.refusalsNext = 1;
    return 0;
  });
  std::shared_ptr<THEmojiServiceResponse> refused, unknown;
  emoji->getEmojiPackagesWithBlock([&](const auto& r) { refused = r; });
  ASSERT_TRUE(pump([&] { return refused != nullptr; }));
  // The refusal's code 1005 and the server's message reach the caller unchanged.
  EXPECT_EQ(refused->code(), 1005);
  EXPECT_EQ(refused->message(), "表情商店暂不可用");
  EXPECT_FALSE(refused->emojiPackages);
  // 777 is not in the store: the reply is not a success and carries no URL.
  emoji->buyEmojiPackageWithIdentifier(std::string("777"), [&](const auto& r) { unknown = r; });
  ASSERT_TRUE(pump([&] { return unknown != nullptr; }));
  EXPECT_FALSE(unknown->success());
  EXPECT_FALSE(unknown->downloadUrl);
}

TEST_F(EmojiServiceTest, WithoutAnIdNothingIsSent) {
  bool called = false;
  emoji->buyEmojiPackageWithIdentifier(std::nullopt, [&](const auto&) { called = true; });
  // Draining the main loop lets any queued callback run before the checks, so "not called" is
  // meaningful.
  platform::RunLoop::main()->drain();
  EXPECT_FALSE(called);
  EXPECT_EQ(backend->requestCount("twyn_suitemj_store"), 0u);
  auto logger = KynLogger::instance();
  // Flushing first makes the buffered log text readable.
  logger->flush();
  EXPECT_NE(logger->curLogString().find(THEmojiService::kNoIdentifierLog), std::string::npos);
}

TEST_F(EmojiServiceTest, OverlappingCallersAreEachAnswered) {
  int first = 0, second = 0;
  emoji->getEmojiPackagesWithBlock([&](const auto&) { ++first; });
  emoji->getEmojiPackagesWithBlock([&](const auto&) { ++second; });
  ASSERT_TRUE(pump([&] { return first + second == 2; }));
  // Draining after both answers catches any late extra call, so each count must stay at exactly 1.
  platform::RunLoop::main()->drain();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(EmojiServiceTest, AnswersToOtherCommandsCallNoBlock) {
  // Replies tagged with command "2" or with an empty command call no block, even when the data
  // looks like a successful list.
  for (const char* cmd : {"2", ""}) {
    SNSResponseProtocol protocol;
    protocol.setIsSuccess(true);
    protocol.setRawData(platform::dataFromString(R"({"code":0,"suitarr":[]})"));
    Value params = Value::emptyDictionary();
    params.set("cmd", cmd);
    protocol.setRequestParam(params);
    bool called = false;
    THEmojiService::handleResponse(protocol, [&](const auto&) { called = true; });
    EXPECT_FALSE(called) << cmd;
  }
}

// Refuses to send every request it is asked about.
class EmojiRefusingPlugin : public SNSRequestServicePlugin {
 public:
  std::optional<bool> serviceShouldSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) override {
    return false;
  }
};

// A request that is never sent, or withdrawn before its answer, still answers its caller once:
// as no answer (with its text) when refused, as cancelled (nothing to show) when withdrawn.
TEST_F(EmojiServiceTest, RequestsNotSentOrWithdrawnAreAnsweredOnce) {
  std::vector<std::shared_ptr<THEmojiServiceResponse>> listed, obtained;
  emoji->getEmojiPackagesWithBlock([&](const auto& r) { listed.push_back(r); });
  emoji->buyEmojiPackageWithIdentifier(std::string("102"), [&](const auto& r) { obtained.push_back(r); });
  // Both requests are withdrawn before the main loop has run.
  SNSRequestService::sharedService()->cancelAllRequest();
  platform::RunLoop::main()->drain();
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_EQ(obtained.size(), 1u);
  EXPECT_TRUE(listed[0]->cancelled());
  EXPECT_FALSE(listed[0]->message());
  EXPECT_TRUE(obtained[0]->cancelled());
  EXPECT_FALSE(obtained[0]->downloadUrl);

  SNSRequestService::sharedService()->addPlugin(std::make_shared<EmojiRefusingPlugin>());
  emoji->buyEmojiPackageWithIdentifier(std::string("102"), [&](const auto& r) { obtained.push_back(r); });
  ASSERT_TRUE(pump([&] { return obtained.size() == 2; }));
  // A request the plugin refused answers with kNoAnswerCode and is not a success.
  EXPECT_EQ(obtained[1]->code(), THBaseServiceResponse::kNoAnswerCode);
  EXPECT_FALSE(obtained[1]->success());
  // After a further drain the counts are unchanged: one answer per request.
  platform::RunLoop::main()->drain();
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_EQ(obtained.size(), 2u);
}

}  // namespace

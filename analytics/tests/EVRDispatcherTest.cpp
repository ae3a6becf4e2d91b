/*
 * Exercises the dispatcher that posts batches of event texts to the server started by the fixture.
 * The texts are joined into one JSON array and enciphered with RC4. From 256 bytes on, the body is
 * also gzipped behind a 4-byte length. Each test sends through the dispatcher singleton and waits
 * with idle() for the asynchronous send to finish. It then reads back what the server decoded,
 * refused or logged. Success or failure reaches the caller only through the completion callback,
 * which sendBatch turns into a return value.
 */
#include "EVRTestSupport.h"
#include "analytics/EVRCustomEvent.h"
#include "analytics/EVRDataConfigHolder.h"
#include "analytics/EVRDispatcher.h"
#include "analytics/EVRErrorEvent.h"
#include "analytics/EVRHelper.h"
#include "platform/foundation/Json.h"

namespace {

using evrtest::EVRTest;
using platform::Value;

class EVRDispatcherTest : public EVRTest {
 protected:
  // Sends the texts as one batch and answers the callback's verdict.
  bool sendBatch(std::vector<std::string> texts) {
    // Stays empty unless the callback runs, so a send that never answers fails the has_value check
    // and reads as false.
    std::optional<bool> verdict;
    EVRDispatcher::getInstance()->send(std::move(texts), [&](bool ok) { verdict = ok; });
    // The send is asynchronous, so the verdict can be read only after idle() has drained the
    // queued work.
    EXPECT_TRUE(idle());
    EXPECT_TRUE(verdict.has_value());
    return verdict.value_or(false);
  }
  // A JSON object text of exactly `size` bytes.
  static std::string objectOfSize(size_t size) {
    std::string head = "{\"p\":\"";
    // The head is six bytes and the tail two, leaving size - 8 filler bytes; for example, 253
    // gives 245 'q's. size must be at least 8, or the unsigned subtraction wraps.
    return head + std::string(size - head.size() - 2, 'q') + "\"}";
  }
};

TEST_F(EVRDispatcherTest, BodiesFrom256BytesOnAreCompressedBehindTheirLength) {
  auto& server = startServer();
  // "[" + text + "]": 255 and 256 bytes.
  ASSERT_TRUE(sendBatch({objectOfSize(253)}));
  ASSERT_TRUE(sendBatch({objectOfSize(254)}));
  auto batches = server.batches();
  ASSERT_EQ(batches.size(), 2u);
  // Below the threshold the body is only enciphered, so its framed size equals the 255-byte text.
  EXPECT_EQ(batches[0].contentEncoding, "rc4");
  EXPECT_FALSE(batches[0].compressed);
  EXPECT_EQ(batches[0].framed.size(), 255u);
  EXPECT_EQ(batches[1].contentEncoding, "rc4,gzip");
  EXPECT_TRUE(batches[1].compressed);
  // The declared length is the uncompressed text size, which the server takes from the 4-byte
  // prefix before inflating.
  EXPECT_EQ(batches[1].declaredLength, 256u);
  EXPECT_EQ(batches[1].text, "[" + objectOfSize(254) + "]");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/mstat/report");
  EXPECT_EQ(requests[0].header("content-type"), "json");
  EXPECT_EQ(requests[0].header("connection"), "keep-alive");
  // On the wire the body is enciphered: it is not the text.
  EXPECT_NE(platform::stringFromData(requests[0].body), "[" + objectOfSize(253) + "]");

  // The framing alone: deciphering gives the 4-byte length, then gzip.
  std::string encoding;
  // frameBody can be called on its own: it reports the chosen encoding through the out-parameter,
  // and its result is checked before being dereferenced.
  auto framed = EVRDispatcher::frameBody(platform::dataFromString(std::string(1000, 'a')), &encoding);
  ASSERT_TRUE(framed);
  EXPECT_EQ(encoding, "rc4,gzip");
  // Deciphering in place undoes the outermost step, exposing the length prefix and the gzip stream
  // beneath it.
  EVRHelper::ChiperRC4(*framed);
  // The prefix is big-endian, so 1000 reads back as bytes 00 00 03 E8.
  EXPECT_EQ((*framed)[0] << 24 | (*framed)[1] << 16 | (*framed)[2] << 8 | (*framed)[3], 1000);
  platform::Data inflated;
  // GUnzip returns 0 on success, and the subspan skips the 4-byte prefix.
  ASSERT_EQ(EVRHelper::GUnzip(platform::ByteView(*framed).subspan(4), &inflated), 0);
  EXPECT_EQ(inflated, platform::dataFromString(std::string(1000, 'a')));
}

TEST_F(EVRDispatcherTest, BatchJoinsTextsInOrder) {
  auto& server = startServer();
  ASSERT_TRUE(sendBatch({"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}));
  // The texts are joined with commas in the order given and are not re-encoded.
  EXPECT_EQ(server.batches().at(0).text, "[{\"n\":1},{\"n\":2},{\"n\":3}]");
  // An empty batch sends nothing and never answers.
  bool called = false;
  EVRDispatcher::getInstance()->send({}, [&](bool) { called = true; });
  ASSERT_TRUE(idle());
  EXPECT_FALSE(called);
  // Only the first batch reached the server, so the empty send posted nothing.
  EXPECT_EQ(server.postCount(), 1u);
}

TEST_F(EVRDispatcherTest, FailuresAreReportedToTheCaller) {
  auto& server = startServer();
  evrtest::LogCapture log;
  // A 503 reply is a failure: the callback gets false, and the status is logged.
  server.setReplyStatus(503);
  EXPECT_FALSE(sendBatch({"{}"}));
  EXPECT_TRUE(log.contains("Receive invalid response:503"));
  EXPECT_TRUE(log.contains("[ERROR]statistics service failing on purpose"));

  server.setReplyStatus(200);
  // With status 200 restored, a connection reset before any reply is also answered with false,
  // through the send-failure log path.
  server.failNextConnections(Fault::reset());
  EXPECT_FALSE(sendBatch({"{}"}));
  EXPECT_TRUE(log.contains("Failed to send request for reason:"));

  // Another key on the server: the body does not decipher to JSON and is refused.
  server.setKey("not the key");
  EXPECT_FALSE(sendBatch({"{}"}));
  // The server counts the refused post but records no batch for it.
  EXPECT_EQ(server.rejectedCount(), 1u);
  EXPECT_TRUE(server.batches().empty());
}

TEST_F(EVRDispatcherTest, RepliesAreDecipheredWhenTheyAnnounceRC4) {
  auto& server = startServer();
  // Configuration carried in replies is applied through this holder, so it is created before any
  // send.
  EVRDataConfigHolder::initSingleton(nullptr);
  Value cfg = Value::emptyDictionary();
  cfg.set("rs", 5);

  // "RC4" in another case still deciphers; the configuration applies.
  Value sdk = Value::emptyDictionary();
  sdk.set("c", cfg);
  sdk.set("v", 1);
  sdk.set("m", "d");
  Value reply = Value::emptyDictionary();
  // The SDK section sits under cfg, keyed "1"; the test relies only on its c.rs value reaching
  // reportStrategy.
  reply.set("cfg", Value(Value::Dictionary{{Value("1"), sdk}}));
  platform::Data body = platform::dataFromString(*platform::Json::write(reply));
  server.setRawReply(body, "RC4");
  ASSERT_TRUE(sendBatch({"{}"}));
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 5);

  // Without the header the reply is used as it came.
  cfg.set("rs", 6);
  sdk.set("c", cfg);
  // The version is raised along with rs before the second reply.
  sdk.set("v", 2);
  reply.set("cfg", Value(Value::Dictionary{{Value("1"), sdk}}));
  server.setRawReply(platform::dataFromString(*platform::Json::write(reply)), "");
  ASSERT_TRUE(sendBatch({"{}"}));
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 6);

  // A reply that is no JSON, or no object, still counts as delivered.
  evrtest::LogCapture log;
  server.setRawReply(platform::dataFromString("not json"), "");
  // A reply that does not parse is logged, but the batch still counts as delivered, because the
  // post itself succeeded.
  EXPECT_TRUE(sendBatch({"{}"}));
  EXPECT_TRUE(log.contains("Decode JSON error :"));
  server.setRawReply(platform::dataFromString("[1]"), "rc4");
  EXPECT_TRUE(sendBatch({"{}"}));
  EXPECT_TRUE(log.contains("Not NSDictionary for decoded object:"));
  // With no reply body at all, the send is still a success.
  server.clearReply();
  EXPECT_TRUE(sendBatch({"{}"}));
}

TEST_F(EVRDispatcherTest, OversizedSingleEventIsDroppedAsIfSent) {
  auto& server = startServer();
  evrtest::LogCapture log;
  auto event = std::make_shared<EVRCustomEvent>();
  event->setEventID("big");
  // A 5000-character argument pushes the event text past a size check made before anything is
  // posted.
  event->setArgs(Value(Value::Array{Value(std::string(5000, 'x'))}));
  std::optional<bool> verdict;
  EVRDispatcher::getInstance()->sendEvent(event, [&](bool ok) { verdict = ok; });
  ASSERT_TRUE(idle());
  // The oversized event is answered with true, so the caller treats it as done, yet no post is
  // made.
  EXPECT_EQ(verdict, true);
  EXPECT_EQ(server.postCount(), 0u);
  EXPECT_TRUE(log.contains("[ERROR]Too large event content length to report:"));

  // An error event of that length goes.
  auto error = std::make_shared<EVRErrorEvent>();
  // An error event of the same length is not refused, so the size check does not stop it at this
  // length.
  error->setError(std::string(5000, 'e'));
  verdict.reset();
  EVRDispatcher::getInstance()->sendEvent(error, [&](bool ok) { verdict = ok; });
  ASSERT_TRUE(idle());
  EXPECT_EQ(verdict, true);
  ASSERT_EQ(server.events().size(), 1u);
  // et 3 marks the error event in the batch the server decoded.
  EXPECT_EQ(server.events()[0]["et"].int64Value(), 3);
}

}  // namespace

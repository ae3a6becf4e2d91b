/*
 * Tests the online configuration: how one entry decodes, which keys of a reply change the SDK
 * configuration, the version rule for replacing and storing, and how malformed replies and bad
 * stored content are turned away. Each test gets its holder from initSingleton, and reply() wraps
 * entries under "cfg" with type keys "1" and "2", then waits for the queued work to finish.
 */
#include "EVRTestSupport.h"
#include "analytics/EVRDataConfigHolder.h"
#include "platform/foundation/Json.h"

namespace {

using evrtest::EVRTest;
using platform::Value;

// The digest defaults to a text, so a test can drop it with nullopt or pass a value of the wrong
// kind.
Value entry(const Value& content, const Value& version, std::optional<Value> md5 = Value("digest")) {
  Value e = Value::emptyDictionary();
  e.set("c", content);
  e.set("v", version);
  if (md5) e.set("m", *md5);
  return e;
}

Value object(std::initializer_list<std::pair<const char*, Value>> fields) {
  Value o = Value::emptyDictionary();
  for (const auto& [k, v] : fields) o.set(k, v);
  return o;
}

class EVRDataConfigTest : public EVRTest {
 protected:
  void SetUp() override {
    EVRTest::SetUp();
    holder = EVRDataConfigHolder::initSingleton(nullptr);
  }
  void reply(const Value& one, std::optional<Value> two = std::nullopt) {
    Value cfg = Value::emptyDictionary();
    cfg.set("1", one);
    if (two) cfg.set("2", *two);
    // Waiting for idle lets the queued storing finish before the test checks anything.
    holder->updateOnlineConfig(object({{"cfg", cfg}}));
    ASSERT_TRUE(idle());
  }
  std::shared_ptr<EVRDataConfigHolder> holder;
};

TEST_F(EVRDataConfigTest, DecodingNeedsContentVersionAndDigestOfTheirKinds) {
  evrtest::LogCapture log;
  EVRDataConfig config;
  // Without the digest, decoding fails.
  EXPECT_FALSE(config.decode(entry(Value::emptyDictionary(), 1, std::nullopt)));
  EXPECT_TRUE(log.lines().empty());  // a missing key fails without a log line
  EXPECT_FALSE(config.decode(Value("not a dictionary")));

  // Each key of the wrong kind fails and logs a line naming that key.
  EXPECT_FALSE(config.decode(entry(Value("text"), 1)));
  EXPECT_TRUE(log.contains("Not NSDictionary for decoded config content:"));
  EXPECT_FALSE(config.decode(entry(Value::emptyDictionary(), Value("1"))));
  EXPECT_TRUE(log.contains("Not NSDictionary for decoded config version:"));
  EXPECT_FALSE(config.decode(entry(Value::emptyDictionary(), 1, Value(5))));
  EXPECT_TRUE(log.contains("Not NSDictionary for decoded config md5:"));

  ASSERT_TRUE(config.decode(entry(object({{"rs", 2}}), 7)));
  // Content is kept as compact JSON text.
  EXPECT_EQ(config.content(), "{\"rs\":2}");
  EXPECT_EQ(config.version(), 7u);
  EXPECT_EQ(config.md5(), "digest");
  Value out = Value::emptyDictionary();
  config.encodeWithNoContent(&out);
  EXPECT_EQ(out["v"].int64Value(), 7);
  // Called with null only to show that it returns.
  config.encodeWithNoContent(nullptr);
}

TEST_F(EVRDataConfigTest, ReportStrategyChangesOnlyForAPositiveNumber) {
  struct Case {
    Value rs;
    int32_t strategy;
  } cases[] = {{Value(0), 3}, {Value("5"), 3}, {Value(-1), 3}, {Value(9), 9}, {Value(2), 2}};
  uint32_t version = 0;
  for (const auto& c : cases) {
    EVRConfig::getInstance().setReportStrategy(3);
    // Each reply carries a higher version, so it is applied.
    reply(entry(object({{"rs", c.rs}}), ++version));
    EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), c.strategy) << c.rs.description();
  }
}

TEST_F(EVRDataConfigTest, HibernationPutsThisVersionAndOlderToSleep) {
  struct Case {
    const char* version;
    bool enabled;
  } cases[] = {{"1.2.0", true}, {"1.2.1", false}, {"1.10", false}, {"1.2.2", false}, {"1", true}};
  uint32_t version = 0;
  for (const auto& c : cases) {
    EVRConfig::getInstance().setStatEnable(true);
    reply(entry(object({{"__HIBERNATE__", Value(c.version)}}), ++version));
    EXPECT_EQ(EVRConfig::getInstance().statEnable(), c.enabled) << c.version;
  }
}

TEST_F(EVRDataConfigTest, OnlyHigherVersionsReplaceAndAreStored) {
  EVRConfig::getInstance().setDebugEnable(true);
  evrtest::LogCapture log;
  // rs sets the strategy, and other keys such as color become custom properties; unknown names
  // fall back to the default given.
  reply(entry(object({{"rs", 2}}), 5), entry(object({{"color", "red"}}), 1));
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 2);
  EXPECT_EQ(EVRConfig::getInstance().getCustomProperty("color", "none").string(), "red");
  EXPECT_EQ(EVRConfig::getInstance().getCustomProperty("size", "none").string(), "none");
  EXPECT_EQ(holder->getAppProperty("color").string(), "red");

  reply(entry(object({{"rs", 4}}), 5));  // same version: neither applied nor stored
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 2);
  EXPECT_TRUE(log.contains("[WARN]Local has version:5 for config:1, while remote has version:5"));

  std::vector<uint32_t> stored;
  EVRStore::getInstance()->loadConfig([&](const EVRDataConfig& c) { stored.push_back(c.version()); });
  // One stored config per type; the rejected repeat of version 5 added nothing.
  EXPECT_EQ(stored, (std::vector<uint32_t>{5, 1}));
}

TEST_F(EVRDataConfigTest, MalformedRepliesChangeNothing) {
  evrtest::LogCapture log;
  // Each reply is wrong at a different level: no dictionary, "cfg" that is text, an entry that is
  // a number, and content that is an array.
  holder->updateOnlineConfig(Value());
  holder->updateOnlineConfig(object({{"cfg", Value("text")}}));
  holder->updateOnlineConfig(object({{"cfg", object({{"1", Value(3)}})}}));
  reply(entry(Value(Value::Array{}), 1));
  EXPECT_TRUE(log.contains("[ERROR]Failed to decode config for "));
  EXPECT_FALSE(holder->getConfig(1));
  EXPECT_FALSE(holder->getConfig(3));
  // The strategy keeps the value it had before.
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 3);
}

TEST_F(EVRDataConfigTest, StoredContentThatIsNoObjectIsReportedAsAnAppError) {
  evrtest::LogCapture log;
  EVRDataConfig config;
  config.setType(1);
  // setConfig parses the stored content, and an array is rejected with a log line naming its kind.
  config.setContent("[1,2]");
  config.setVersion(1);
  holder->setConfig(config);
  EXPECT_TRUE(log.contains("Not NSDictionary for decoded response config object:array"));
  // Text that is not JSON fails parsing with its own log line.
  config.setContent("{broken");
  holder->setConfig(config);
  EXPECT_TRUE(log.contains("Decode response config JSON error :"));
  // Neither rejected content leaves a config for type 1.
  EXPECT_FALSE(holder->getConfig(1));
}

}  // namespace

/*
 * Checks the JSON that each event type produces from toJsonString. Every event carries a common
 * header, which is read from the configuration and environment at encoding time, plus per-type
 * fields keyed by short names. The json() helper parses the text back into a dictionary so that
 * single fields can be compared. Some encoders write values back into the event, such as the
 * referrer and the sampling rate. The configuration, network status and held SDK configuration are
 * global, so each test sets them before encoding.
 */
#include "EVRTestSupport.h"
#include "analytics/EVRAdditionEvent.h"
#include "analytics/EVRCustomEvent.h"
#include "analytics/EVRDataConfigHolder.h"
#include "analytics/EVRErrorEvent.h"
#include "analytics/EVRGameUserEvent.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRMonitorStatEvent.h"
#include "analytics/EVRPageView.h"
#include "analytics/EVRSessionEnv.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace {

using evrtest::EVRTest;
using platform::Value;

Value json(EVREvent& event) {
  // An event that cannot be encoded gives an empty string, which fails to parse; the EXPECT then
  // fails, and a null Value is returned.
  auto parsed = platform::Json::parse(event.toJsonString());
  EXPECT_TRUE(parsed && parsed->isDictionary());
  return parsed.value_or(Value());
}

class EVREventEncoding : public EVRTest {};

TEST_F(EVREventEncoding, CommonHeaderIsReadWhenTheTextIsMade) {
  // The clock sits half a second past a whole second, so the test shows that ts is truncated to
  // whole seconds.
  platform::ManualClockScope clock(1767225600.5);
  EVRConfig& config = EVRConfig::getInstance();
  EVRCustomEvent event;
  event.setSid(77);
  event.setEventID("open");
  Value first = json(event);
  EXPECT_EQ(first["ts"].int64Value(), 1767225600);
  EXPECT_EQ(first["si"].int64Value(), 77);
  EXPECT_EQ(first["idx"].int64Value(), 1);  // the first event encoded in the process
  EXPECT_EQ(first["sv"].string(), "1.2.1");
  EXPECT_EQ(first["ut"].int64Value(), 0);
  EXPECT_EQ(first["ch"].string(), "appstore");
  EXPECT_EQ(first["mc"].string(), EVRHelper::getMacAddress());
  EXPECT_EQ(first["ui"].string(), EVRHelper::getInstance()->getEnv().deviceid());
  // 1000 is the custom-event type; the other types in these tests are 1, 2, 3, 1001, 1002 and
  // 1003.
  EXPECT_EQ(first["et"].int64Value(), 1000);
  // Optional header fields are left out, not written empty, while their source is unset.
  for (const char* absent : {"cui", "cav", "ky", "ifa", "ifv", "ar", "kv", "du"}) {
    EXPECT_FALSE(first.contains(absent)) << absent;
  }

  config.setCustomerUserID("u-1");
  config.setCustomerAppVersion("9.9");
  config.setAppkey("k1|k2");
  // Clearing the channel drops ch entirely, replacing the default "appstore".
  config.setChannel(std::nullopt);
  Value second = json(event);
  // idx counts encodings, not events: encoding the same event again takes the next number.
  EXPECT_EQ(second["idx"].int64Value(), 2);
  EXPECT_EQ(second["cui"].string(), "u-1");
  EXPECT_EQ(second["cav"].string(), "9.9");
  EXPECT_EQ(second["ky"].string(), "k1|k2");
  EXPECT_FALSE(second.contains("ch"));
}

TEST_F(EVREventEncoding, SessionEnvironmentKeepsItsFactsInsideEv) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  EVRSessionEnv env;
  Value j = json(env);
  // The session environment moves sv and ch out of the header into ev and reports et 2.
  EXPECT_EQ(j["et"].int64Value(), 2);
  EXPECT_FALSE(j.contains("sv"));
  EXPECT_FALSE(j.contains("ch"));
  EXPECT_TRUE(j.contains("ut"));
  EXPECT_FALSE(j.contains("jb"));
  const Value& ev = j["ev"];
  EXPECT_EQ(ev["sv"].string(), "1.2.1");
  EXPECT_EQ(ev["ch"].string(), "appstore");
  EXPECT_EQ(ev["cn"].string(), "WIFI");
  EXPECT_EQ(ev["os"].int64Value(), 2);
  EXPECT_EQ(ev["sr"].string(), "640x960");  // the screen in pixels
  EXPECT_EQ(ev["pl"].string(), "iPhone OS");
  EXPECT_FALSE(ev.contains("op"));
  // No configuration held.
  EXPECT_EQ(platform::Json::write(j["cfg"]).value_or(""), "{\"1\":{},\"2\":{}}");

  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  // Network status is read at each encoding, so the same object follows it, and no network leaves
  // cn out.
  EXPECT_EQ(json(env)["ev"]["cn"].string(), "CellNetwork");
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  EXPECT_FALSE(json(env)["ev"].contains("cn"));

  // With a held SDK configuration its version is announced.
  auto holder = EVRDataConfigHolder::initSingleton(nullptr);
  // Only the version of a held configuration is announced, under its type key; type 2 stays empty.
  EVRDataConfig sdk;
  sdk.setType(1);
  sdk.setContent("{}");
  sdk.setVersion(4);
  holder->setConfig(sdk);
  EXPECT_EQ(platform::Json::write(json(env)["cfg"]).value_or(""), "{\"1\":{\"v\":4},\"2\":{}}");
}

TEST_F(EVREventEncoding, PageViewReferrer) {
  EVRPageView view;
  view.setPage("home");
  view.setDuration(3);
  Value j = json(view);
  EXPECT_EQ(j["et"].int64Value(), 1);
  EXPECT_EQ(j["pi"].string(), "home");
  EXPECT_EQ(j["du"].int64Value(), 3);
  // Without a referrer, rf is absent.
  EXPECT_FALSE(j.contains("rf"));
  // A referrer equal to the page itself is encoded as "-", and encoding stores "-" back into the
  // event.
  view.setRefer("home");
  EXPECT_EQ(json(view)["rf"].string(), "-");
  EXPECT_EQ(view.refer(), "-");  // written back into the event
  view.setRefer("chat");
  // Any other referrer passes through unchanged.
  EXPECT_EQ(json(view)["rf"].string(), "chat");
}

TEST_F(EVREventEncoding, ErrorTextKeepsAtMostOneHundredLines) {
  auto lines = [](int n) {
    // Builds n lines joined by newlines, with no trailing newline.
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    return text;
  };
  EVRErrorEvent error;
  error.setAttr(1);
  error.setError(lines(150));
  Value j = json(error);
  EXPECT_EQ(j["er"].string(), lines(100));
  EXPECT_EQ(j["ea"].int64Value(), 1);
  // av is the app version from the helper's environment.
  EXPECT_EQ(j["av"].string(), EVRHelper::getInstance()->getEnv().app_version());
  error.setError(lines(100));
  EXPECT_EQ(json(error)["er"].string(), lines(100));
  // A trailing newline is kept, since this text is far below the line cap.
  error.setError("trailing\n");
  EXPECT_EQ(json(error)["er"].string(), "trailing\n");
}

TEST_F(EVREventEncoding, CustomEventsCarryArgumentsPropertiesAndDuration) {
  EVRCustomEvent event;
  event.setEventID("share");
  event.setArgs(Value(Value::Array{Value("a"), Value(2)}));
  Value j = json(event);
  // Arguments are written as a JSON array that keeps each value's type.
  EXPECT_EQ(platform::Json::write(j["ar"]).value_or(""), "[\"a\",2]");
  EXPECT_FALSE(j.contains("du"));
  Value props = Value::emptyDictionary();
  props.set("k", "v");
  event.setKvs(props);
  // du appears only once a duration is set, and kv carries the properties dictionary as given.
  event.setDuration(5);
  j = json(event);
  EXPECT_EQ(j["kv"]["k"].string(), "v");
  EXPECT_EQ(j["du"].int64Value(), 5);
}

TEST_F(EVREventEncoding, MonitorStatNumbersAreSigned32Bit) {
  auto stat = std::make_shared<EVRAppMonitorStat>();
  stat->setInterface("twynapp.upload.action");
  // 4294967297 is 2^32 + 1, so keeping only the low 32 bits gives tm 1.
  stat->setConsumedMilliseconds(4294967297ull);
  stat->setRequestPackageSize(3000000000u);
  stat->setResponsePackageSize(12);
  stat->setReturnCode(-408);
  stat->setResultType(2);
  EVRMonitorStatEvent event;
  event.setStat(stat);
  Value j = json(event);
  EXPECT_EQ(j["na"].string(), "twynapp.upload.action");
  EXPECT_EQ(j["tm"].int64Value(), 1);
  // 3000000000 does not fit a signed 32-bit int and comes out negative, as the static_cast shows.
  EXPECT_EQ(j["rq"].int64Value(), static_cast<int32_t>(3000000000u));
  EXPECT_EQ(j["rp"].int64Value(), 12);
  EXPECT_EQ(j["rc"].int64Value(), -408);
  EXPECT_EQ(j["rt"].int64Value(), 2);
  // The unset sampling rate is encoded as 1 and also written back into the stat.
  EXPECT_EQ(j["sp"].int64Value(), 1);
  EXPECT_EQ(stat->sampling(), 1u);  // written back
  EXPECT_EQ(j["cn"].string(), "CellNetwork");

  // Clearing the interface drops na, while the event type stays 1002.
  stat->setInterface(std::nullopt);
  j = json(event);
  EXPECT_FALSE(j.contains("na"));
  EXPECT_EQ(j["et"].int64Value(), 1002);
}

TEST_F(EVREventEncoding, AccountAndGameUser) {
  EVRAdditionEvent account;
  // lumo appears only once it is set in the configuration.
  EXPECT_FALSE(json(account).contains("lumo"));
  EVRConfig::getInstance().setLumo("12345");
  EXPECT_EQ(json(account)["lumo"].string(), "12345");

  EVRGameUserEvent game;
  game.setUid("g1");
  game.setLevel("3");
  Value j = json(game);
  EXPECT_EQ(j["gid"].string(), "g1");
  EXPECT_EQ(j["lev"].string(), "3");
  // The unset wod field is left out.
  EXPECT_FALSE(j.contains("wod"));
  EXPECT_EQ(j["et"].int64Value(), 1003);
}

TEST_F(EVREventEncoding, ValueJsonCannotCarryGivesNoText) {
  evrtest::LogCapture log;
  EVRCustomEvent event;
  event.setEventID("bytes");
  // Binary data has no JSON form, so encoding fails: the text is empty, and the logged error names
  // the event type.
  event.setArgs(Value(Value::Array{Value(platform::Data{1, 2})}));
  EXPECT_EQ(event.toJsonString(), "");
  EXPECT_TRUE(log.contains("[ERROR]Failed to encode event of type 1000"));
}

}  // namespace

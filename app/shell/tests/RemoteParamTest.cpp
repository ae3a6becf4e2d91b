// The remote-control parameter read from its JSON text: objects only, "date" only as a number,
// "url" as text (a number taken as its text), and the bounds on the text and the url. The push of
// type 101672956 hands its order to the remote-control service through the dispatcher.

#include <gtest/gtest.h>

#include "NotificationCenterTestAccess.h"
#include "app/shell/THAccount.h"
#include "app/shell/extras/THShellExtras.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/home/THServerRemoteParam.h"
#include "app/shell/push/THNotificationCenter.h"
#include "platform/foundation/Json.h"

namespace {

TEST(RemoteParamTest, ReadsObjectsOnly) {
  struct Case {
    std::optional<std::string> text;
    bool param;
    std::optional<std::string> url;
    std::optional<double> date;
  } cases[] = {
      {std::nullopt, false, std::nullopt, std::nullopt},
      {std::string(""), false, std::nullopt, std::nullopt},
      {std::string("remove"), false, std::nullopt, std::nullopt},
      {std::string("[1, 2]"), false, std::nullopt, std::nullopt},
      // A push whose parameter was sent as a JSON string holding the object: not an object itself.
      {std::string(R"("{\"url\": \"remove\"}")"), false, std::nullopt, std::nullopt},
      {std::string("{}"), true, std::nullopt, std::nullopt},
      {std::string(R"({"url": "remove"})"), true, std::string("remove"), std::nullopt},
      {std::string(R"({"date": 1767225600, "url": "http://cgi.twynhome.com/log"})"), true,
       std::string("http://cgi.twynhome.com/log"), 1767225600.0},
      {std::string(R"({"date": 1.5e3})"), true, std::nullopt, 1500.0},
      {std::string(R"({"date": "1767225600"})"), true, std::nullopt, std::nullopt},
      {std::string(R"({"url": 5})"), true, std::string("5"), std::nullopt},
      {std::string(R"({"url": null})"), true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto param = THServerRemoteParam::paramWithString(c.text);
    const std::string shown = c.text.value_or("(nil)");
    ASSERT_EQ(param != nullptr, c.param) << shown;
    if (!param) continue;
    EXPECT_EQ(param->sourceParam, *c.text);
    EXPECT_EQ(param->url, c.url) << shown;
    EXPECT_EQ(param->date.has_value(), c.date.has_value()) << shown;
    if (param->date && c.date) {
      EXPECT_EQ(param->date->timeIntervalSince1970(), *c.date) << shown;
    }
  }
}

TEST(RemoteParamTest, OversizedTextsAndUrlsAreRefused) {
  const std::string longUrl(THServerRemoteParam::kMaxUrlBytes + 1, 'a');
  auto param = THServerRemoteParam::paramWithString(R"({"date": 1, "url": ")" + longUrl + R"("})");
  ASSERT_TRUE(param);
  EXPECT_FALSE(param->url);
  EXPECT_TRUE(param->date);
  const std::string padding(THServerRemoteParam::kMaxParamBytes, ' ');
  EXPECT_FALSE(THServerRemoteParam::paramWithString(R"({"url": "remove"})" + padding));
}

TEST(RemoteControlPushTest, TheDispatcherHandsTheOrderToTheService) {
  THShellExtras::registerClasses();
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  std::vector<std::string> orders;
  THServerRemoteControlService::sharedServiceRemoteControlService()->setExecutor(
      [&](int32_t flags, const std::optional<std::string>& param) {
        orders.push_back(std::to_string(flags) + " " + param.value_or("(nil)"));
      });
  auto center = THNotificationCenter::defaultCenter();
  struct Case {
    const char* data;  // the push's "data" as JSON, or null for none
    const char* order;  // what reaches the service, or null for nothing
  } cases[] = {
      {R"({"controlflags": 36, "controlparam": "{\"url\": \"remove\"}"})", R"(36 {"url": "remove"})"},
      {R"({"controlflags": 128})", "128 (nil)"},
      // A parameter sent as an object is not the parameter's text: no parameter.
      {R"({"controlflags": 128, "controlparam": {"url": "remove"}})", "128 (nil)"},
      {R"({"controlflags": "36"})", nullptr},
      {R"({"controlparam": "{}"})", nullptr},
      {nullptr, nullptr},
  };
  int64_t ts = 5000;
  for (const auto& c : cases) {
    orders.clear();
    platform::Value aps = platform::Value::emptyDictionary();
    aps.set("alert", "");
    if (c.data) aps.set("data", platform::Json::parse(c.data).value_or(platform::Value()));
    platform::Value payload = platform::Value::emptyDictionary();
    payload.set("aps", aps);
    payload.set("type", 101672956);
    payload.set("ts", ++ts);
    THNotificationCenterTestAccess::receive(*center, payload, false);
    if (c.order) {
      EXPECT_EQ(orders, std::vector<std::string>{c.order}) << (c.data ? c.data : "(none)");
    } else {
      EXPECT_TRUE(orders.empty()) << (c.data ? c.data : "(none)");
    }
  }
}

}  // namespace

// The remote-control order on the devserver: "remote" sets what the account's main page carries
// ("controlflags", "controlparam"), "logs" reads what the app's log upload left with the
// "twyn_log_upload" CGI (the latest few); bad commands change nothing.

#include <gtest/gtest.h>

#include "devserver/cgi/CgiBackend.h"
#include "devserver/control/DevControl.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Parses one control command from fixed JSON text; the dereference relies on every literal below
// parsing.
Value remoteCommand(const std::string& text) {
  return *platform::Json::parse(text);
}

// Makes one CGI request for account 10001 straight through the backend, as if it came over
// "twyn.cgireq", and returns the reply's JSON.
Value remoteCgi(CgiBackend& backend, const char* cgi, std::map<std::string, std::string> params) {
  CgiRequest request;
  request.command = "twyn.cgireq";
  request.cgi = cgi;
  request.uin = 10001;
  request.params = std::move(params);
  return backend.act(request).json;
}

TEST(DevControlRemote, TheMainPageCarriesTheOrderAndTheLogsAreKept) {
  DevWorld world;
  DevControl control(world, nullptr);
  CgiBackend backend;
  control.setCgiBackend(&backend);
  // Every one is refused: a missing uin, a negative flag value, and account 99, which the world
  // does not have, for both "remote" and "logs".
  for (const char* bad : {R"({"cmd":"remote","flags":4})", R"({"cmd":"remote","uin":10001,"flags":-1})",
                          R"({"cmd":"remote","uin":99,"flags":4})", R"({"cmd":"logs","uin":99})"}) {
    EXPECT_FALSE(control.handle(remoteCommand(bad))["ok"].boolValue()) << bad;
  }
  // The param is JSON text carried inside a string, so the main page hands it back as that same
  // string and not as an object.
  ASSERT_TRUE(
      control.handle(remoteCommand(R"({"cmd":"remote","uin":10001,"flags":128,"param":"{\"url\":\"remove\"}"})"))["ok"]
          .boolValue());
  Value page = remoteCgi(backend, "twyn_app_mainpage", {});
  EXPECT_EQ(page["controlflags"].intValue(), 128) << platform::Json::write(page).value_or("");
  EXPECT_EQ(page["controlparam"].string(), R"({"url":"remove"})");
  // "clear" drops only the param; the checks below show the flags staying at 128.
  ASSERT_TRUE(control.handle(remoteCommand(R"({"cmd":"remote","uin":10001,"clear":true})"))["ok"].boolValue());
  page = remoteCgi(backend, "twyn_app_mainpage", {});
  EXPECT_EQ(page["controlflags"].intValue(), 128) << "flags stay until changed";
  EXPECT_FALSE(page.contains("controlparam"));

  // Before any upload, the upload CGI answers a non-zero code.
  EXPECT_NE(remoteCgi(backend, "twyn_log_upload", {})["code"].intValue(), 0) << "no logs";
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(remoteCgi(backend, "twyn_log_upload", {{"logs", "log " + std::to_string(i)}})["code"].intValue(), 0);
  }
  Value logs = control.handle(remoteCommand(R"({"cmd":"logs","uin":10001})"));
  ASSERT_TRUE(logs["ok"].boolValue());
  // Six uploads leave four, oldest first: "log 0" and "log 1" have been dropped, so the list runs
  // from "log 2" to "log 5".
  ASSERT_EQ(logs["result"].array().size(), 4u);
  EXPECT_EQ(logs["result"].array().front().string(), "log 2");
  EXPECT_EQ(logs["result"].array().back().string(), "log 5");
}

}  // namespace

// The devserver's control commands, answered in-process against a world that is not started:
// every malformed command is an error answer, the clock moves only when manual and within bounds.

#include <gtest/gtest.h>

#include "devserver/cgi/CgiBackend.h"
#include "devserver/control/ControlChannel.h"
#include "devserver/control/DevControl.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

Value parse(const std::string& text) {
  return *platform::Json::parse(text);
}

TEST(DevControl, AnswersAndRefusals) {
  DevWorld world;
  platform::ManualClockScope clock;
  DevControl control(world, &clock.clock());

  struct Case {
    std::string command;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"cmd":"push","text":"x"})", false},
      {R"({"cmd":"push","uin":10002,"text":"x"})", true},  // no connection: pushed to none
      {R"({"cmd":"hold"})", false},
      {R"({"cmd":"hold","command":"twyn.chat","count":2})", true},
      {R"({"cmd":"hold","command":"twyn.chat","count":1,"uin":10001})", true},
      {R"({"cmd":"hold","command":"twyn.chat","uin":0})", false},
      {R"({"cmd":"held","count":1,"limit_ms":0})", false},  // nothing held: the wait ends unmet
      {R"({"cmd":"held","count":0})", false},
      {R"({"cmd":"held","count":1,"limit_ms":999999})", false},
      {R"({"cmd":"release"})", false},
      {R"({"cmd":"release","id":99})", false},
      {R"({"cmd":"drop","id":99})", false},
      {R"({"cmd":"advance","seconds":-1})", false},
      {R"({"cmd":"advance","seconds":1e9})", false},
      {R"({"cmd":"advance","seconds":30})", true},
      {R"({"cmd":"frobnicate"})", false},
      {R"({"cmd":"unhold"})", true},
  };
  for (const auto& c : cases) {
    Value answer = control.handle(parse(c.command));
    EXPECT_EQ(answer["ok"].boolValue(), c.ok) << c.command << " -> " << platform::Json::write(answer).value_or("");
  }
  EXPECT_EQ(control.handle(parse(R"({"cmd":"push","uin":10002,"text":"x"})"))["result"]["connections"].int64Value(), 0);

  // The driver's request number comes back; a command's own "id" is its argument.
  Value state = control.handle(parse(R"({"cmd":"state","request":7})"));
  EXPECT_EQ(state["request"].int64Value(), 7);
  Value release = control.handle(parse(R"({"cmd":"release","id":99,"request":8})"));
  EXPECT_EQ(release["request"].int64Value(), 8);
  EXPECT_NE(release["error"].string().find("no held reply 99 "), std::string::npos) << release["error"].string();
  EXPECT_EQ(state["result"]["wallTime"].doubleValue(), 1767225600.0 + 30);
  EXPECT_EQ(state["result"]["accounts"].size(), world.accounts().size());
  EXPECT_EQ(control.handle(parse(R"({"cmd":"held"})"))["result"].size(), 0u);
  EXPECT_FALSE(control.quit());
  EXPECT_TRUE(control.handle(parse(R"({"cmd":"quit"})"))["ok"].boolValue());
  EXPECT_TRUE(control.quit());
}

TEST(DevControl, TheRealClockIsNotAdvanced) {
  DevWorld world;
  DevControl control(world, nullptr);
  Value answer = control.handle(parse(R"({"cmd":"advance","seconds":1})"));
  EXPECT_FALSE(answer["ok"].boolValue());
  EXPECT_NE(answer["error"].string().find("real clock"), std::string::npos);
}

// "cgi" makes an account's request on the server's side: the world changes as if its app had
// asked, the other account is pushed to, and a malformed command changes nothing.
TEST(DevControl, CgiActsForAnAccountAndPushesToTheOther) {
  DevWorld world;
  DevControl control(world, nullptr);
  const std::string byebye = R"({"cmd":"cgi","uin":10002,"cgi":"twyn_pair_byebye","params":{"subcmd":"0"}})";
  EXPECT_FALSE(control.handle(parse(byebye))["ok"].boolValue());  // no backend given

  CgiBackend backend;
  std::vector<uint64_t> pushedTo;
  backend.setPusher([&](uint64_t uin, const platform::Data&) {
    pushedTo.push_back(uin);
    return size_t{1};
  });
  control.setCgiBackend(&backend);
  for (const char* bad : {R"({"cmd":"cgi","cgi":"twyn_pair_byebye"})", R"({"cmd":"cgi","uin":10002})",
                          R"({"cmd":"cgi","uin":10002,"cgi":"twyn_pair_byebye","params":[1]})",
                          R"({"cmd":"cgi","uin":10002,"cgi":"twyn_pair_byebye","params":{"subcmd":0}})"}) {
    EXPECT_FALSE(control.handle(parse(bad))["ok"].boolValue()) << bad;
  }
  EXPECT_TRUE(pushedTo.empty());
  EXPECT_TRUE(backend.withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001) != nullptr; }));

  Value answer = control.handle(parse(byebye));
  ASSERT_TRUE(answer["ok"].boolValue()) << platform::Json::write(answer).value_or("");
  EXPECT_EQ(answer["result"]["code"].intValue(), 0);
  EXPECT_FALSE(backend.withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001) != nullptr; }));
  EXPECT_EQ(pushedTo, (std::vector<uint64_t>{10001}));
  // Checked as the app's request is: parting again is refused with the CGI's own code.
  EXPECT_NE(control.handle(parse(byebye))["result"]["code"].intValue(), 0);
}

}  // namespace

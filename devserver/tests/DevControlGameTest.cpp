// The mini game's state on the devserver: the control channel's "game" sets power, bests and the
// weekly reset; the basic information and the rank lists (couples by week score, the own rank)
// follow; bad commands change nothing.

#include <gtest/gtest.h>

#include "devserver/cgi/CgiBackend.h"
#include "devserver/cgi/CgiGame.h"
#include "devserver/control/DevControl.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

Value gameCommand(const std::string& text) {
  return *platform::Json::parse(text);
}

Value gameCall(CgiBackend& backend, uint64_t uin, const char* cgi, const char* op) {
  CgiRequest request;
  request.command = CgiGameServer::kCommand;
  request.cgi = cgi;
  request.uin = uin;
  request.params = {{"op", op}};
  return backend.act(request).json;
}

TEST(DevControlGame, SetsTheStateThatTheGameCgisAnswer) {
  platform::ManualClockScope clock;
  clock->advanceSeconds(1000000);
  DevWorld world;
  DevControl control(world, nullptr);
  EXPECT_FALSE(control.handle(gameCommand(R"({"cmd":"game","uin":10001,"power":1})"))["ok"].boolValue())
      << "no backend";
  CgiBackend backend;
  control.setCgiBackend(&backend);
  for (const char* bad : {R"({"cmd":"game","power":1})", R"({"cmd":"game","uin":10001,"power":6})",
                          R"({"cmd":"game","uin":10001,"week":-2})", R"({"cmd":"game","uin":10001,"reset":0})",
                          R"({"cmd":"game","uin":10001,"reset":604801})"}) {
    EXPECT_FALSE(control.handle(gameCommand(bad))["ok"].boolValue()) << bad;
  }
  EXPECT_EQ(CgiGameServer::of(backend)->player(10001).power, CgiGameServer::kMaxPower) << "nothing changed";

  Value set = control.handle(gameCommand(R"({"cmd":"game","uin":10001,"power":2,"week":120,"reset":3600})"));
  ASSERT_TRUE(set["ok"].boolValue()) << platform::Json::write(set).value_or("");
  EXPECT_EQ(set["result"]["power"].intValue(), 2);
  EXPECT_EQ(set["result"]["history"].intValue(), 120) << "the all-time best is at least the week's";
  EXPECT_EQ(set["result"]["reset"].intValue(), 3600);
  ASSERT_TRUE(control.handle(gameCommand(R"({"cmd":"game","uin":10002,"week":80})"))["ok"].boolValue());
  ASSERT_TRUE(control.handle(gameCommand(R"({"cmd":"game","uin":10003,"week":50})"))["ok"].boolValue());

  // The partner's basic information: both week scores, paired, the reset an hour away.
  Value info = gameCall(backend, 10002, "twyn_hm_get", "getinfo")["data"];
  EXPECT_EQ(info["myweekscore"].intValue(), 80);
  EXPECT_EQ(info["peerweekscore"].intValue(), 120);
  EXPECT_EQ(info["weekmaxscore"].intValue(), 120);
  EXPECT_EQ(info["status"].intValue(), CgiGameServer::kPairedStatus);
  EXPECT_EQ(info["nextclean"].intValue(), 3600);
  EXPECT_EQ(info["power"].intValue(), 5);
  Value lonely = gameCall(backend, 10004, "twyn_hm_get", "getinfo")["data"];
  EXPECT_EQ(lonely["status"].intValue(), CgiGameServer::kUnpairedStatus);
  EXPECT_EQ(lonely["myweekscore"].intValue(), 0) << "no score yet reads as 0";

  // Couples by the sum of their week bests, the requester's couple told from its side.
  for (const char* op : {"frdrank", "toprank"}) {
    Value ranks = gameCall(backend, 10002, "twyn_hm_get", op)["data"];
    ASSERT_EQ(ranks["list"].size(), 2u) << op;
    const Value& first = ranks["list"].at(0);
    EXPECT_EQ(first["rankno"].intValue(), 1);
    EXPECT_EQ(first["loverscore"].intValue(), 200);
    EXPECT_EQ(first["uinscore"].intValue(), 80);
    EXPECT_EQ(first["peerscore"].intValue(), 120);
    EXPECT_EQ(first["status"].intValue(), CgiGameServer::kPairedStatus);
    const Value& second = ranks["list"].at(1);
    EXPECT_EQ(second["loverscore"].intValue(), 50);
    EXPECT_EQ(second["status"].intValue(), CgiGameServer::kUnpairedStatus);
    EXPECT_EQ(ranks["myrankno"].intValue(), 1);
  }
  EXPECT_EQ(gameCall(backend, 10004, "twyn_hm_get", "toprank")["data"]["myrankno"].intValue(), 0) << "not in the list";

  // The week turns over at the reset: the week bests go, the all-time ones stay.
  clock->advanceSeconds(3599);
  EXPECT_EQ(gameCall(backend, 10001, "twyn_hm_get", "getinfo")["data"]["myweekscore"].intValue(), 120);
  clock->advanceSeconds(1);
  info = gameCall(backend, 10001, "twyn_hm_get", "getinfo")["data"];
  EXPECT_EQ(info["myweekscore"].intValue(), 0);
  EXPECT_EQ(info["historymaxscore"].intValue(), 120);
  EXPECT_EQ(info["nextclean"].intValue(), CgiGameServer::kWeekSeconds);
  EXPECT_EQ(gameCall(backend, 10001, "twyn_hm_get", "toprank")["data"]["list"].size(), 0u);
}

}  // namespace

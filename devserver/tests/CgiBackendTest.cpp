// The CGI backend alone: request records in, reply records out, identity from the session, and the
// limits on what a request may carry.

#include <gtest/gtest.h>

#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/tests/CgiTestSupport.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Wraps raw request text as a packet from the session uin, which is 10001 unless given.
KynDevRequest packet(const std::string& text, uint64_t uin = 10001) {
  return cgitest::cgiRequest(text, uin);
}

// Decodes a reply packet into its JSON value.
Value answer(const KynDevReply& reply) {
  return cgitest::cgiAnswer(reply);
}

// Appends the fixed client parameters after the query. With an empty query the URL reads
// "cgi?&ver=1…", which the backend accepts, as the mainpage cases show.
std::string get(const std::string& cgi, const std::string& query) {
  return "GET /v2/cgi-bin/" + cgi + "?" + query + "&ver=1&osver=2&deviceid=3&src=2&os=ios HTTP/1.1\r\nHost:h\r\n\r\n";
}
// The form body goes after the blank line, with the fixed client parameters appended.
std::string post(const std::string& cgi, const std::string& body) {
  return "POST /v2/cgi-bin/" + cgi + " HTTP/1.1\r\nHost:h\r\n\r\n" + body + "&ver=1&src=2&os=ios\r\n";
}

// Runs one couple's story through the records. 10001 starts paired with 10002. A message sent
// under "twyn.cgireq.chat" shows up in the partner's sync, parting cuts off the chat, and invite
// plus accept pair them again.
TEST(CgiBackendTest, CoupleWorldThroughTheRecords) {
  CgiBackend backend;
  Value page = answer(backend.handle(packet(get("twyn_app_mainpage", ""))));
  EXPECT_EQ(page["code"].int64Value(), 0);
  EXPECT_EQ(page["profile"]["pairuin"].string(), "10002");
  EXPECT_TRUE(page["ts"].isNumber());

  // A message from 10001 reaches 10002's sync; the text travels form-encoded.
  EXPECT_EQ(answer(backend.handle(cgitest::cgiRequest(
                post("twyn_chat_sendmsg", "type=1&content=%E4%BD%A0%E5%A5%BD%20x"), 10001, "twyn.cgireq.chat")))["code"]
                .int64Value(),
            0);
  // cmd=6 with the range 0 to 99999999999 covers every stored timestamp, so the single message
  // sent above is the whole list.
  Value list =
      answer(backend.handle(packet(get("twyn_chat_getmsg", "cmd=6&tsbegin=0&tsend=99999999999"), 10002)))["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.at(0)["content"].string(), "你好 x");
  EXPECT_EQ(list.at(0)["uin"].string(), "10001");

  // Parting and pairing again.
  EXPECT_EQ(answer(backend.handle(packet(post("twyn_pair_byebye", ""))))["code"].int64Value(), 0);
  // Once parted, 10001 has no partner, so reading the chat is refused as forbidden rather than
  // returning an empty list.
  EXPECT_EQ(answer(backend.handle(packet(get("twyn_chat_getmsg", "cmd=6&tsbegin=0&tsend=1"))))["code"].int64Value(),
            CgiBackend::kCodeForbidden);
  EXPECT_EQ(answer(backend.handle(packet(post("twyn_pair_invite", "opuin=10002"))))["code"].int64Value(), 0);
  EXPECT_EQ(answer(backend.handle(packet(post("twyn_pair_accept", "opuin=10001"), 10002)))["code"].int64Value(), 0);
  // withWorld runs the lambda against the backend's world and returns the lambda's value.
  EXPECT_EQ(backend.withWorld([](CgiCoupleWorld& w) { return w.user(10001)->partner; }), 10002u);
}

// Each case is a well-formed CGI sent under another feature's command, under the server's
// "control" channel, or under no command. Every one must be refused with "wrong command" and leave
// the world untouched.
TEST(CgiBackendTest, EachCgiIsAnsweredOnlyUnderItsOwnCommand) {
  CgiBackend backend;
  auto paired = [&] { return backend.withWorld([](CgiCoupleWorld& w) { return w.user(10001)->partner; }) == 10002u; };
  struct Case {
    std::string text;
    std::string command;
  } refused[] = {
      // A page allowed the play-together command names another feature's CGI.
      {post("twyn_pair_byebye", ""), "twyn.cgireq.game0"},
      {get("twyn_chat_getmsg", "cmd=6&tsbegin=0&tsend=99999999999"), "twyn.cgireq.game0"},
      {post("twyn_chat_sendmsg", "type=1&content=x"), "twyn.cgireq.game0"},
      {get("twyn_applekey_set", "token=00ff"), "twyn.cgireq.game0"},
      {post("twyn_photo_pic_del", "lloclist=1"), "twyn.cgireq.game0"},
      {post("twyn_authority_set", "type=1&value=0"), "twyn.cgireq.game0"},
      {get("twyn_app_mainpage", ""), "twyn.cgireq"},
      {post("twyn_lovegame_move", "appid=11&move=a1"), "twyn.cgireq.chat"},
      // The server's own channel is not a command a packet may carry.
      {post("twyn_chat_sendmsg", "type=1&content=x"), "control"},
      {post("twyn_pair_byebye", ""), ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text.substr(0, 40) + " under " + c.command);
    const Value reply = answer(backend.handle(cgitest::cgiRequest(c.text, 10001, c.command)));
    EXPECT_EQ(reply["code"].int64Value(), CgiBackend::kCodeBadRequest);
    EXPECT_EQ(reply["message"].string(), "wrong command");
  }
  EXPECT_TRUE(paired());
  // Yields 1 when no couple exists, so a lost couple fails the check just as a stored message
  // would.
  EXPECT_EQ(backend.withWorld([](CgiCoupleWorld& w) {
    const auto* couple = w.coupleOf(10001);
    return couple ? couple->messages.size() : size_t{1};
  }),
            0u);
  // Under their own commands they are answered.
  EXPECT_EQ(answer(backend.handle(cgitest::cgiRequest(post("twyn_chat_sendmsg", "type=1&content=x"), 10001,
                                                      std::string("twyn.cgireq.chat"))))["code"]
                .int64Value(),
            0);
  // Parting belongs to "twyn.cgireq.relation"; only under that command does it take effect and
  // unpair the two.
  EXPECT_EQ(answer(backend.handle(
                cgitest::cgiRequest(post("twyn_pair_byebye", ""), 10001, std::string("twyn.cgireq.relation"))))["code"]
                .int64Value(),
            0);
  EXPECT_FALSE(paired());
}

// A handler set without commands is never reached from the network. One set with a list is reached
// only under those commands. Overriding a built-in CGI keeps the built-in command and ignores the
// list.
TEST(CgiBackendTest, AnAddedCgiIsAnsweredFromTheNetworkOnlyUnderTheCommandDeclaredWithIt) {
  CgiBackend backend;
  size_t calls = 0;
  const auto counting = [&calls](const CgiRequest&, CgiCoupleWorld&) {
    ++calls;
    return CgiReply::ok();
  };
  backend.setHandler("twyn_probe_plain", counting);
  backend.setHandler("twyn_probe_declared", counting, {"twyn.cgireq", "twyn.cgireq.chat"});
  // A backend CGI keeps its own command whatever a handler declares.
  backend.setHandler("twyn_pair_byebye", counting, {"twyn.cgireq.game0"});
  struct Case {
    const char* cgi;
    std::string command;
    int64_t code;
    const char* message;
  } cases[] = {
      {"twyn_probe_plain", "twyn.cgireq", CgiBackend::kCodeBadRequest, "no command for this cgi"},
      {"twyn_probe_plain", "twyn.cgireq.game0", CgiBackend::kCodeBadRequest, "no command for this cgi"},
      {"twyn_probe_declared", "twyn.cgireq.game0", CgiBackend::kCodeBadRequest, "wrong command"},
      {"twyn_probe_declared", "twyn.cgireq", 0, ""},
      {"twyn_probe_declared", "twyn.cgireq.chat", 0, ""},
      {"twyn_pair_byebye", "twyn.cgireq.game0", CgiBackend::kCodeBadRequest, "wrong command"},
      {"twyn_pair_byebye", "twyn.cgireq.relation", 0, ""},
      // A CGI nobody answers stays unknown.
      {"twyn_probe_absent", "twyn.cgireq", CgiBackend::kCodeUnknownCgi, "unknown cgi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cgi) + " under " + c.command);
    calls = 0;
    const Value reply = answer(backend.handle(cgitest::cgiRequest(post(c.cgi, ""), 10001, c.command)));
    EXPECT_EQ(reply["code"].int64Value(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(reply["message"].string(), c.message);
    }
    // The handler must run exactly once for each accepted case and never for a refused one.
    EXPECT_EQ(calls, c.code == 0 ? 1u : 0u);
  }
  // The server's own side still reaches a handler without a command.
  CgiRequest own;
  own.cgi = "twyn_probe_plain";
  own.method = "POST";
  own.uin = 10001;
  calls = 0;
  EXPECT_EQ(backend.act(own).json["code"].int64Value(), 0);
  EXPECT_EQ(calls, 1u);
  // Set again without a command, the declared one is gone.
  backend.setHandler("twyn_probe_declared", counting);
  EXPECT_EQ(answer(backend.handle(
                cgitest::cgiRequest(post("twyn_probe_declared", ""), 10001, std::string("twyn.cgireq"))))["code"]
                .int64Value(),
            CgiBackend::kCodeBadRequest);
}

// A picture URL set by 10001 is stored percent-decoded and shown on 10002's main page, while a
// "file:" URL is refused. The ear-word box is then written, paged and pruned.
TEST(CgiBackendTest, HomePictureAndFavourites) {
  CgiBackend backend;
  const std::string picture = "http%3A%2F%2F127.0.0.1%2Fp%2F1.jpg";
  EXPECT_EQ(answer(backend.handle(
                packet(post("twyn_app_picwall_set", "plat=1&uin=10001&opuin=10001&cmd=0&picurl=" + picture))))["code"]
                .int64Value(),
            0);
  EXPECT_EQ(answer(backend.handle(packet(get("twyn_app_mainpage", ""), 10002)))["photowall"]["url"].string(),
            "http://127.0.0.1/p/1.jpg");
  EXPECT_EQ(answer(backend.handle(packet(post("twyn_app_picwall_set", "cmd=0&picurl=file%3A%2F%2F%2Fetc"))))["code"]
                .int64Value(),
            CgiBackend::kCodeBadRequest);

  for (const char* text : {"one", "two", "three"}) {
    EXPECT_EQ(answer(backend.handle(packet(post(
                  "twyn_earwordbox_write", std::string("cmd=1&author=0&orgts=1400000000&content=") + text))))["code"]
                  .int64Value(),
              0);
  }
  // Of the three words, startindex=1 skips "one", leaving two entries that start with "two". So
  // the index counts from zero in writing order.
  Value page = answer(backend.handle(packet(post("twyn_earwordbox_read", "cmd=3&startindex=1&num=20"), 10002)));
  ASSERT_EQ(page["data"]["earwords"].size(), 2u);
  EXPECT_EQ(page["data"]["earwords"].at(0)["content"].string(), "two");
  const std::string id = page["data"]["earwords"].at(0)["id"].string();
  // Deleting "two" by its id takes the total from 3 to 2, which the read from startindex=0
  // confirms.
  EXPECT_EQ(answer(backend.handle(packet(get("twyn_earwordbox_write", "cmd=2&idlist=" + id))))["code"].int64Value(), 0);
  EXPECT_EQ(answer(backend.handle(packet(post("twyn_earwordbox_read", "cmd=3&startindex=0&num=20"))))["data"]["total"]
                .int64Value(),
            2);
}

// Uin 0 means no session. A uin named in the query must equal the session's own uin. An opuin may
// be the partner (10002) or the caller itself, but not a stranger (10003).
TEST(CgiBackendTest, IdentityComesFromTheSession) {
  CgiBackend backend;
  struct Case {
    std::string text;
    uint64_t uin;
    int64_t code;
  } cases[] = {
      {get("twyn_app_mainpage", ""), 0, CgiBackend::kCodeNotLoggedIn},
      {get("twyn_app_mainpage", "uin=10001"), 10001, 0},
      {get("twyn_app_mainpage", "uin=10002"), 10001, CgiBackend::kCodeForbidden},
      {get("twyn_chat_getmsg", "cmd=1&ts=1&opuin=10002"), 10001, 0},
      {get("twyn_chat_getmsg", "cmd=1&ts=1&opuin=10003"), 10001, CgiBackend::kCodeForbidden},
      {get("twyn_chat_getmsg", "cmd=1&ts=1&opuin=10001"), 10001, 0},  // some CGIs name the caller itself
      {get("twyn_no_such_cgi", ""), 10001, CgiBackend::kCodeUnknownCgi},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(backend.handle(packet(c.text, c.uin)))["code"].int64Value(), c.code) << c.text;
  }
}

TEST(CgiBackendTest, MalformedAndOversizeRequestsAreRefused) {
  CgiBackend backend;
  std::string many;
  // Runs i from 0 to kMaxParams inclusive, so the query holds kMaxParams+1 generated parameters on
  // top of the fixed ones, which is over the limit whatever the fixed ones count.
  for (size_t i = 0; i <= CgiBackend::kMaxParams; ++i) many += "p" + std::to_string(i) + "=1&";
  std::vector<std::string> bad{
      "not http at all",
      "GET /other/path HTTP/1.1\r\nHost:h\r\n\r\n",
      "GET /v2/cgi-bin/.. HTTP/1.1\r\nHost:h\r\n\r\n",
      "GET /v2/cgi-bin/x?a=%zz HTTP/1.1\r\nHost:h\r\n\r\n",
      "DELETE /v2/cgi-bin/x HTTP/1.1\r\nHost:h\r\n\r\n",
      get("twyn_app_mainpage", many),
      std::string(CgiBackend::kMaxRequestBytes + 1, 'x'),
  };
  for (const auto& text : bad) {
    EXPECT_EQ(answer(backend.handle(packet(text)))["code"].int64Value(), CgiBackend::kCodeBadRequest)
        << text.substr(0, 60);
  }
  // A packet whose body holds no request record at all is also refused as a bad request.
  KynDevRequest garbage;
  garbage.accountUin = 10001;
  garbage.body = platform::dataFromString("no record here");
  EXPECT_EQ(answer(backend.handle(garbage))["code"].int64Value(), CgiBackend::kCodeBadRequest);
}

TEST(CgiBackendTest, RepliesAreGzippedAboveTheThreshold) {
  CgiBackend backend;
  // A 1-byte threshold forces the main page to be gzipped (cZip 1). With 1 MiB it stays plain.
  backend.setGzipThreshold(1);
  auto rsp = THWA_Rsp_t::objectFromData(backend.handle(packet(get("twyn_app_mainpage", ""))).body);
  ASSERT_TRUE(rsp);
  EXPECT_EQ(rsp->cZip, 1);
  EXPECT_EQ(rsp->iHttpCode, 200);
  backend.setGzipThreshold(1 << 20);
  rsp = THWA_Rsp_t::objectFromData(backend.handle(packet(get("twyn_app_mainpage", ""))).body);
  ASSERT_TRUE(rsp);
  EXPECT_EQ(rsp->cZip, 0);
}

TEST(CgiBackendTest, VoiceAddressesByClipIdWithScriptedFaults) {
  CgiBackend backend;
  backend.withWorld([](CgiCoupleWorld& w) {
    w.voiceClips["v1"] = "http://h/1.amr";
    w.voiceClips["v2"] = "http://h/2.amr";
    return 0;
  });
  auto ask = [&](const std::string& idlist) {
    return answer(backend.handle(packet(get("twyn_voiceurl_get", "idlist=" + idlist))));
  };
  // In the order asked, unknown ids left out: the last entry is the last known id asked for.
  Value reply = ask("v2,nope,v1");
  EXPECT_EQ(reply["code"].int64Value(), 0);
  ASSERT_EQ(reply["idurl"].size(), 2u);
  EXPECT_EQ(reply["idurl"].at(0)["id"].string(), "v2");
  EXPECT_EQ(reply["idurl"].at(1)["id"].string(), "v1");
  EXPECT_EQ(reply["idurl"].at(1)["url"].string(), "http://h/1.amr");
  EXPECT_TRUE(ask("nope")["idurl"].empty());
  EXPECT_EQ(ask("")["code"].int64Value(), CgiBackend::kCodeBadRequest);

  // A mismatch count of 1 makes exactly the next answer carry "v1-other"; the request after it is
  // normal again.
  backend.withWorld([](CgiCoupleWorld& w) { return w.voiceMismatchesNext = 1; });
  EXPECT_EQ(ask("v1")["idurl"].at(0)["id"].string(), "v1-other");
  EXPECT_EQ(ask("v1")["idurl"].at(0)["id"].string(), "v1");
  // Likewise, one refusal gives a single code 1005 with "voice refused", and the next ask
  // succeeds.
  backend.withWorld([](CgiCoupleWorld& w) { return w.voiceRefusalsNext = 1; });
  Value refused = ask("v1");
  EXPECT_EQ(refused["code"].int64Value(), 1005);
  EXPECT_EQ(refused["message"].string(), "voice refused");
  EXPECT_EQ(ask("v1")["code"].int64Value(), 0);

  // At most kMaxVoiceIds ids a request.
  std::string many = "v1";
  for (size_t i = 1; i < CgiCoupleWorld::kMaxVoiceIds; ++i) many += ",v1";
  EXPECT_EQ(ask(many)["idurl"].size(), CgiCoupleWorld::kMaxVoiceIds);
  EXPECT_EQ(ask(many + ",v1")["code"].int64Value(), CgiBackend::kCodeBadRequest);
  // Nine asks were made: three in the first block, four in the scripted-fault block and two at the
  // limit. Refused ones count too, such as the empty idlist and the one over the limit.
  EXPECT_EQ(backend.requestCount("twyn_voiceurl_get"), 9u);
}

}  // namespace

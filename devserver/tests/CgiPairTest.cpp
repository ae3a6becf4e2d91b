// The pairing CGIs over the couple world: invitations, answers and partings change the world, and
// the other account hears of an acceptance, a refusal and a parting by push.

#include <gtest/gtest.h>

#include "Brio/UniAttribute.h"
#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/tests/CgiTestSupport.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;


// Each test starts from the standard world with its couple already parted, and sees pushes two
// ways: the raw messages handed to the pusher in `delivered`, and the backend's own log read
// through sentPushes() from `base` on.
class CgiPairTest : public ::testing::Test {
 protected:
  // The pusher is set before the parting so that the parting's push reaches the recorder, whose
  // traces are then dropped here.
  void SetUp() override {
    // Records each push's target account and raw message bytes, and answers 1 for every call.
    backend.setPusher([this](uint64_t uin, const platform::Data& message) {
      delivered.emplace_back(uin, message);
      return size_t{1};
    });
    // The standard world's couple parts first.
    ASSERT_EQ(post(10001, "twyn_pair_byebye", "subcmd=0")["code"].intValue(), 0);
    // Clearing `delivered` and remembering the log's length leaves the set-up's parting out of
    // what each test checks.
    delivered.clear();
    base = backend.sentPushes().size();
  }
  // The pushes sent since the set-up.
  std::vector<CgiBackend::SentPush> sentPushes() const {
    // Skips the first `base` entries: if the set-up logged 1 push and a test caused 2, `all` holds
    // 3 and the result holds the last 2.
    auto all = backend.sentPushes();
    return std::vector<CgiBackend::SentPush>(all.begin() + static_cast<std::ptrdiff_t>(base), all.end());
  }
  // Every request here goes out under the relation command instead of the command cgiRequest would
  // look up for the CGI.
  Value call(uint64_t uin, const std::string& text) {
    return cgitest::cgiAnswer(backend.handle(cgitest::cgiRequest(text, uin, "twyn.cgireq.relation")));
  }
  Value post(uint64_t uin, const std::string& cgi, const std::string& body) {
    // `plat=1` is appended to every body, so an empty body still arrives as "&plat=1".
    return call(uin, "POST /v2/cgi-bin/" + cgi + " HTTP/1.1\r\nHost:h\r\n\r\n" + body + "&plat=1\r\n");
  }
  Value get(uint64_t uin, const std::string& cgi) {
    // A GET carries no parameter but `plat=1`.
    return call(uin, "GET /v2/cgi-bin/" + cgi + "?plat=1 HTTP/1.1\r\nHost:h\r\n\r\n");
  }
  // Reads the state straight from the world rather than through a CGI; `user(uin)` is
  // dereferenced, so the account must exist.
  int32_t stateOf(uint64_t uin) {
    return backend.withWorld([uin](CgiCoupleWorld& w) { return w.user(uin)->state; });
  }

  CgiBackend backend;
  std::vector<std::pair<uint64_t, platform::Data>> delivered;
  size_t base = 0;
};

// An invitation alone sends no push; the acceptance tells the inviter (type 20) and a parting
// tells the other account (type 21).
TEST_F(CgiPairTest, InviteAcceptAndPartReachTheOtherAccount) {
  Value invite = post(10001, "twyn_pair_invite", "fuin=10002");
  ASSERT_EQ(invite["code"].intValue(), 0);
  EXPECT_EQ(invite["pairuin"].string(), "10002");
  EXPECT_EQ(invite["pairnick"].string(), "小葵");
  EXPECT_EQ(invite["type"].string(), "0");
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kInviteSent);
  Value inviters = get(10002, "twyn_get_inviters_list")["inviters"];
  ASSERT_EQ(inviters.size(), 1u);
  EXPECT_EQ(inviters.at(0)["uin"].string(), "10001");
  EXPECT_TRUE(delivered.empty());

  ASSERT_EQ(post(10002, "twyn_pair_accept", "fuin=10001&from=1")["code"].intValue(), 0);
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kPaired);
  EXPECT_EQ(stateOf(10002), CgiCoupleWorld::kPaired);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].first, 10001u);
  // The push message as the app's push channel reads it.
  auto attributes = UniAttribute::fromAttributeData(delivered[0].second);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(UniAttribute::stringWithName("type", *attributes), "20");
  // Both value_or fallbacks turn a missing or malformed "data" field into a null Value, so the
  // checks below fail instead of crashing.
  Value data = platform::Json::parse(UniAttribute::stringWithName("data", *attributes).value_or("")).value_or(Value());
  EXPECT_EQ(data["uin"].string(), "10002");
  EXPECT_EQ(data["nick"].string(), "小葵");

  ASSERT_EQ(post(10002, "twyn_pair_byebye", "fuin=10001&subcmd=0")["code"].intValue(), 0);
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kFree);
  // sent[0] is the acceptance push and sent[1] the parting's.
  auto sent = sentPushes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].to, 10001u);
  EXPECT_EQ(sent[1].type, 21);
  EXPECT_EQ(sent[1].data["nick"].string(), "小葵");
  EXPECT_EQ(sent[1].connections, 1u);
}

// The byebye `subcmd` picks the case: 0 parts a pair, 1 refuses an invitation as invitee, 2
// cancels it as inviter.
TEST_F(CgiPairTest, RefusalCancelAndMutualInvitations) {
  ASSERT_EQ(post(10001, "twyn_pair_invite", "fuin=10002")["code"].intValue(), 0);
  // The refusal moves the inviter to kInviteRejected, sends it a type 22 push and empties the
  // invitee's list.
  ASSERT_EQ(post(10002, "twyn_pair_byebye", "fuin=10001&from=1&subcmd=1")["code"].intValue(), 0);
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kInviteRejected);
  auto sent = sentPushes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, 10001u);
  EXPECT_EQ(sent[0].type, 22);
  EXPECT_EQ(get(10002, "twyn_get_inviters_list")["inviters"].size(), 0u);

  // Cancelled by the inviter: no push, the invitee's list is empty again.
  ASSERT_EQ(post(10001, "twyn_pair_invite", "fuin=10002")["code"].intValue(), 0);
  ASSERT_EQ(post(10001, "twyn_pair_byebye", "fuin=10002&from=1&subcmd=2")["code"].intValue(), 0);
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kFree);
  EXPECT_EQ(get(10002, "twyn_get_inviters_list")["inviters"].size(), 0u);
  EXPECT_EQ(sentPushes().size(), 1u);

  // Inviting someone who invited you makes the pair at once (type 1), and tells them.
  ASSERT_EQ(post(10002, "twyn_pair_invite", "fuin=10001")["code"].intValue(), 0);
  // 10002 already invited 10001, so this invitation answers with type "1" and a type 20 push to
  // 10002.
  Value back = post(10001, "twyn_pair_invite", "fuin=10002");
  ASSERT_EQ(back["code"].intValue(), 0);
  EXPECT_EQ(back["type"].string(), "1");
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kPaired);
  ASSERT_EQ(sentPushes().size(), 2u);
  EXPECT_EQ(sentPushes()[1].to, 10002u);
  EXPECT_EQ(sentPushes()[1].type, 20);
}

// Three inviters of one account each hear the outcome: one refused directly, one accepted and one
// refused automatically by the acceptance.
TEST_F(CgiPairTest, SeveralInvitersOfOneAccountAreEachAnswered) {
  ASSERT_EQ(post(10001, "twyn_pair_invite", "fuin=10002")["code"].intValue(), 0);
  ASSERT_EQ(post(10003, "twyn_pair_invite", "fuin=10002")["code"].intValue(), 0);
  ASSERT_EQ(post(10004, "twyn_pair_invite", "fuin=10002")["code"].intValue(), 0);
  Value inviters = get(10002, "twyn_get_inviters_list")["inviters"];
  ASSERT_EQ(inviters.size(), 3u);
  // The list follows the order of the invitations.
  EXPECT_EQ(inviters.at(0)["uin"].string(), "10001");
  EXPECT_EQ(inviters.at(1)["uin"].string(), "10003");
  // One refused: that inviter alone hears it.
  ASSERT_EQ(post(10002, "twyn_pair_byebye", "fuin=10004&subcmd=1")["code"].intValue(), 0);
  EXPECT_EQ(stateOf(10004), CgiCoupleWorld::kInviteRejected);
  EXPECT_EQ(stateOf(10001), CgiCoupleWorld::kInviteSent);
  // The first accepted: the pair is made, the one still waiting is refused (not left "sent").
  ASSERT_EQ(post(10002, "twyn_pair_accept", "fuin=10001")["code"].intValue(), 0);
  EXPECT_EQ(stateOf(10002), CgiCoupleWorld::kPaired);
  EXPECT_EQ(stateOf(10003), CgiCoupleWorld::kInviteRejected);
  auto sent = sentPushes();
  ASSERT_EQ(sent.size(), 3u);
  // Pairs of (target, type) check order as well: the direct refusal, then the acceptance, then the
  // automatic refusal.
  EXPECT_EQ((std::pair{sent[0].to, sent[0].type}), (std::pair{uint64_t{10004}, 22}));
  EXPECT_EQ((std::pair{sent[1].to, sent[1].type}), (std::pair{uint64_t{10001}, 20}));
  EXPECT_EQ((std::pair{sent[2].to, sent[2].type}), (std::pair{uint64_t{10003}, 22}));
  // The automatic refusal names the account that paired elsewhere.
  EXPECT_EQ(sent[2].data["uin"].string(), "10002");
  EXPECT_EQ(get(10002, "twyn_get_inviters_list")["inviters"].size(), 0u);
}

TEST_F(CgiPairTest, BadInviteesTheSwitchAndTheFriendItems) {
  // An unknown account, a non-numeric one, oneself and a missing `fuin` are all refused with
  // -1002.
  for (const char* body : {"fuin=99999", "fuin=abc", "fuin=10001", ""}) {
    EXPECT_EQ(post(10001, "twyn_pair_invite", body)["code"].intValue(), -1002) << body;
  }
  // Status 0 closes invitations: the main page shows `available` 0 and invitations are forbidden
  // until status 1; status 2 is not a valid value.
  ASSERT_EQ(post(10002, "twyn_user_invite_set", "status=0")["code"].intValue(), 0);
  EXPECT_EQ(get(10002, "twyn_app_mainpage")["user"]["available"].intValue(), 0);
  EXPECT_EQ(post(10001, "twyn_pair_invite", "fuin=10002")["code"].intValue(), CgiBackend::kCodeForbidden);
  EXPECT_EQ(post(10002, "twyn_user_invite_set", "status=2")["code"].intValue(), CgiBackend::kCodeBadRequest);
  ASSERT_EQ(post(10002, "twyn_user_invite_set", "status=1")["code"].intValue(), 0);
  EXPECT_EQ(post(10001, "twyn_pair_invite", "fuin=10002")["code"].intValue(), 0);

  // A second invitation replaces the first: the earlier invitee's list is empty again.
  backend.withWorld([](CgiCoupleWorld& w) {
    // 10003 is added as a free account so that 10001 has a second invitee.
    w.users[10003] = CgiCoupleWorld::User{10003, "阿宁", 2, CgiCoupleWorld::kFree, 0, 0, "", ""};
    return 0;
  });
  ASSERT_EQ(post(10001, "twyn_pair_invite", "fuin=10003")["code"].intValue(), 0);
  EXPECT_EQ(get(10002, "twyn_get_inviters_list")["inviters"].size(), 0u);
  EXPECT_EQ(get(10003, "twyn_get_inviters_list")["inviters"].size(), 1u);
  // The invitation to 10002 was replaced, so accepting it is forbidden.
  EXPECT_EQ(post(10002, "twyn_pair_accept", "fuin=10001")["code"].intValue(), CgiBackend::kCodeForbidden);

  // The friend items hold 3 entries, with 10001 listed first.
  Value items = get(10002, "twyn_lumofriends_list")["item"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.at(0)["fuin"].int64Value(), 10001);
  EXPECT_EQ(items.at(0)["group"].string(), "我的好友");
  EXPECT_EQ(items.at(0)["nick"].string(), "阿远");
}

}  // namespace

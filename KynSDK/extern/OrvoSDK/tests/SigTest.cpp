/*
 * Tests the in-memory ticket store. MemUserAppidSig holds a user's profile and a
 * MemAppidSigManager with one MemAppidSig per appid. Each of those holds a MemSigManager of
 * tickets by name, plus a priority, a time from the platform clock and a validity. The tests cover
 * filing and removal, expiry against server, app and ticket-type validity, and choosing the
 * preferred appid. They also cover sealing a ticket with LumoCrypt under an account or built-in
 * key, keyed-archiver round trips, and what reaches an OrvoLog sink. Timed tests run under
 * ManualClockScope from kStart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/tests/FakePlatformFacts.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"

namespace {

using platform::Data;

constexpr double kStart = 1767225600.0;  // the manual clock's start

// The default key is 16 bytes, which is why descriptions below show sigKeylen=16.
std::shared_ptr<MemSig> ticket(const std::string& name, uint32_t appid, const std::string& bytes = "sig",
                               const std::string& key = "0123456789abcdef") {
  return std::make_shared<MemSig>(name, appid, platform::dataFromString(bytes), platform::dataFromString(key));
}

// Keeps every error-log line. saw matches only the end after a space, so whatever prefix the log
// adds is ignored.
struct CapturingSink : OrvoErrorLogSink {
  int32_t writeLog(const std::string& line) override {
    lines.push_back(line);
    return 0;
  }
  uint32_t uin_() const override { return 0; }
  bool saw(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.ends_with(" " + text)) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// A second ST for appid 16 replaces the first, the null ticket is ignored and appid 17 gets its
// own set. That leaves two names under 16 and two appids in all.
TEST(OrvoTickets, FilingAndLookup) {
  auto user = MemUserAppidSig::initWithBasicInfo(1, 2, 3);
  user->setUserUin(10001);
  EXPECT_EQ(user->userInfo()->dwUserUin(), 10001u);
  EXPECT_FALSE(user->sigByAppid(16, "ST"));

  user->setSig(ticket("ST", 16, "first"));
  user->setSig(ticket("ST", 16, "second"));
  user->setSig(ticket("TGT", 16));
  user->setSig(ticket("ST", 17));
  user->setSig(nullptr);
  EXPECT_EQ(user->sigByAppid(16, "ST")->sig(), platform::dataFromString("second"));
  EXPECT_EQ(user->userSigList()->appidSig(16)->memSigManager()->sigDict().size(), 2u);
  EXPECT_EQ(user->userSigList()->appidSigDic().size(), 2u);

  // A new set starts with priority, time and validity 0, so it counts as expired.
  auto set = user->userSigList()->appidSig(17);
  EXPECT_EQ(set->dwPriority(), 0u);
  EXPECT_EQ(set->dwTime(), 0u);
  EXPECT_EQ(set->dwExpTime(), 0u);
  EXPECT_TRUE(user->hasExpireByAppid(17, 0));

  // Priority of an app without a set changes nothing.
  user->setPriority(1, 3600, 99);
  EXPECT_FALSE(user->userSigList()->appidSig(99));

  // removeSigByAppid drops every ticket of that appid, and appid 17 keeps its own.
  user->removeSigByAppid(16);
  EXPECT_FALSE(user->sigByAppid(16, "TGT"));
  EXPECT_EQ(user->sigByAppid(17, "ST")->dwAppid(), 17u);

  // Two sets made for the same appid compare equal, and the hash is the appid itself.
  EXPECT_EQ(MemAppidSig(5), MemAppidSig(5));
  EXPECT_EQ(MemAppidSig(5).hash(), 5u);
  EXPECT_EQ(ticket("TGT", 16, "abc", "0123456789abcdef")->description(),
            "MemSig Appid=16, TGT, siglen=3, sigKeylen=16");
}

// A ticket expires once the elapsed seconds reach the validity in use: the server's, or the app's
// when that is nonzero and shorter. With server 3600 and app 600, 599 seconds is valid and 600
// expired; with app 7200 the server's 3600 still decides.
TEST(OrvoTickets, ExpiryAgainstTheAppsValidity) {
  struct Case {
    uint32_t serverValidity;
    uint32_t appValidity;
    double elapsed;
    bool expired;
  };
  const Case cases[] = {
      {3600, 0, 3599, false},
      {3600, 0, 3600, true},  // the server's validity counts
      {3600, 600, 599, false},
      {3600, 600, 600, true},  // a shorter app validity wins
      {3600, 7200, 3599, false},
      {3600, 7200, 3600, true},     // a longer one does not
      {0, 0, 0, true},              // no validity: expired at once
      {UINT32_MAX, 0, 1e6, false},  // no wrap-around past the largest time
  };
  for (const auto& c : cases) {
    platform::ManualClockScope clock(kStart);
    auto user = std::make_shared<MemUserAppidSig>();
    user->setSig(ticket("TGT", 16));
    user->setPriority(3, c.serverValidity, 16);
    // The recorded time is the clock's start truncated to a 32-bit count of seconds.
    EXPECT_EQ(user->userSigList()->sigTimeByAppid(16), static_cast<uint32_t>(kStart));
    clock->advanceSeconds(c.elapsed);
    EXPECT_EQ(user->hasExpireByAppid(16, c.appValidity), c.expired)
        << c.serverValidity << " " << c.appValidity << " " << c.elapsed;
  }
  // An empty manager answers 0 for both time and expiry of an appid it does not hold.
  MemAppidSigManager empty;
  EXPECT_EQ(empty.sigTimeByAppid(16), 0u);
  EXPECT_EQ(empty.expireTimeByAppid(16, 0), 0u);
}

// The ticket type's stored validity of 1000 decides, not the 50 passed to setPriority. At 999
// seconds the ticket is well past 50 yet still valid, and at 1000 it has expired.
TEST(OrvoTickets, ExpiryByTicketType) {
  platform::ManualClockScope clock(kStart);
  FakePlatformFactsScope facts;
  facts->validity[0x10a] = 1000;
  auto user = std::make_shared<MemUserAppidSig>();
  user->setSig(ticket("TGT", 16));
  user->setPriority(1, 50, 16);
  clock->advanceSeconds(999);
  EXPECT_FALSE(user->hasExpireBySigType(0x10a, 16));
  EXPECT_TRUE(user->hasExpireBySigType(0x143, 16));  // no validity stored for D2
  clock->advanceSeconds(1);
  EXPECT_TRUE(user->hasExpireBySigType(0x10a, 16));
}

TEST(OrvoTickets, PreferredApp) {
  MemAppidSigManager manager;
  EXPECT_EQ(manager.topPriorityAppid(), 0u);
  struct Case {
    uint32_t firstAppid, firstPriority, secondAppid, secondPriority, expected;
  };
  const Case cases[] = {
      {9, 2, 10, 1, 10},  // "10" sorts before "9": the smaller priority wins either way
      {10, 2, 9, 1, 9},
      {9, 1, 10, 1, 10},  // a tie keeps the entry met first
      {7, 5, 8, 5, 7},
  };
  // Both tickets are filed before any priority is set, since setting a priority for an appid
  // without a set changes nothing.
  for (const auto& c : cases) {
    MemAppidSigManager m;
    m.setMemSig(ticket("TGT", c.firstAppid));
    m.setMemSig(ticket("TGT", c.secondAppid));
    m.setMemPriority(c.firstPriority, 3600, c.firstAppid);
    m.setMemPriority(c.secondPriority, 3600, c.secondAppid);
    EXPECT_EQ(m.topPriorityAppid(), c.expected) << c.firstAppid << "/" << c.secondAppid;
  }
}

// SetUp installs the capturing sink that the decode failures write to, and gives the owner uin
// 10001, which sealing stores in the data. accountKey is 21 bytes, but only its first 16 are used.
class RememberedTicket : public ::testing::Test {
 protected:
  void SetUp() override {
    OrvoLog::setErrorLogSink(sink);
    owner->setUserUin(10001);
  }
  std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
  std::shared_ptr<MemUserAppidSig> owner = std::make_shared<MemUserAppidSig>();
  MemSig tgtgt{"TGTGT", 16, platform::dataFromString("the-ticket-bytes"), platform::dataFromString("k-16-bytes-key!!")};
  Data accountKey = platform::dataFromString("0123456789abcdefEXTRA");
};

TEST_F(RememberedTicket, SealsAndOpens) {
  Data sealed{0xaa};  // appended after what is there
  ASSERT_TRUE(owner->encodeUserPwdSig(tgtgt, accountKey, sealed));
  EXPECT_EQ(sealed[0], 0xaa);
  // Drops the marker byte so that only the sealed bytes are measured and opened.
  sealed.erase(sealed.begin());
  // uin, appid, 2+5 name, 2+16 key, 2+16 ticket: 51 bytes sealed into 64.
  EXPECT_EQ(sealed.size(), 64u);
  // The ticket bytes must not show up in the sealed form; both sides are compared as hex text.
  EXPECT_EQ(platform::hexString(sealed).find(platform::hexString(platform::dataFromString("the-ticket"))),
            std::string::npos);

  MemSig opened;
  ASSERT_EQ(owner->decodeUserPwdSigData(sealed, 16, accountKey, opened), 0);
  EXPECT_EQ(opened.sigName(), "TGTGT");
  EXPECT_EQ(opened.dwAppid(), 16u);
  EXPECT_EQ(opened.sig(), tgtgt.sig());
  EXPECT_EQ(opened.sigKey(), tgtgt.sigKey());
  // Only the key's first 16 bytes count.
  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, platform::dataFromString("0123456789abcdef"), opened), 0);
}

// Each refusal returns -1 and logs its own reason: another uin, another appid, a wrong key or 8
// bytes cut from the end.
TEST_F(RememberedTicket, FailsForAnotherAccountAppKeyOrCutData) {
  Data sealed;
  ASSERT_TRUE(owner->encodeUserPwdSig(tgtgt, accountKey, sealed));

  auto other = std::make_shared<MemUserAppidSig>();
  other->setUserUin(10002);
  MemSig opened;
  EXPECT_EQ(other->decodeUserPwdSigData(sealed, 16, accountKey, opened), -1);
  EXPECT_TRUE(sink->saw("dwUin error"));

  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 17, accountKey, opened), -1);
  EXPECT_TRUE(sink->saw("dwAppid error"));
  EXPECT_EQ(opened.dwAppid(), 16u);  // the appid read stays in the output

  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, platform::dataFromString("fedcba9876543210"), opened), -1);
  EXPECT_TRUE(sink->saw("LumoDecrypt error"));

  Data cut(sealed.begin(), sealed.end() - 8);
  EXPECT_EQ(owner->decodeUserPwdSigData(cut, 16, accountKey, opened), -1);

  // A plain form whose ticket length runs past its end, sealed properly, is refused too.
  Data plain = platform::dataFromHex(
                   "00002711"
                   "00000010"
                   "0001"
                   "41"
                   "0000"
                   "0009"
                   "6162")
                   .value();
  // Sealed with the right account key, so decryption succeeds and only the plain form's own
  // lengths can refuse it.
  Data badlySealed = *lumoEncryptData(plain, accountKey);
  EXPECT_EQ(owner->decodeUserPwdSigData(badlySealed, 16, accountKey, opened), -1);
}

// Keys under 16 bytes, here 5 bytes, 15 bytes and empty, all fall back to the built-in key. A
// ticket sealed with one therefore opens with any other, and with the built-in key itself.
TEST_F(RememberedTicket, ShortKeysUseTheBuiltInKeyAndNoKeyStoresNothing) {
  Data sealed;
  ASSERT_TRUE(owner->encodeUserPwdSig(tgtgt, platform::dataFromString("short"), sealed));
  MemSig opened;
  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, Data{}, opened), 0);
  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, platform::dataFromString("fifteen-bytes!!"), opened), 0);
  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, platform::dataFromString(OrvoSdkSettings::builtInKey()), opened),
            0);

  // The built-in key is a setting: with another one the old ticket no longer opens.
  OrvoSdkSettings::setBuiltInKey("another-16-bytes");
  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, Data{}, opened), -1);
  // setBuiltInKey ignores a key shorter than 16 bytes, so the previous one stays.
  OrvoSdkSettings::setBuiltInKey("too short");
  EXPECT_EQ(OrvoSdkSettings::builtInKey(), "another-16-bytes");

  // Without a key the ticket is not stored at all, and nothing opens.
  Data none{1, 2};
  // Without a key, encodeUserPwdSig returns false and leaves the output as it was.
  EXPECT_FALSE(owner->encodeUserPwdSig(tgtgt, std::nullopt, none));
  EXPECT_EQ(none, (Data{1, 2}));
  EXPECT_EQ(owner->decodeUserPwdSigData(sealed, 16, std::nullopt, opened), -1);
}

// Exercises edge values through the archive: a ticket with an empty key, the largest appid, a user
// with no tickets, and the set's priority, time and validity.
TEST(OrvoTickets, ArchiveRoundTrip) {
  platform::ManualClockScope clock(kStart);
  auto user = std::make_shared<MemUserAppidSig>();
  user->setUserUin(10001);
  user->userInfo()->setSUserMainAccount("bob@example");
  user->userInfo()->setSNickName("\xe5\xb0\x8f\xe6\x99\xb4");
  user->userInfo()->setWFaceId(0xBEEF);
  user->userInfo()->setCAge(28);
  user->userInfo()->setCGender(2);
  user->setSig(ticket("TGT", 16, "tgt-bytes"));
  user->setSig(ticket("D2", 16, "d2-bytes", ""));
  user->setSig(ticket("ST", 0xFFFFFFFFu, "st"));
  user->setPriority(2, 7200, 16);
  auto second = std::make_shared<MemUserAppidSig>();
  second->setUserUin(10002);  // no profile texts, no tickets

  // Users are keyed by their uin written as decimal text.
  MemUserAppidSig::SigDictionary dictionary{{"10001", user}, {"10002", second}};
  Data archive = MemUserAppidSig::archivedSigDictionary(dictionary);
  ASSERT_FALSE(archive.empty());
  auto back = MemUserAppidSig::sigDictionaryFromArchive(archive);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);

  auto& u = back->at("10001");
  EXPECT_EQ(u->userInfo()->description(), user->userInfo()->description());
  auto set = u->userSigList()->appidSig(16);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->dwPriority(), 2u);
  EXPECT_EQ(set->dwTime(), static_cast<uint32_t>(kStart));
  EXPECT_EQ(set->dwExpTime(), 7200u);
  EXPECT_EQ(u->sigByAppid(16, "TGT")->sig(), platform::dataFromString("tgt-bytes"));
  EXPECT_EQ(u->sigByAppid(16, "TGT")->sigKey(), platform::dataFromString("0123456789abcdef"));
  EXPECT_TRUE(u->sigByAppid(16, "D2")->sigKey().empty());
  EXPECT_EQ(u->sigByAppid(0xFFFFFFFFu, "ST")->dwAppid(), 0xFFFFFFFFu);
  EXPECT_EQ(u->topPriorityAppid(), user->topPriorityAppid());
  EXPECT_EQ(back->at("10002")->userUin(), 10002u);
  EXPECT_EQ(back->at("10002")->userInfo()->sNickName(), "");

  // The archive is the platform's, under the classes' names and keys.
  for (const char* name : {"MemUserAppidSig", "MemAppidSigManager", "MemAppidSig", "MemSigManager", "MemSig",
                           "OrvoUserInfo", "appidSigDic", "memSigManager", "sigDict", "userSigList", "dwExpTime"}) {
    EXPECT_NE(platform::stringFromData(archive).find(name), std::string::npos) << name;
  }

  // Damaged or foreign archives give nothing.
  Data cut(archive.begin(), archive.begin() + static_cast<ptrdiff_t>(archive.size() / 2));
  EXPECT_FALSE(MemUserAppidSig::sigDictionaryFromArchive(cut));
  EXPECT_FALSE(MemUserAppidSig::sigDictionaryFromArchive(platform::KeyedArchiver::archivedData(platform::Value("x"))));
  platform::Value wrongKind = platform::Value::emptyDictionary();
  wrongKind.set("10001", std::static_pointer_cast<platform::ValueObject>(ticket("TGT", 1)));
  EXPECT_FALSE(MemUserAppidSig::sigDictionaryFromArchive(platform::KeyedArchiver::archivedData(wrongKind)));
  EXPECT_TRUE(MemUserAppidSig::sigDictionaryFromArchive(MemUserAppidSig::archivedSigDictionary({}))->empty());
}

// printUserAndSig logs the user header, each appid header, each ticket's description and the
// profile line. The ticket and key both contain SECRET, so the last loop shows neither reaches any
// line.
TEST(OrvoTickets, PrintingLogsDescriptionsOnly) {
  auto sink = std::make_shared<CapturingSink>();
  OrvoLog::setErrorLogSink(sink);
  auto user = std::make_shared<MemUserAppidSig>();
  user->setUserUin(42);
  user->setSig(ticket("SKEY", 16, "SECRET-TICKET", "SECRET-KEY-BYTES"));
  user->printUserAndSig();
  EXPECT_TRUE(sink->saw("********** FOR USER 42  ******"));
  EXPECT_TRUE(sink->saw("------- SIG for APPID 16"));
  EXPECT_TRUE(sink->saw("MemSig Appid=16, SKEY, siglen=13, sigKeylen=16"));
  EXPECT_TRUE(sink->saw(" MainAccount: dwUserUin:42 wFaceId:0 cAge:0 cGender:0 sNickName:"));
  for (const auto& line : sink->lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

}  // namespace

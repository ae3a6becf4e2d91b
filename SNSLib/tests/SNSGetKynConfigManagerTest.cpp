// The network configuration bridge: the upload servers of "PhotoSvrList" from the configuration
// map, its merge with earlier configurations, the address-list reader, and the configuration
// fetched from the long-connection devserver through the network service's facade.

#include <gtest/gtest.h>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_PROTOCAL.h"
#include "SNSLib/Config/SNSGetKynConfigManager.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "devserver/KynConfigPayload.h"

namespace {

using platform::Value;

// Builds a configuration map in the form didGetConfigSuccess receives. It holds an optional
// cookie, an entry whose bytes are not an attribute set, and the photo-server entry carrying
// `photo` encoded by KynConfigPayload::textAttributes. The tests can then show that an unrelated,
// unreadable entry does not disturb the photo-server values.
Value kynConfigMap(const std::map<std::string, std::string>& photo, bool withCookie = true) {
  Value map = Value::emptyDictionary();
  if (withCookie) map.set("cookies", "c-1");
  map.set("AAA_Other", platform::dataFromString("not an attribute set"));
  map.set(SNSGetKynConfigManager::kPhotoServerEntry, KynConfigPayload::textAttributes(photo));
  return map;
}

// The manager is shared through shareManager, so it is reset before and after each test. Upload
// URLs and address lists set by one test would otherwise still be there in the next.
class SNSGetKynConfigManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SNSGetKynConfigManager::resetForTesting();
    manager = SNSGetKynConfigManager::shareManager();
  }
  void TearDown() override { SNSGetKynConfigManager::resetForTesting(); }
  std::shared_ptr<SNSGetKynConfigManager> manager;
};

TEST_F(SNSGetKynConfigManagerTest, PhotoServerListSetsTheUploadServers) {
  // OptimumIP1 has two keys: "a" with two addresses and "b" with one. The expected array below
  // lists a's two entries and then b's one, three in all.
  const std::string two = R"({"a":[{"ip":"1.1.1.1","port":80},{"ip":"2.2.2.2","port":8080}],"b":[{"ip":"3.3.3.3","port":80}]})";
  manager->didGetConfigSuccess(kynConfigMap({{"OptimumIP1", two},
                                             {"OptimumIP2", R"({"x":[{"ip":"4.4.4.4"}, 7, "s"]})"},
                                             {"PhotoURL1", "http://up1/"},
                                             {"PhotoURL3", "http://up3/"},
                                             {"BackupIP1", R"({"k":[{"ip":"5.5.5.5","port":443}]})"},
                                             {"BackupIP2", R"({"k":[]})"}}));
  // The array is optional, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(manager->optimumIPArray1());
  EXPECT_EQ(*manager->optimumIPArray1(),
            (std::vector<THIpInfo>{{"1.1.1.1", 80}, {"2.2.2.2", 8080}, {"3.3.3.3", 80}}));
  // An element without a port gives port 0; elements that are not objects are skipped.
  EXPECT_EQ(*manager->optimumIPArray2(), (std::vector<THIpInfo>{{"4.4.4.4", 0}}));
  EXPECT_EQ(manager->uploadUrl1(), "http://up1/");
  // PhotoURL2 is not in this configuration, so the second upload URL stays unset.
  EXPECT_FALSE(manager->uploadUrl2());
  EXPECT_EQ(manager->uploadUrl3(), "http://up3/");
  EXPECT_EQ(manager->backUpIP1(), (THIpInfo{"5.5.5.5", 443}));
  // An empty backup list leaves the value unset.
  EXPECT_FALSE(manager->backUpIP2());
  EXPECT_TRUE(manager->isHaveUploadConfig());

  // A later configuration keeps what it does not name; one without the entry changes nothing;
  // malformed JSON leaves its list as it was.
  manager->didGetConfigSuccess(kynConfigMap({{"PhotoURL2", "http://up2/"}, {"OptimumIP1", "[not json"}}));
  EXPECT_EQ(manager->uploadUrl2(), "http://up2/");
  // Still three entries: the malformed "[not json" for OptimumIP1 did not replace the list set by
  // the first configuration.
  EXPECT_EQ(manager->optimumIPArray1()->size(), 3u);
  EXPECT_EQ(manager->uploadUrl1(), "http://up1/");
  Value other = Value::emptyDictionary();
  // The upload values are read only under kPhotoServerEntry. This map names PhotoURL1 under
  // another key, and uploadUrl1 keeps its earlier value.
  other.set("KYNSettting", KynConfigPayload::textAttributes({{"PhotoURL1", "http://evil/"}}));
  manager->didGetConfigSuccess(other);
  EXPECT_EQ(manager->uploadUrl1(), "http://up1/");
  // Bytes that are no attribute set are skipped.
  Value broken = Value::emptyDictionary();
  // These bytes are not an attribute set KynConfigPayload can read, so the entry is passed over.
  broken.set(SNSGetKynConfigManager::kPhotoServerEntry, platform::Data{0x0f, 0xff, 0x01});
  manager->didGetConfigSuccess(broken);
  EXPECT_EQ(manager->uploadUrl1(), "http://up1/");
}

TEST_F(SNSGetKynConfigManagerTest, AddressListReader) {
  // parseIpListJson gives a value only for a JSON object. A top-level array and text that is not
  // JSON give nothing, while an empty object gives an empty list.
  EXPECT_FALSE(SNSGetKynConfigManager::parseIpListJson("[1,2]"));
  EXPECT_FALSE(SNSGetKynConfigManager::parseIpListJson("nonsense"));
  EXPECT_EQ(SNSGetKynConfigManager::parseIpListJson("{}")->size(), 0u);
  // A value that is not an array ("a":"text") is skipped. A port given as the string "81" is still
  // read as the number 81.
  EXPECT_EQ(SNSGetKynConfigManager::parseIpListJson(R"({"a":"text","b":[{"ip":"9.9.9.9","port":"81"}]})"),
            (std::vector<THIpInfo>{{"9.9.9.9", 81}}));
  // A list longer than the bound is cut to it.
  std::string many = R"({"a":[)";
  // Writes kMaxAddresses + 5 entries, with a comma before every entry but the first.
  for (size_t i = 0; i < SNSGetKynConfigManager::kMaxAddresses + 5; ++i)
    many += std::string(i ? "," : "") + R"({"ip":"10.0.0.1","port":1})";
  many += "]}";
  // The five entries beyond the bound are dropped, leaving exactly kMaxAddresses.
  EXPECT_EQ(SNSGetKynConfigManager::parseIpListJson(many)->size(), SNSGetKynConfigManager::kMaxAddresses);
}

// Uses the base fixture's loopback server and its pump. The manager is reset after the base SetUp
// and before the base TearDown, so it is cleared while the loopback set-up still exists.
class SNSGetKynConfigLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    SNSGetKynConfigManager::resetForTesting();
  }
  void TearDown() override {
    SNSGetKynConfigManager::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
};

TEST_F(SNSGetKynConfigLoopbackTest, TheConfigurationComesFromTheLongConnectionServer) {
  // Atomic because it is written inside the server's handler and read by the test after pumping.
  std::atomic<int32_t> askedApp{0};
  server->setHandler("kyn.getconfig", [&](const KynDevRequest& request) {
    HXP_PROTOCAL::mobile_get_config_req req;
    // Decodes the request body into the get-config request so the test can check which app id the
    // manager sent.
    UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()), req);
    askedApp = req.Appid;
    HXP_PROTOCAL::mobile_get_config_rsp rsp;
    rsp.Cookie = "cookie-2";
    const platform::Data photo = KynConfigPayload::textAttributes(
        {{"PhotoURL2", "http://upload.example/2"}, {"BackupIP2", R"({"s":[{"ip":"7.7.7.7","port":8000}]})"}});
    // The encoded attributes go into the reply's config map under "PhotoSvrList". The manager
    // finds PhotoURL2 and BackupIP2 there.
    rsp.Config["PhotoSvrList"].assign(photo.begin(), photo.end());
    std::vector<char> buffer(16 * 1024);
    // PackUvo takes the buffer's capacity in `length` and writes back the bytes it used. A return
    // of 0 is expected, and only those first `length` bytes are sent.
    int32_t length = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(PackUvo(rsp, buffer.data(), length), 0);
    return KynDevReply::with(platform::Data(buffer.begin(), buffer.begin() + length));
  });
  auto manager = SNSGetKynConfigManager::shareManager();
  // getKynConfig does not answer at once. The main loop is pumped until uploadUrl2 appears, which
  // is the last step of the round trip.
  manager->getKynConfig();
  ASSERT_TRUE(pump([&] { return manager->uploadUrl2().has_value(); }));
  EXPECT_EQ(askedApp.load(), SNSGetKynConfigManager::kAppId);
  EXPECT_EQ(manager->uploadUrl2(), "http://upload.example/2");
  EXPECT_EQ(manager->backUpIP2(), (THIpInfo{"7.7.7.7", 8000}));
  EXPECT_TRUE(manager->isHaveUploadConfig());
}

}  // namespace

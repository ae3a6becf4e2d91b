// The control channel's "album": photos join the couple's shared album with pictures served by
// the resource server, and the album CGIs list them; bad commands change nothing.

#include <gtest/gtest.h>

#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/control/DevControl.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Value;

// The text must parse as JSON, since the result is dereferenced.
Value albumCommand(const std::string& text) { return *platform::Json::parse(text); }

TEST(DevControlAlbum, SeedsTheCouplesAlbumServedByTheResourceServer) {
  DevWorld world;
  DevControl control(world, nullptr);
  const std::string seed = R"({"cmd":"album","uin":10001,"count":3})";
  // Before a CGI backend and a resource server are set, the album command fails.
  EXPECT_FALSE(control.handle(albumCommand(seed))["ok"].boolValue());  // nothing to serve from

  CgiBackend backend;
  HttpResourceServer resources;
  ASSERT_TRUE(resources.start());
  control.setCgiBackend(&backend);
  control.setResourceServer(&resources, (platform::testing::sourceDir() / "devserver/fixtures").string());
  // Refused: a missing `uin`, a count of 0, a count of 100000, and 10003, who has no partner.
  for (const char* bad : {R"({"cmd":"album","count":3})", R"({"cmd":"album","uin":10001,"count":0})",
                          R"({"cmd":"album","uin":10001,"count":100000})",
                          R"({"cmd":"album","uin":10003,"count":3})"}) {
    EXPECT_FALSE(control.handle(albumCommand(bad))["ok"].boolValue()) << bad;
  }
  Value answer = control.handle(albumCommand(seed));
  ASSERT_TRUE(answer["ok"].boolValue()) << platform::Json::write(answer).value_or("");
  EXPECT_EQ(answer["result"]["added"].int64Value(), 3);

  // Read through 10002, the partner, to show the photos joined the couple's shared album.
  const auto album = backend.withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10002)->album; });
  ASSERT_EQ(album.size(), 3u);
  // rfind at position 0 tests that each URL starts with the resource server's base URL.
  for (const auto& photo : album) EXPECT_EQ(photo.url.rfind(resources.baseURL(), 0), 0u) << photo.url;
  const std::string head = backend.withWorld([](CgiCoupleWorld& w) { return w.user(10002)->headUrl; });
  // The partner's head picture is also pointed at the resource server.
  EXPECT_EQ(head, resources.urlFor("/head/10002.png"));

  // The partner lists them, newest first.
  Value page = control.handle(albumCommand(
      R"({"cmd":"cgi","uin":10002,"cgi":"twyn_photo_pic_list_v2","params":{"start":"0","num":"2","albumid":""}})"));
  ASSERT_TRUE(page["ok"].boolValue());
  EXPECT_EQ(page["result"]["data"]["album"]["total"].int64Value(), 3);
  ASSERT_EQ(page["result"]["data"]["photos"].size(), 2u);
  // Newest first: the first photo listed is album[2], the last one added.
  EXPECT_EQ(page["result"]["data"]["photos"].at(0)["lloc"].int64Value(), static_cast<int64_t>(album[2].lloc));
  resources.stop();
}

}  // namespace

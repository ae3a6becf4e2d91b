// The shared album over loopback: pages of the devserver's couple album into the couple's store,
// deletes and their notification, and what a page of odd elements stores.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/photos/album/THAlbumService.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using platform::Value;
using Photo = CgiCoupleWorld::AlbumPhoto;

// Each test opens the app's data model on its own SQLite file and logs in as 10001 through
// THAccount's source. That uin is the couple whose album setAlbum and album() read and write in
// the backend's world, so the service's requests and the fixture see the same album.
class AlbumServiceTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The loopback base runs first. The ASSERTs end the test early if the store file cannot be
    // opened or gives no context, so later steps never write into a missing store.
    CgiLoopbackTest::SetUp();
    THAlbumDataBase::registerModel();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
    ASSERT_NE(SNSCoreData::sharedCoreData()->context(), nullptr);
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    // The token is kept in the fixture for the whole test. While it lives, every
    // kDeleteNotification, from any sender (the empty Value), adds one to deleteNotes.
    deletes = platform::NotificationCenter::defaultCenter().addObserverForName(
        THAlbumService::kDeleteNotification, Value(), [this](const platform::Notification&) { ++deleteNotes; });
  }

  // withWorld hands back whatever the lambda returns, as album() relies on. Here the 0 is only
  // there so the lambda has a return value.
  void setAlbum(std::vector<Photo> photos) {
    backend->withWorld([&](CgiCoupleWorld& w) {
      w.coupleOf(10001)->album = std::move(photos);
      return 0;
    });
  }
  std::vector<Photo> album() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->album; });
  }
  // Runs one request and waits for its one answer.
  std::shared_ptr<THBaseServiceResponse> await(const std::function<void(THAlbumService::Block)>& start) {
    // Every answer is pushed into got, so a block called twice shows up as a size of 2. pump waits
    // for the first answer, and drain then runs the main loop's queued work so a late second
    // answer lands before the count is checked.
    std::vector<std::shared_ptr<THBaseServiceResponse>> got;
    start([&](const std::shared_ptr<THBaseServiceResponse>& r) { got.push_back(r); });
    EXPECT_TRUE(pump([&] { return !got.empty(); }));
    platform::RunLoop::main()->drain();
    EXPECT_EQ(got.size(), 1u);
    // With no answer the result is nullptr, and a caller that dereferences it fails there.
    return got.empty() ? nullptr : got.front();
  }
  std::shared_ptr<THBaseServiceResponse> page(int32_t start, int32_t count) {
    // A fresh service per call, so no state carries from one page to the next.
    auto service = std::make_shared<THAlbumService>();
    return await([&](auto block) { service->getAlbumIdWithstartNum(start, count, block); });
  }
  std::shared_ptr<THBaseServiceResponse> remove(const std::string& albumId, const std::string& photoId) {
    auto service = std::make_shared<THAlbumService>();
    return await([&](auto block) { service->deletePhotoWithId(albumId, photoId, block); });
  }
  // Lists a page and stores it as the album screen does.
  int32_t loadPage(int32_t start, int32_t count) {
    auto reply = page(start, count);
    EXPECT_EQ(reply->code(), 0);
    auto info = THAlbumService::albumInfoWithReply(reply->sourceData());
    EXPECT_TRUE(info);
    THAlbumService::saveNewPhotoList(THAlbumService::photosWithReply(reply->sourceData()), info->AlubmId());
    return static_cast<int32_t>(THAlbumService::photosWithReply(reply->sourceData()).size());
  }
  // value() expects the store to answer. The order is the store's own, which the paging test
  // checks is newest first.
  std::vector<std::shared_ptr<THAlbumPhotos>> stored() { return THAlbumDataBase::sharedDataBase().allPhotos().value(); }

  int deleteNotes = 0;
  platform::NotificationCenter::ObserverToken deletes;
};

// Photo i gets id 900000000000+i and url ".../p(99-i)/", so later photos have smaller url text,
// plus desc "di". Its time is 1700000000 + i/2, so photos 0 and 1 share a time, as do 2 and 3, and
// so on up to 68 and 69 at 1700000034.
TEST_F(AlbumServiceTest, ASeventyPhotoAlbumComesInPagesOf48And20AndIsStoredNewestFirst) {
  std::vector<Photo> photos;
  for (uint64_t i = 0; i < 70; ++i) {
    // Two photos share each upload time: the store orders them by url.
    photos.push_back({900000000000ull + i, "http://pic.invalid/p" + std::to_string(99 - i) + "/", "d" + std::to_string(i),
                      1700000000 + static_cast<int64_t>(i / 2)});
  }
  setAlbum(photos);

  // 70 photos split as 48 from 0, then 20 from 48, then only 2 from 68. A page starting at 70 has
  // no photos but still carries the album's total and id.
  EXPECT_EQ(loadPage(0, THAlbumService::kFirstPageCount), 48);
  EXPECT_EQ(loadPage(48, THAlbumService::kNextPageCount), 20);
  EXPECT_EQ(loadPage(68, THAlbumService::kNextPageCount), 2);
  auto last = page(70, THAlbumService::kNextPageCount);
  EXPECT_EQ(THAlbumService::photosWithReply(last->sourceData()).size(), 0u);
  EXPECT_EQ(THAlbumService::albumInfoWithReply(last->sourceData())->total(), 70);
  EXPECT_EQ(THAlbumService::albumInfoWithReply(last->sourceData())->AlubmId(), "album-10001");
  // Four list calls, each a separate CGI request that carries the service's one business command.
  EXPECT_EQ(backend->requestCount(THAlbumService::kListCgi), 4u);
  EXPECT_EQ(businessCommands(), std::vector<std::string>(4, THAlbumService::kCommand));

  auto all = stored();
  ASSERT_EQ(all.size(), 70u);
  // Each neighbouring pair is either strictly newer first, or has the same time with the smaller
  // url first.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(all[i]->uploadTime() > all[i + 1]->uploadTime() ||
                (all[i]->uploadTime() == all[i + 1]->uploadTime() && *all[i]->url() < *all[i + 1]->url()));
  }
  // The newest pair: photos 69 (".../p30/") and 68 (".../p31/"), by url.
  EXPECT_EQ(all[0]->url(), "http://pic.invalid/p30/800");
  EXPECT_EQ(all[0]->smallurl(), "http://pic.invalid/p30/200");
  EXPECT_EQ(all[0]->photoId(), "900000000069");  // a JSON number, stored as its decimal text
  EXPECT_EQ(all[0]->comment(), "d69");
  EXPECT_EQ(all[0]->uploadTime(), 1700000034);
  EXPECT_EQ(all[0]->albumId(), "album-10001");
  EXPECT_EQ(all[1]->url(), "http://pic.invalid/p31/800");
  // Listing the first page again stores nothing twice.
  loadPage(0, THAlbumService::kFirstPageCount);
  // Listing page one again stores no duplicates: ids already in the store are skipped.
  EXPECT_EQ(stored().size(), 70u);
}

TEST_F(AlbumServiceTest, ThePageRequestCarriesTheAccountOrAnEmptyUin) {
  std::vector<std::map<std::string, std::string>> seen;
  // The handler only records the request's parameters and answers ok without touching the world.
  backend->setHandler(THAlbumService::kListCgi, [&](const CgiRequest& r, CgiCoupleWorld&) {
    seen.push_back(r.params);
    return CgiReply::ok();
  });
  page(5, 7);
  ASSERT_EQ(seen.size(), 1u);
  // The album id goes as an empty text, start and num as decimal text, and uin comes from the
  // account source.
  for (const auto& [key, value] : std::map<std::string, std::string>{{"albumid", ""}, {"start", "5"}, {"num", "7"}, {"uin", "10001"}}) {
    EXPECT_EQ(seen[0][key], value) << key;
  }
  // Nobody logged in: "uin" goes as an empty text, which the server finds is not the session's.
  THAccount::setSource({[] { return false; }, [] { return std::optional<std::string>(); }});
  // seen stays at one: the refused request never reaches the handler, because the backend answers
  // kCodeForbidden before it.
  EXPECT_EQ(page(0, 48)->code(), CgiBackend::kCodeForbidden);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(AlbumServiceTest, ADeleteTheServerAcceptsRemovesThePhotoAndIsAnnounced) {
  // Deleting 11 succeeds, posts one notification and leaves only photo 12 in the backend's album.
  setAlbum({{11, "http://pic.invalid/a/", "", 5}, {12, "http://pic.invalid/b/", "", 6}});
  auto ok = remove("album-10001", "11");
  EXPECT_EQ(ok->code(), 0);
  EXPECT_EQ(deleteNotes, 1);
  ASSERT_EQ(album().size(), 1u);
  EXPECT_EQ(album()[0].lloc, 12u);

  struct Case {
    const char* what;
    std::string albumId, photoId;
  };
  // Three refusals: an id that is already gone, another couple's album and a photo id that is not
  // plain digits. Each gets a nonzero code.
  for (const Case& c : {Case{"gone already", "album-10001", "11"}, Case{"another album", "album-10003", "12"},
                        Case{"not an id", "album-10001", "12;drop"}}) {
    SCOPED_TRACE(c.what);
    auto refused = remove(c.albumId, c.photoId);
    EXPECT_NE(refused->code(), 0);
  }
  EXPECT_EQ(deleteNotes, 1);  // refusals post nothing
  EXPECT_EQ(album().size(), 1u);

  // The server resets the connection on the delete's command. With no reply at all, the block gets
  // kNoReplyCode and nothing is posted.
  server->misbehaveOn(THAlbumService::kCommand, KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset), 10);
  auto lost = remove("album-10001", "12");
  EXPECT_EQ(lost->code(), THAlbumService::kNoReplyCode);
  EXPECT_EQ(deleteNotes, 1);
}

TEST_F(AlbumServiceTest, TwoRequestsOnOneServiceAreEachAnsweredOnce) {
  setAlbum({{11, "http://pic.invalid/a/", "", 5}});
  auto service = std::make_shared<THAlbumService>();
  std::vector<std::string> got;
  // A list and a delete are in flight on one service at once. Each block must fire exactly once
  // with its own result. The results are sorted because arrival order is not fixed, and the delete
  // of absent id 99 gets a nonzero code.
  service->getAlbumIdWithstartNum(0, 48, [&](const auto& r) { got.push_back("list:" + std::to_string(r->code())); });
  service->deletePhotoWithId("album-10001", "99", [&](const auto& r) { got.push_back("del:" + std::to_string(r->code())); });
  ASSERT_TRUE(pump([&] { return got.size() == 2; }));
  platform::RunLoop::main()->drain();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"del:1101", "list:0"}));
}

TEST_F(AlbumServiceTest, APageOfOddElementsStoresOnlyWhatIsAPhotoAndNoIdTwice) {
  // A null value and an object are not arrays, so neither stores anything.
  THAlbumService::saveNewPhotoList(Value(), "a");  // no array: nothing, not even a save
  THAlbumService::saveNewPhotoList(*platform::Json::parse(R"({"url":"x"})"), "a");
  EXPECT_TRUE(stored().empty());

  // Only objects become photos. lloc "abc" is kept as the id text. lloc "5" repeats the numeric 5
  // within the same page and is skipped. uploadtime "12x" keeps its leading 12. That leaves three
  // photos, stored newest first: 1700000100, 1700000050, 12.
  const auto page = platform::Json::parse(R"([
    {"url": "http://p.invalid/1/", "desc": "first", "uploadtime": "1700000100", "lloc": 5},
    "not a photo", 17, null, ["url"],
    {"url": "http://p.invalid/2/", "uploadtime": 1700000050, "lloc": "abc"},
    {"url": "http://p.invalid/1bis/", "uploadtime": 1, "lloc": "5"},
    {"url": "http://p.invalid/3/", "uploadtime": "12x", "lloc": 7}
  ])");
  ASSERT_TRUE(page);
  THAlbumService::saveNewPhotoList(*page, "alb");
  auto all = stored();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->photoId(), "5");
  EXPECT_EQ(all[0]->comment(), "first");
  EXPECT_EQ(all[0]->uploadTime(), 1700000100);
  EXPECT_EQ(all[1]->photoId(), "abc");
  EXPECT_FALSE(all[1]->comment());  // no "desc"
  EXPECT_EQ(all[2]->photoId(), "7");
  EXPECT_EQ(all[2]->uploadTime(), 12);  // the text's leading number
  // A later page repeating a stored id adds nothing.
  THAlbumService::saveNewPhotoList(*platform::Json::parse(R"([{"url":"http://p.invalid/9/","lloc":7}])"), "alb");
  EXPECT_EQ(stored().size(), 3u);

  // A reply without "photos", or with "photos" of the wrong kind, gives nothing to store.
  for (const char* reply : {R"({"code":0,"data":{"album":{"albumid":1,"total":3}}})",
                            R"({"code":0,"data":{"album":{"albumid":1,"total":3},"photos":{"0":{}}}})",
                            R"({"code":0,"data":{"photos":[]}})"}) {
    SCOPED_TRACE(reply);
    // Whether photosWithReply gives null or an empty array, either counts as nothing to store.
    EXPECT_TRUE(THAlbumService::photosWithReply(*platform::Json::parse(reply)).isNull() ||
                THAlbumService::photosWithReply(*platform::Json::parse(reply)).size() == 0);
  }
  // A numeric albumid comes back as its decimal text. A reply with no "album" object gives no info
  // at all.
  EXPECT_EQ(THAlbumService::albumInfoWithReply(*platform::Json::parse(R"({"data":{"album":{"albumid":77,"total":3}}})"))
                ->AlubmId(),
            "77");
  EXPECT_FALSE(THAlbumService::albumInfoWithReply(*platform::Json::parse(R"({"data":{"photos":[]}})")));

  // removeAllPhotos empties the store, so no photos carry into the next test.
  THAlbumDataBase::sharedDataBase().removeAllPhotos();
  EXPECT_TRUE(stored().empty());
}

}  // namespace

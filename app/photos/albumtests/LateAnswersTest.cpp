// Answers act only for the account, couple and store that asked: each reply below is held at the
// devserver, the couple changes (another partner, its house key and its store), and the reply is
// released. It stores nothing into the new couple's store or settings and shows nothing: the album's
// first page and further page, the records screen's album count, the portrait suits and the main
// page (which would pick the old couple's store again).

#include <algorithm>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/loverecords/screens/THLoveRecordsController.h"
#include "app/loverecords/sync/THLoveRecordsSync.h"
#include "app/photos/album/THAlbumService.h"
#include "app/photos/albumscreen/THAlbumMainViewContorller.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "app/photos/portrait/THPortraitService.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THUserInfo.h"
#include "devserver/cgi/CgiPortrait.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr const char* kLateAnswersNewStore = "Twynhome_10001_10009.sqlite";

class LateAnswersTest : public albumtest::AlbumLoopbackTest {
 protected:
  void SetUp() override {
    AlbumLoopbackTest::SetUp();
    THDataCenter::defaultDataCenter()->homeInfo()->houseKey = "10001_10002";
    seedAlbum(60);
    backend->withWorld([this](CgiCoupleWorld& w) {
      w.portraitSuits = CgiPortrait::standardSuits(resources.urlFor("/portrait/"));
      w.user(10001)->headUrl = resources.urlFor("/portrait/2_male.png");
      return 0;
    });
    updates_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        THHomeInfoService::kUpdateNotification, platform::Value(),
        [this](const platform::Notification&) { ++homeUpdates; });
  }

  // Another partner: its house key, its store (with one photo of its own) and its settings.
  void changeCouple() {
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->userInfo->setPortraitUrl(std::string("http://now/own.png"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::string("10009"));
    home->houseKey = "10001_10009";
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName(kLateAnswersNewStore));
    auto& db = THAlbumDataBase::sharedDataBase();
    db.removeAllPhotos();
    auto own = db.NewPhoto();
    own->setPhotoId(std::string("now"));
    db.save();
  }

  // The photo ids of the store open now.
  std::vector<std::string> storedPhotoIds() {
    std::vector<std::string> ids;
    if (auto all = THAlbumDataBase::sharedDataBase().allPhotos()) {
      for (const auto& p : *all) ids.push_back(p->photoId().value_or(""));
    }
    return ids;
  }

  std::shared_ptr<THAlbumMainViewContorller> openAlbum() {
    auto screen = std::make_shared<THAlbumMainViewContorller>();
    nav->pushViewController(screen, false);
    tester.pump(0.2);
    return screen;
  }

  // Answers true once a portrait list sent at its first call (after the release) was answered.
  std::function<bool()> probeAfterRelease() {
    auto answered = std::make_shared<bool>(false);
    auto sent = std::make_shared<bool>(false);
    return [this, answered, sent] {
      if (!*sent) {
        *sent = true;
        probe_ = std::make_shared<THPortraitService>();
        probe_->getRecommandPortraitInformationWithBlock([answered](const auto&) { *answered = true; });
      }
      return *answered;
    };
  }

  bool held(size_t n) {
    return waitFor([&] { return server->heldReplies().held().size() == n; });
  }

  int homeUpdates = 0;

 private:
  std::shared_ptr<THPortraitService> probe_;
  platform::NotificationCenter::ObserverToken updates_;
};

TEST_F(LateAnswersTest, AnAnswerReleasedAfterTheCoupleChangedStoresNothingAndShowsNothing) {
  struct Case {
    const char* name;
    const char* command;
    // Sends the request (held at the devserver) and answers whether it was answered.
    std::function<std::function<bool()>()> start;
    // Checks what the new couple has once the answer came.
    std::function<void()> check;
  };
  std::shared_ptr<THAlbumMainViewContorller> album;
  std::shared_ptr<THLoveRecordsController> records;
  std::shared_ptr<THPortraitServiceResponse> portrait;
  std::shared_ptr<THHomeServiceResponse> page;
  size_t listsBefore = 0;
  auto noServerPhoto = [&](const std::vector<std::string>& ids) {
    for (const auto& id : ids) EXPECT_FALSE(id.starts_with("10")) << id;
  };
  const std::vector<Case> cases = {
      {"album first page", THAlbumService::kCommand,
       [&] {
         listsBefore = backend->requestCount(THAlbumService::kListCgi);
         album = openAlbum();  // pulls the first page as it appears
         return std::function<bool()>(
             [&] { return album->tableView()->headerState() != SLTableHeaderDragRefreshView::kStateLoading; });
       },
       [&] {
         EXPECT_EQ(backend->requestCount(THAlbumService::kListCgi), listsBefore + 1);
         EXPECT_EQ(storedPhotoIds(), std::vector<std::string>{"now"});
         noServerPhoto([&] {
           std::vector<std::string> shown;
           for (const auto& p : album->photos()) shown.push_back(p->photoId().value_or(""));
           return shown;
         }());
         EXPECT_FALSE(album->albumInfo() && album->albumInfo()->total() == 60);
         EXPECT_EQ(tester.findByText(THAlbumMainViewContorller::kLoadFailedTip), nullptr);
         nav->popViewControllerAnimated(false);
       }},
      {"album further page", THAlbumService::kCommand,
       [&] {
         server->heldReplies().stopHolding();
         album = openAlbum();
         EXPECT_TRUE(waitFor([&] { return album->photos().size() == 48; }));
         tester.pump(0.3);
         server->heldReplies().hold(THAlbumService::kCommand, 1);
         auto grid = album->tableView();
         grid->layoutIfNeeded();
         grid->setContentOffset(
             platform::Point{0, std::max(1.0, grid->contentSize().height - grid->bounds().height())});
         album->scrollViewDidEndDecelerating(*grid);
         // Answered: the screen reads the store again, the new couple's.
         return std::function<bool()>([&] {
           const auto& shown = album->photos();
           return std::any_of(shown.begin(), shown.end(), [](const auto& p) { return p->photoId() == "now"; });
         });
       },
       [&] {
         EXPECT_EQ(storedPhotoIds(), std::vector<std::string>{"now"});
         EXPECT_EQ(tester.findByText(THAlbumMainViewContorller::kLoadFailedTip), nullptr);
         nav->popViewControllerAnimated(false);
       }},
      {"records screen's album count", THAlbumService::kCommand,
       [&] {
         server->heldReplies().stopHolding();
         records = std::make_shared<THLoveRecordsController>();
         nav->pushViewController(records, false);
         tester.pump(1.0);
         EXPECT_TRUE(waitFor([&] { return records->albumNum() == 60; }));
         server->heldReplies().hold(THAlbumService::kCommand, 1);
         records->refreshAlbumCount(false);
         // The screen tells nothing of an answer it drops: a request sent after the release is
         // answered after it, on the same connection.
         return probeAfterRelease();
       },
       [&] {
         tester.pump(0.3);
         EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THLoveRecordsSync::photosInAlbumNumKey()), 0);
         nav->popViewControllerAnimated(false);
       }},
      {"portrait suits", THPortraitService::kCommand,
       [&] {
         auto service = std::make_shared<THPortraitService>();
         service->getRecommandPortraitInformationWithBlock([&](const auto& r) { portrait = r; });
         return std::function<bool()>([&] { return portrait != nullptr; });
       },
       [&] {
         EXPECT_TRUE(portrait->cancelled());
         EXPECT_TRUE(portrait->portraitSuits().empty());
         EXPECT_EQ(THDataCenter::defaultDataCenter()->homeInfo()->userInfo->portraitUrl(), "http://now/own.png");
       }},
      {"main page", THHomeInfoService::kCommand,
       [&] {
         homeUpdates = 0;
         THHomeInfoService::sharedService()->getHomeInfoWithBlock([&](const auto& r) { page = r; });
         return std::function<bool()>([&] { return page != nullptr; });
       },
       [&] {
         EXPECT_TRUE(page->cancelled());
         EXPECT_EQ(page->homeInfo, nullptr);
         EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), kLateAnswersNewStore);
         EXPECT_EQ(THDataCenter::defaultDataCenter()->homeInfo()->houseKey, "10001_10009");
         EXPECT_EQ(homeUpdates, 0);
         EXPECT_EQ(storedPhotoIds(), std::vector<std::string>{"now"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The couple that asks: 10001 with 10002, in its own store.
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->userInfo->setPortraitUrl(std::string("http://now/own.png"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::string("10002"));
    home->houseKey = "10001_10002";
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    THAlbumDataBase::sharedDataBase().removeAllPhotos();
    THAlbumDataBase::sharedDataBase().save();
    server->heldReplies().hold(c.command, 1);
    auto answered = c.start();
    ASSERT_TRUE(held(1)) << tester.dump();
    changeCouple();
    server->heldReplies().releaseAll();
    // What the screens ask for the new couple from now on is theirs; it is kept back, so that only
    // the late answer can have reached the new couple's store.
    server->heldReplies().hold(c.command);
    ASSERT_TRUE(waitFor(answered));
    tester.pump(0.3);
    c.check();
    server->heldReplies().stopHolding();
    server->heldReplies().dropAll();
    tester.pump(0.2);
  }
}

}  // namespace

// The home picture uploader against the devserver's picture-wall CGI on loopback, with the upload
// itself stood in for (the uploader's own tests and the two-host script run real uploads): the
// cover and the portrait, the progress text, every failure with its tip and delegate calls, a
// delegate that takes one call only, a cancelled choice, answers of an earlier upload, of an
// earlier delete or of another account's, the busy tip of an earlier operation, the relogin, and
// deleting the cover.

#include <algorithm>

#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/homeimage/THHomeImageUploader.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/graphics/Image.h"
#include "platform/ui/UITester.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"

namespace {

using Call = THHomeImageDelegate::Call;

// Records each delegate callback as a string, in the order it arrives, so a test can compare the
// whole sequence at once. The typed success also records the upload type and the URL.
class UploaderLog : public THHomeImageDelegate {
 public:
  // With no call given, responds is true for every call. With one given, it is true only for that
  // call, so the uploader's choice of which callbacks to make can be checked.
  explicit UploaderLog(std::optional<Call> only = std::nullopt) : only_(only) {}
  bool responds(Call call) const override { return !only_ || *only_ == call; }
  void addHomeImageSuccess(THHomeImageUploader&) override { calls.push_back("addSuccess"); }
  void addHomeImageSuccessWithUploadType(THHomeImageUploader&, int32_t type, const std::string& url) override {
    calls.push_back("addSuccess " + std::to_string(type) + " " + url);
  }
  void addHomeImageFail(THHomeImageUploader&) override { calls.push_back("addFail"); }
  void deleteHomeImageSuccess(THHomeImageUploader&) override { calls.push_back("deleteSuccess"); }
  void deleteHomeImageFail(THHomeImageUploader&) override { calls.push_back("deleteFail"); }
  // Tests clear this between rounds, because the fixture keeps one log for the whole test.
  std::vector<std::string> calls;

 private:
  std::optional<Call> only_;
};

class HomeImageUploaderTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // The account is logged in as 10001. Tests switch the source to 10002 to make answers arrive
    // under another account.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    auto home = std::make_shared<THHomeInfo>();
    // This old address is the starting photo URL. Tests expect it to survive every answer that
    // should be ignored.
    home->photoUrl = "http://127.0.0.1/home/old.jpg";
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    // The starter only records the image and use type and hands out an index. The post-increment
    // makes the first upload 7, the next 8, and so on, so a test reaches the latest upload as
    // nextIndex - 1.
    THHomeImageUploader::setUploadStarter([this](const auto& image, int32_t useType, const auto&) {
      started.push_back({image, useType});
      return nextIndex++;
    });
    // The shared uploader gets the fixture's log as its delegate before any test runs.
    uploader = THHomeImageUploader::shareUploader();
    uploader->setEditDelegate(log);
    tester.setRootViewController(std::make_shared<platform::ViewController>());
    tester.pump();
  }
  // Reads what the loopback server holds as account 10001's home picture, as opposed to the
  // client's cached home info read by photoUrl.
  std::string homePicture() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->homePicture; });
  }
  std::optional<std::string> photoUrl() { return THDataCenter::defaultDataCenter()->homeInfo()->photoUrl; }
  bool shows(const std::string& text) { return tester.findByText(text) != nullptr; }
  // Delivers an upload result for the given index, as the file uploader's success callback would.
  // Passing nullopt gives a result with no URL.
  void succeed(int64_t index, std::optional<std::string> url) {
    auto result = std::make_shared<THUploadPicInfoResp>();
    result->sUrl = std::move(url);
    uploader->successUpload(*SNSFileUploader::sharedUploader(), result, 0, index);
  }
  // Delivers a failure with no error value for the given index.
  void fail(int64_t index) { uploader->failUpload(*SNSFileUploader::sharedUploader(), std::nullopt, index); }
  // True once at least n delegate calls are recorded. The pump loop lets asynchronous registration
  // answers arrive first.
  bool answered(size_t n) {
    return pump([&] { return log->calls.size() >= n; });
  }

  platform::UITester tester;
  std::shared_ptr<THHomeImageUploader> uploader;
  std::shared_ptr<UploaderLog> log = std::make_shared<UploaderLog>();
  struct Started {
    std::shared_ptr<platform::Image> image;
    int32_t useType;
  };
  std::vector<Started> started;
  // Starts at 7 so that tests can name the first upload's index directly, as in succeed(7, ...).
  int32_t nextIndex = 7;
};

// 0.555 gives 55, so the value is truncated, not rounded. 1.0 and 1.3 both give 100, so the value
// is capped. Every expected text starts with a space.
TEST(HomeImageProgress, ThePercentageIsTruncatedAndCapped) {
  struct Case {
    float progress;
    const char* text;
  };
  for (const Case c :
       {Case{0.555f, " 已上传55%"}, Case{1.0f, " 已上传100%"}, Case{1.3f, " 已上传100%"}, Case{0.0f, " 已上传0%"}}) {
    EXPECT_EQ(THHomeImageUploader::progressText(c.progress), c.text) << c.progress;
  }
}

TEST_F(HomeImageUploaderTest, ACoverIsUploadedRegisteredAndCachedUnderItsLocalAddress) {
  auto picture = capturetest::gradient(40, 30);
  uploader->setHomeImageType(THHomeImageUploader::kTypeCover);
  // Choosing a cover starts one upload with the cover use type, keeps the picture as retImage, and
  // shows a masked busy tip.
  uploader->didSelectImage(*THImageEditInstance::shareInstance(), picture);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].useType, THHomeImageUploader::kUseTypeCover);
  EXPECT_EQ(uploader->retImage(), picture);
  ASSERT_TRUE(uploader->tipView());
  EXPECT_TRUE(uploader->tipView()->needsMask());
  EXPECT_TRUE(shows(THHomeImageUploader::kChangingTip));
  // Progress of the running upload shows; reports of another index do not.
  uploader->uploadProgress(*SNSFileUploader::sharedUploader(), 0.555f, 0, 7);
  EXPECT_EQ(uploader->tipView()->message(), std::optional<std::string>(" 已上传55%"));
  uploader->uploadProgress(*SNSFileUploader::sharedUploader(), 0.9f, 0, 6);
  fail(6);
  EXPECT_EQ(uploader->tipView()->message(), std::optional<std::string>(" 已上传55%"));
  EXPECT_TRUE(log->calls.empty());

  const std::string url = "http://127.0.0.1/pic/cover-1";
  // The success of index 7 sets uploadImgUrl and shows the changed tip. It then makes two calls,
  // the short success and then the typed one with type 0 and the URL.
  succeed(7, url);
  EXPECT_EQ(uploader->uploadImgUrl(), std::optional<std::string>(url));
  EXPECT_TRUE(shows(THHomeImageUploader::kChangedTip));
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(log->calls, (std::vector<std::string>{"addSuccess", "addSuccess 0 " + url}));
  // The server was sent the URL; the home info and the cache hold it with "800".
  EXPECT_EQ(homePicture(), url);
  EXPECT_EQ(photoUrl(), std::optional<std::string>(url + "800"));
  auto cached = SLResourceManager::sharedManager()->resourceWithUrl(url + "800");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->data, *picture->pngData());
  // A late second answer of the same upload changes nothing.
  succeed(7, url);
  tester.pump(3);
  EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(HomeImageUploaderTest, ARegistrationAnsweredAfterANewOperationOrAnotherLogInChangesNothing) {
  // Each round logs in as 10001 again, since the second round leaves the account switched.
  for (const char* meanwhile : {"a new picture", "another account"}) {
    SCOPED_TRACE(meanwhile);
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    log->calls.clear();
    const std::string url = std::string("http://127.0.0.1/pic/late-") + meanwhile[0];
    uploader->setHomeImageType(THHomeImageUploader::kTypeCover);
    uploader->didSelectImage(*THImageEditInstance::shareInstance(), capturetest::gradient(40, 30));
    // This success sends the registration request. The new operation or the account change then
    // happens before its answer is handled.
    succeed(nextIndex - 1, url);  // the registration goes to the server
    if (std::string(meanwhile) == "a new picture") {
      uploader->addImage(capturetest::gradient(20, 20));
    } else {
      THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10002"); }});
    }
    ASSERT_TRUE(pump([&] { return homePicture() == url; }));     // the server took it
    // The condition never holds, so this just runs 500 ms for the answer to come back. The result
    // is ignored.
    pump([] { return false; }, std::chrono::milliseconds(500));  // and its answer came back
    EXPECT_EQ(photoUrl(), std::optional<std::string>("http://127.0.0.1/home/old.jpg"));
    EXPECT_FALSE(SLResourceManager::sharedManager()->resourceWithUrl(url + "800"));
    EXPECT_TRUE(log->calls.empty());
  }
}

// Whether every request sent has had its answer handled.
bool homeImageRequestsAnswered() {
  // An empty request list counts as answered, because all_of is true on no items.
  const auto& items = SNSRequestService::sharedService()->items();
  return std::all_of(items.begin(), items.end(), [](const auto& item) { return item->finished(); });
}

TEST_F(HomeImageUploaderTest, ADeleteAnsweredAfterANewOperationOrAnotherLogInChangesNothing) {
  for (const std::string meanwhile : {"a new picture", "another account"}) {
    SCOPED_TRACE(meanwhile);
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    // Each round restores the cached photo URL, so a handled delete would show up as a change.
    THDataCenter::defaultDataCenter()->homeInfo()->photoUrl = "http://127.0.0.1/home/old.jpg";
    log->calls.clear();
    tester.pump(3);  // earlier tips close
    uploader->deleteImage();
    // Kept so that, after a new operation replaces tipView, the delete's own tip can still be
    // checked.
    auto deleting = uploader->tipView();
    if (meanwhile == "a new picture") {
      uploader->addImage(capturetest::gradient(20, 20));
    } else {
      THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10002"); }});
    }
    // The server took the delete and its answer came back.
    ASSERT_TRUE(pump([&] { return homePicture().empty() && homeImageRequestsAnswered(); }));
    tester.pump(1.1);
    EXPECT_EQ(photoUrl(), std::optional<std::string>("http://127.0.0.1/home/old.jpg"));
    EXPECT_TRUE(log->calls.empty());
    EXPECT_FALSE(shows(THHomeImageUploader::kDeletedTip));
    if (meanwhile == "a new picture") {
      // In this round tipView is the new picture's busy tip, not the delete's.
      EXPECT_TRUE(uploader->tipView()->isShowing()) << "the new operation's busy tip stays";
    } else {
      EXPECT_FALSE(deleting->isShowing()) << "the delete's own busy tip closes";
    }
  }
}

TEST_F(HomeImageUploaderTest, AnUploadAnsweredUnderAnotherAccountIsNotRegisteredForIt) {
  for (const bool succeeded : {true, false}) {
    SCOPED_TRACE(succeeded ? "succeeded" : "failed");
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    log->calls.clear();
    tester.pump(3);
    uploader->setHomeImageType(THHomeImageUploader::kTypeCover);
    uploader->didSelectImage(*THImageEditInstance::shareInstance(), capturetest::gradient(40, 30));
    auto busy = uploader->tipView();
    // The account changes after the upload started but before its answer arrives.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10002"); }});
    if (succeeded) {
      succeed(nextIndex - 1, "http://127.0.0.1/pic/other-account");
    } else {
      fail(nextIndex - 1);
    }
    // Checked right after the answer: an outstanding registration request would make this false.
    EXPECT_TRUE(homeImageRequestsAnswered()) << "no registration went out";
    tester.pump(1.1);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_FALSE(busy->isShowing());
    EXPECT_FALSE(shows(THHomeImageUploader::kChangedTip));
    EXPECT_FALSE(shows(THHomeImageUploader::kChangeFailedTip));
    EXPECT_EQ(photoUrl(), std::optional<std::string>("http://127.0.0.1/home/old.jpg"));
  }
}

TEST_F(HomeImageUploaderTest, APortraitGoesToTheDelegateOnly) {
  // A portrait upload uses the portrait use type. On success the delegate gets type 1 and the URL.
  uploader->setHomeImageType(THHomeImageUploader::kTypePortrait);
  uploader->addImage(capturetest::gradient(20, 20));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].useType, THHomeImageUploader::kUseTypePortrait);
  succeed(7, "http://127.0.0.1/pic/face");
  EXPECT_EQ(log->calls, (std::vector<std::string>{"addSuccess", "addSuccess 1 http://127.0.0.1/pic/face"}));
  tester.pump(1);
  // The server's picture keeps the value it already held, and the cached photo URL is untouched,
  // so the portrait is not registered as the home picture.
  EXPECT_EQ(homePicture(), "http://127.0.0.1/home/10001_10002.jpg");
  EXPECT_EQ(photoUrl(), std::optional<std::string>("http://127.0.0.1/home/old.jpg"));
}

TEST_F(HomeImageUploaderTest, FailuresGiveTheirTipsAndTellTheDelegate) {
  // Each case has a name, an action that ends in failure, the tip expected on screen, and the
  // delegate calls expected in order.
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* tip;
    std::vector<std::string> calls;
  };
  auto picture = capturetest::gradient(20, 20);
  const std::vector<Case> cases = {
      {"no picture", [&] { uploader->addImage(nullptr); }, THHomeImageUploader::kChangeFailedTip, {"addFail"}},
      {"no network",
       [&] {
         // The network is unreachable only while addImage runs. It is restored so the later cases
         // run with Wi-Fi.
         platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
         uploader->addImage(picture);
         platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
       },
       THHomeImageUploader::kNoNetworkTip,
       {"addFail"}},
      {"upload failed",
       [&] {
         uploader->addImage(picture);
         fail(nextIndex - 1);
       },
       THHomeImageUploader::kChangeFailedTip,
       {"addFail"}},
      {"no url",
       [&] {
         uploader->addImage(picture);
         succeed(nextIndex - 1, std::nullopt);
       },
       THHomeImageUploader::kChangeFailedTip,
       {"addFail"}},
      {"registration refused",
       [&] {
         // The upload itself succeeds, but the server answers the registration CGI with error
         // 1201. That must count as a failure.
         backend->setHandler("twyn_app_picwall_set",
                             [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1201, "refused"); });
         uploader->addImage(picture);
         succeed(nextIndex - 1, "http://127.0.0.1/pic/x");
       },
       THHomeImageUploader::kChangeFailedTip,
       {"addFail"}},
      {"delete refused", [&] { uploader->deleteImage(); }, THHomeImageUploader::kDeleteFailedTip, {"deleteFail"}},
  };
  for (const auto& c : cases) {
    log->calls.clear();
    tester.pump(3);  // earlier tips close
    c.run();
    // Waits for as many calls as the case expects. The short pump that follows lets the failure
    // tip appear before it is looked for.
    ASSERT_TRUE(answered(c.calls.size())) << c.name;
    tester.pump(0.01);
    EXPECT_EQ(log->calls, c.calls) << c.name;
    EXPECT_TRUE(shows(c.tip)) << c.name;
    // The busy tip, when there was one, closes (after its shortest showing and fade).
    tester.pump(1.1);
    // tipView may be null, so the busy-tip check runs only when a tip exists.
    if (uploader->tipView()) {
      EXPECT_FALSE(uploader->tipView()->isShowing() && uploader->tipView()->showLoading()) << c.name;
    }
  }
  // A failed upload drops the chosen picture.
  EXPECT_FALSE(uploader->retImage());
}

// A registration or delete withdrawn before its answer (every request is withdrawn at a relogin)
// is no failure: its busy tip closes, no failure tip shows and the delegate hears nothing.
TEST_F(HomeImageUploaderTest, AWithdrawnRegistrationOrDeleteShowsNoFailure) {
  struct Case {
    const char* name;
    std::function<void()> start;
    const char* failureTip;
  };
  const std::vector<Case> cases = {
      {"registration",
       [&] {
         uploader->setHomeImageType(THHomeImageUploader::kTypeCover);
         uploader->addImage(capturetest::gradient(20, 20));
         succeed(nextIndex - 1, "http://127.0.0.1/pic/withdrawn");
       },
       THHomeImageUploader::kChangeFailedTip},
      {"delete", [&] { uploader->deleteImage(); }, THHomeImageUploader::kDeleteFailedTip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log->calls.clear();
    tester.pump(3);  // earlier tips close
    c.start();
    // Confirms a request is still outstanding, so the cancel really withdraws something.
    ASSERT_FALSE(homeImageRequestsAnswered());
    // Withdraws every outstanding request. The uploader must treat the withdrawal as neither a
    // success nor a failure.
    SNSRequestService::sharedService()->cancelAllRequest();
    tester.pump(0.01);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_FALSE(shows(c.failureTip));
    tester.pump(1.1);
    if (uploader->tipView()) {
      EXPECT_FALSE(uploader->tipView()->isShowing() && uploader->tipView()->showLoading());
    }
    EXPECT_EQ(photoUrl(), std::optional<std::string>("http://127.0.0.1/home/old.jpg"));
  }
}

TEST_F(HomeImageUploaderTest, ADelegateTakingOnlyTheShortSuccessGetsThatAlone) {
  // This delegate responds only to the short success. A portrait success and then a failure from a
  // null picture must record just "addSuccess", with neither the typed success nor addFail.
  auto only = std::make_shared<UploaderLog>(Call::AddSuccess);
  uploader->setEditDelegate(only);
  uploader->setHomeImageType(THHomeImageUploader::kTypePortrait);
  uploader->addImage(capturetest::gradient(20, 20));
  succeed(7, "http://127.0.0.1/pic/face");
  uploader->addImage(nullptr);
  EXPECT_EQ(only->calls, std::vector<std::string>{"addSuccess"});
}

TEST_F(HomeImageUploaderTest, ACancelledChoiceShowsNothingAndTellsNobody) {
  // A null choice is made first and its effects are cleared from the log. Only the cancel that
  // follows is judged: no picture kept, no calls, and no tip view anywhere on screen.
  uploader->didSelectImage(*THImageEditInstance::shareInstance(), nullptr);
  log->calls.clear();
  tester.pump(3);
  uploader->didCancelSelect(*THImageEditInstance::shareInstance());
  EXPECT_FALSE(uploader->retImage());
  EXPECT_TRUE(log->calls.empty());
  EXPECT_FALSE(tester.find([](platform::View& v) { return dynamic_cast<SLTipView*>(&v) != nullptr; }));
}

TEST_F(HomeImageUploaderTest, ANewOperationAndARelogInCloseTheBusyTip) {
  uploader->addImage(capturetest::gradient(20, 20));
  auto first = uploader->tipView();
  ASSERT_TRUE(first && first->isShowing());
  tester.pump(1);
  // A delete started while the upload is still busy closes the upload's tip, then succeeds on its
  // own. It clears the cached URL and the server's picture.
  uploader->deleteImage();
  tester.pump(1);
  EXPECT_FALSE(first->isShowing());
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(log->calls, std::vector<std::string>{"deleteSuccess"});
  EXPECT_FALSE(photoUrl());
  EXPECT_EQ(homePicture(), "");
  EXPECT_TRUE(shows(THHomeImageUploader::kDeletedTip));
  // The earlier upload's answer is no longer listened to.
  succeed(7, "http://127.0.0.1/pic/late");
  tester.pump(1);
  EXPECT_EQ(log->calls.size(), 1u);

  uploader->addImage(capturetest::gradient(20, 20));
  auto busy = uploader->tipView();
  tester.pump(1);
  // Posting the relogin notification closes the busy tip of the upload started just before.
  platform::NotificationCenter::defaultCenter().postNotificationName(SNSLoginService::kNeedReloginNotification);
  tester.pump(1);
  EXPECT_FALSE(busy->isShowing());
}

TEST_F(HomeImageUploaderTest, TheProbedHostIsASettingThatDefaultsToTheUploadHost) {
  // With nothing set, the probed host is the upload module's first domain name. Setting an empty
  // string brings that default back.
  EXPECT_EQ(THHomeImageUploader::reachabilityProbeHost(), KSUpIpSource::domainName1());
  THHomeImageUploader::setReachabilityProbeHost("upload.example.test");
  EXPECT_EQ(THHomeImageUploader::reachabilityProbeHost(), "upload.example.test");
  THHomeImageUploader::setReachabilityProbeHost("");
  EXPECT_EQ(THHomeImageUploader::reachabilityProbeHost(), KSUpIpSource::domainName1());
}

}  // namespace

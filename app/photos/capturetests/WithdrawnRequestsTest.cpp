// The album's and the portraits' requests withdrawn before their answers (every request is
// withdrawn at a relogin): each caller hears once, with the cancelled code, and nothing after; a
// withdrawn delete is not announced.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/tests/HeldLoader.h"
#include "app/photos/album/THAlbumService.h"
#include "app/photos/portrait/THPortraitService.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/NotificationCenter.h"

namespace {


// The held loader keeps requests from being answered while the account reports a logged-in 10001.
// Delete notifications are counted to show that a withdrawn delete posts none.
TEST(WithdrawnPhotoRequestsTest, EveryCallerHearsOnceWithTheCancelledCode) {
  snstest::installHeldLoader();
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  int deleteNotes = 0;
  auto deletes = platform::NotificationCenter::defaultCenter().addObserverForName(
      THAlbumService::kDeleteNotification, platform::Value(), [&](const platform::Notification&) { ++deleteNotes; });
  auto album = std::make_shared<THAlbumService>();
  auto portraits = std::make_shared<THPortraitService>();

  using Record = std::function<void(const THBaseServiceResponse*)>;
  struct Case {
    const char* name;
    std::function<void(Record)> start;
  };
  // Each case starts one request and forwards its response to the recorder through the raw
  // pointer.
  const std::vector<Case> cases = {
      {"album page", [&](Record r) { album->getAlbumIdWithstartNum(0, 20, [r](const auto& x) { r(x.get()); }); }},
      {"album delete", [&](Record r) { album->deletePhotoWithId("a1", "p1", [r](const auto& x) { r(x.get()); }); }},
      {"portrait suits",
       [&](Record r) { portraits->getRecommandPortraitInformationWithBlock([r](const auto& x) { r(x.get()); }); }},
      {"portrait chosen",
       [&](Record r) {
         portraits->selectPortraitSuitWithIdentifier(7, "http://p/7", [r](const auto& x) { r(x.get()); });
       }},
      {"own photo as portrait",
       [&](Record r) { portraits->usingKestrelPortraitWithBlock([r](const auto& x) { r(x.get()); }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper records the codes each case's callback receives; the reply it is given is the
    // {"code":0} body.
    snstest::expectWithdrawnOnce([&](auto& codes) { c.start(snstest::codeRecorder(codes)); }, R"({"code":0})");
  }
  // No case may have produced a delete notification.
  EXPECT_EQ(deleteNotes, 0);
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UITester.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

using namespace platform;
using platform::uitest::NotificationRecorder;

namespace {

// A lunar-style picker: years, then a month column whose length depends on the year.
class Wheels : public PickerViewDataSource, public PickerViewDelegate {
 public:
  // Row count of the second column; the delegate changes it when a year is picked and then reloads
  // that column.
  int64_t months = 13;
  std::vector<std::string> selections;
  int64_t numberOfComponentsInPickerView(PickerView&) override { return 2; }
  // 119 years starting at 1930, so row 84 is titled 1930 + 84 = 2014.
  int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t c) override { return c == 0 ? 119 : months; }
  std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int64_t row, int64_t c) override {
    // Row 0 of the first column shows 1930; months are numbered from 1.
    return c == 0 ? std::to_string(1930 + row) + "年" : std::to_string(row + 1) + "月";
  }
  // The picker reports this width as the row size, 140 by 44 for column 0.
  std::optional<double> pickerViewWidthForComponent(PickerView&, int64_t c) override { return c == 0 ? 140 : 80; }
  void pickerViewDidSelectRowInComponent(PickerView& p, int64_t row, int64_t c) override {
    // Logged as "column:row", and only for rows the user picks.
    selections.push_back(std::to_string(c) + ":" + std::to_string(row));
    if (c == 0) {
      // Row 84 keeps 13 months; every other year has 12.
      months = row == 84 ? 13 : 12;
      // After the reload the picker clamps the month selection, so row 12 becomes 11 when only 12
      // rows remain.
      p.reloadComponent(1);
    }
  }
};

class Bridge : public WebViewDelegate {
 public:
  bool webViewShouldStartLoadWithRequestNavigationType(WebView&, const std::string& url, WebViewNavigationType type) override {
    asked.push_back(url + " " + std::to_string(static_cast<int>(type)));
    return url.rfind("lovecmd://", 0) != 0;
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  // The error code is logged, for example "fail -1009".
  void webViewDidFailLoadWithError(WebView&, const ErrorInfo& e) override { events.push_back("fail " + std::to_string(e.code)); }
  std::vector<std::string> asked;
  std::vector<std::string> events;
};

}  // namespace

TEST(Pickers, SpinningAWheelTellsTheDelegateAndReloadsKeepSelectionsInRange) {
  UITester t;
  auto wheels = std::make_shared<Wheels>();
  auto picker = std::make_shared<PickerView>();
  picker->setDataSource(wheels);
  picker->setDelegate(wheels);
  t.window()->addSubview(picker);
  EXPECT_EQ(picker->numberOfComponents(), 2);
  // 140 comes from the delegate's width; 44 is the picker's row height.
  EXPECT_EQ(picker->rowSizeForComponent(0), (Size{140, 44}));

  picker->selectRow(84, 0, false);  // in code: no one hears it
  picker->selectRow(12, 1, false);
  EXPECT_TRUE(wheels->selections.empty());
  EXPECT_EQ(picker->selectedRowInComponent(1), 12);
  EXPECT_TRUE(t.findByText("2014年"));

  // A pick made by the user does reach the delegate, which then drops the month column to 12.
  EXPECT_TRUE(t.pickRow(picker, 85, 0));
  EXPECT_EQ(wheels->selections, (std::vector<std::string>{"0:85"}));
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 12);
  EXPECT_EQ(picker->selectedRowInComponent(1), 11);  // the thirteenth month went away
  // Only rows 0 to 11 exist, so row 12 cannot be picked.
  EXPECT_FALSE(t.pickRow(picker, 12, 1));
  // An out-of-range row leaves the selection at 85.
  picker->selectRow(500, 0, false);
  EXPECT_EQ(picker->selectedRowInComponent(0), 85);
  // A column that does not exist reports -1.
  EXPECT_EQ(picker->selectedRowInComponent(5), -1);

  auto date = std::make_shared<DatePicker>();
  date->setDatePickerMode(DatePickerMode::Date);
  date->setMinimumDate(Date(1000));
  date->setMaximumDate(Date(2000));
  int changes = 0;
  date->addTarget(&changes, [&](const std::shared_ptr<Control>&) { changes++; }, ControlEvents::ValueChanged);
  // Set in code and clamped to the minimum of 1000; not counted as a change.
  date->setDate(Date(5));
  EXPECT_EQ(date->date(), Date(1000));
  date->spinToDate(Date(1500));
  // Clamped to the maximum of 2000, which is a change from 1500.
  date->spinToDate(Date(9000));
  date->spinToDate(Date(9999));  // already at the maximum: no change
  EXPECT_EQ(date->date(), Date(2000));
  // The only changes were to 1500 and to 2000.
  EXPECT_EQ(changes, 2);
}

TEST(WebPages, LoadsAreAskedForAndThePageSideIsPlayedByTheTest) {
  UITester t;
  auto bridge = std::make_shared<Bridge>();
  auto web = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  web->setDelegate(bridge);
  t.window()->addSubview(web);

  EXPECT_TRUE(web->loadRequest("http://app.example/homepage/app.html"));
  // The load stays in progress until the test calls finishLoad.
  EXPECT_TRUE(web->isLoading());
  web->finishLoad();
  EXPECT_FALSE(web->isLoading());
  // The page's script talks to the app through a URL the app refuses to load.
  EXPECT_FALSE(web->navigateFromPage("lovecmd://getUserInfo?cb=f1"));
  // The refused command leaves the current request unchanged.
  EXPECT_EQ(web->request(), "http://app.example/homepage/app.html");
  // The handler plays the page's scripts: it returns a title for one script and an empty string
  // for any other.
  web->setScriptHandler([](const std::string& script) { return script == "document.title" ? "玩在一起" : ""; });
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "玩在一起");
  web->stringByEvaluatingJavaScriptFromString("f1({\"uin\":1})");
  // Both evaluated scripts are recorded, whatever they returned.
  EXPECT_EQ(web->evaluatedScripts().size(), 2u);

  EXPECT_TRUE(web->navigateFromPage("http://app.example/next.html"));
  // The failure ends the load started for next.html.
  web->failLoad(ErrorInfo{"NSURLErrorDomain", -1009, "offline"});
  // next.html entered the history even though its load failed, so going back is possible.
  EXPECT_TRUE(web->canGoBack());
  web->goBack();
  EXPECT_EQ(web->request(), "http://app.example/homepage/app.html");
  // Stopping the load started by goBack reports error -999.
  web->stopLoading();
  // Each load opens with start and ends with finish or fail; the refused lovecmd URL added no
  // events.
  EXPECT_EQ(bridge->events, (std::vector<std::string>{"start", "finish", "start", "fail -1009", "start", "fail -999"}));
  // The last navigation asked about is the one from goBack, with its type logged as the integer 2.
  EXPECT_EQ(bridge->asked.back(), "http://app.example/homepage/app.html 2");
}

TEST(WebPages, NavigationsTellTheirFrameAndThePageThatStartedThem) {
  // A script bridge that takes commands only from its own page's main document.
  static constexpr const char* kPage = "file:///apps/7/index.html";
  class OwnPageBridge : public WebViewDelegate {
   public:
    // Every navigation is recorded; other URLs load, while commands are always refused and kept
    // only when they come from the main frame of kPage.
    bool webViewShouldStartLoad(WebView&, const WebNavigation& n) override {
      seen.push_back(n);
      if (n.url.rfind("lovecmd://", 0) != 0) return true;
      // Both conditions are needed, because a sub-frame or a page that has navigated away can send
      // the same URL.
      if (n.mainFrame && n.sourceURL == kPage) commands.push_back(n.url);
      return false;
    }
    std::vector<WebNavigation> seen;
    std::vector<std::string> commands;
  };
  UITester t;
  auto bridge = std::make_shared<OwnPageBridge>();
  auto web = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  web->setDelegate(bridge);
  t.window()->addSubview(web);

  ASSERT_TRUE(web->loadRequest(kPage));
  ASSERT_EQ(bridge->seen.size(), 1u);
  EXPECT_TRUE(bridge->seen[0].mainFrame);
  // A load made by the app, not by the page's script.
  EXPECT_FALSE(bridge->seen[0].isFromPage());
  EXPECT_EQ(bridge->seen[0].mainDocumentURL, kPage);
  web->finishLoad();

  // The page's own command runs; the same command from an embedded frame does not.
  EXPECT_FALSE(web->navigateFromPage("lovecmd://showmessage?message=hi"));
  // A command from a sub-frame is recorded and refused, but not kept.
  EXPECT_FALSE(web->navigateFromSubframe("http://ads.example/frame.html", "lovecmd://requestkyn?url=x"));
  const WebNavigation& fromFrame = bridge->seen.back();
  EXPECT_FALSE(fromFrame.mainFrame);
  EXPECT_EQ(fromFrame.sourceURL, "http://ads.example/frame.html");
  EXPECT_EQ(fromFrame.mainDocumentURL, kPage);
  EXPECT_EQ(bridge->commands, (std::vector<std::string>{"lovecmd://showmessage?message=hi"}));

  // A sub-frame's own load changes neither the page nor the history.
  EXPECT_TRUE(web->navigateFromSubframe("http://ads.example/frame.html", "http://ads.example/next.html"));
  EXPECT_EQ(web->request(), kPage);
  EXPECT_FALSE(web->canGoBack());
  EXPECT_EQ(web->subframeLoads(), (std::vector<std::string>{"http://ads.example/next.html"}));

  // Once the page navigated elsewhere, that page's commands come from a stranger.
  EXPECT_TRUE(web->navigateFromPage("http://elsewhere.example/"));
  EXPECT_EQ(bridge->seen.back().sourceURL, kPage);
  EXPECT_EQ(bridge->seen.back().mainDocumentURL, "http://elsewhere.example/");
  web->finishLoad();
  // The command now comes from elsewhere.example, so it is not kept.
  EXPECT_FALSE(web->navigateFromPage("lovecmd://requestkyn?url=steal"));
  EXPECT_EQ(bridge->seen.back().sourceURL, "http://elsewhere.example/");
  EXPECT_EQ(bridge->commands.size(), 1u);

  // A refused navigation leaves the page's HTML in place.
  web->loadHTMLString("<p>local</p>", kPage);
  EXPECT_FALSE(web->navigateFromPage("lovecmd://showmessage"));
  EXPECT_EQ(web->html(), "<p>local</p>");
}

TEST(WebPages, ThePageShownIsTheLastFinishedLoadNotOneLoadingFailedOrStopped) {
  // A page elsewhere sets its location to another address; until that load finishes, the page
  // shown is still the one elsewhere, and its script's navigations come from it.
  class SourceRecorder : public WebViewDelegate {
   public:
    bool webViewShouldStartLoad(WebView&, const WebNavigation& n) override {
      seen.push_back(n);
      // Records every navigation and refuses only commands; the test reads the source and
      // main-document URLs.
      return n.url.rfind("lovecmd://", 0) != 0;
    }
    std::vector<WebNavigation> seen;
  };
  static constexpr const char* kElsewhere = "http://elsewhere.example/page.html";
  static constexpr const char* kAllowed = "https://app.example/index.html";
  enum class End { Pending, Failed, Stopped };
  // Each pass builds a fresh tester and web view, then leaves the second load pending, failed or
  // stopped.
  for (End end : {End::Pending, End::Failed, End::Stopped}) {
    SCOPED_TRACE(static_cast<int>(end));
    UITester t;
    auto recorder = std::make_shared<SourceRecorder>();
    auto web = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    web->setDelegate(recorder);
    t.window()->addSubview(web);
    ASSERT_TRUE(web->loadRequest(kElsewhere));
    // Before any load finished, the page is a blank one.
    EXPECT_EQ(web->documentURL(), "");
    EXPECT_FALSE(web->navigateFromPage("lovecmd://first"));
    // Script navigations from a page that never finished loading report about:blank.
    EXPECT_EQ(recorder->seen.back().sourceURL, "about:blank");
    web->finishLoad();
    EXPECT_EQ(web->documentURL(), kElsewhere);

    // Allowed, so a new load starts from kElsewhere's page.
    ASSERT_TRUE(web->navigateFromPage(kAllowed));
    EXPECT_TRUE(web->isLoading());
    if (end == End::Failed) web->failLoad(ErrorInfo{"NSURLErrorDomain", -1004, "could not connect"});
    if (end == End::Stopped) web->stopLoading();
    // request follows the latest load started, while documentURL follows the last one finished.
    EXPECT_EQ(web->request(), kAllowed);
    EXPECT_EQ(web->documentURL(), kElsewhere);
    EXPECT_FALSE(web->navigateFromPage("lovecmd://requestkyn?url=x"));
    EXPECT_EQ(recorder->seen.back().sourceURL, kElsewhere);
    EXPECT_FALSE(web->navigateFromSubframe("http://ads.example/f.html", "lovecmd://requestkyn?url=x"));
    // The sub-frame navigation also names kElsewhere as the main document.
    EXPECT_EQ(recorder->seen.back().mainDocumentURL, kElsewhere);
    // Once the allowed page finished loading, it is the page shown.
    if (end != End::Pending) {
      // After a failure or a stop the load is over, so it is started again; in the Pending case
      // the first load is still running.
      ASSERT_TRUE(web->navigateFromPage(kAllowed));
    }
    web->finishLoad();
    // Now the allowed page is shown, and later script navigations come from it.
    EXPECT_EQ(web->documentURL(), kAllowed);
    EXPECT_FALSE(web->navigateFromPage("lovecmd://requestkyn?url=x"));
    EXPECT_EQ(recorder->seen.back().sourceURL, kAllowed);
  }
}

TEST(DeviceAndScreen, InjectedFactsAndProximityNotifications) {
  auto device = UIDevice::currentDevice();
  // The model is fixed; the system version can be injected and read back through currentDevice.
  EXPECT_EQ(device->model(), "iPhone");
  device->setSystemVersion("5.1.1");
  EXPECT_EQ(UIDevice::currentDevice()->systemVersion(), "5.1.1");

  NotificationRecorder notes(UIDevice::kProximityStateDidChangeNotification);
  // Proximity changes are ignored while monitoring is off.
  device->setProximityState(true);  // not monitoring: ignored
  EXPECT_FALSE(device->proximityState());
  device->setProximityMonitoringEnabled(true);
  device->setProximityState(true);
  // Repeating the same state posts nothing new.
  device->setProximityState(true);
  EXPECT_TRUE(device->proximityState());
  device->setProximityMonitoringEnabled(false);
  // Turning monitoring off resets the state to false, and that change posts the second
  // notification.
  EXPECT_FALSE(device->proximityState());
  ASSERT_EQ(notes.count(UIDevice::kProximityStateDidChangeNotification), 2u);
  // The notification's object is the device itself.
  EXPECT_EQ(notes.notifications().front().object.object(), device);

  NotificationRecorder turns(UIDevice::kOrientationDidChangeNotification);
  device->setOrientation(DeviceOrientation::LandscapeLeft);
  // Orientation changes post nothing until generation begins.
  EXPECT_EQ(turns.notifications().size(), 0u);
  device->beginGeneratingDeviceOrientationNotifications();
  device->setOrientation(DeviceOrientation::Portrait);
  EXPECT_EQ(turns.notifications().size(), 1u);

  auto screen = Screen::mainScreen();
  EXPECT_EQ(screen->bounds(), Rect(0, 0, 320, 480));
  // A scale of 2 on a screen 320 by 480 points.
  EXPECT_EQ(screen->scale(), 2);
  screen->setBounds(Rect(0, 0, 320, 568));
  // The application frame leaves 20 points at the top: 568 - 20 = 548.
  EXPECT_EQ(Screen::mainScreen()->applicationFrame(), Rect(0, 20, 320, 548));
}

#pragma once
// The pairing screens against the devserver on loopback: the app signed in as 10001 (the request
// framework's loopback account) with its screens under the navigator in a window driven by the UI
// tester, the push dispatcher on the account's long connection, and the partner 10002 acting as a
// second, raw client of the same CGI backend (its requests go straight into the backend under its
// own session identity; the pushes meant for it are read from the backend's record).

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include <limits>
#include <mutex>

#include "KynSDK/Logger/KynStatisticsReportManager.h"

#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THLumoFriendDataBase.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PngCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace pairingtest {

using platform::Value;

constexpr uint64_t kPartnerUin = 10002;

inline const std::vector<std::string>& screenClassNames() {
  static const std::vector<std::string> names{
      "THInviteViewController",       "THInviteSendedViewController",      "THInviteSuccessViewController",
      "THInviteRejectViewController", "THInviteListViewController",        "SNSLumoFriendsGroupViewController",
      "THLumoFriendSelectViewController"};
  return names;
}

// A small square PNG of one colour (a portrait in the resource cache).
inline platform::Data portraitPng(uint32_t rgb) {
  const int side = 8;
  platform::Data pixels(side * side * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(rgb >> 16);
    pixels[i + 1] = static_cast<uint8_t>(rgb >> 8);
    pixels[i + 2] = static_cast<uint8_t>(rgb);
    pixels[i + 3] = 0xff;
  }
  return platform::PngCodec::encode(pixels.data(), side, side).value_or(platform::Data{});
}

class PairingLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // One manual clock from the start, for the network service as for the screens.
    clockScope = std::make_unique<platform::ManualClockScope>();
    CgiLoopbackTest::SetUp();
    // No statistics report goes out while the screens move the clock.
    KynStatisticsReportManager::setReportInternal(std::numeric_limits<int32_t>::max());
    KynStatisticsReportManager::setReportCnt(std::numeric_limits<int32_t>::max());
    THPairingSupport::registerClasses();
    THLumoFriendDataBase::registerModel();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->userInfo->setNickname(std::string("阿远"));
    home->userInfo->setSex(1);
    home->userInfo->setState(1);
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    // The standard world's couple parts: both are free to invite.
    backend->withWorld([](CgiCoupleWorld& w) {
      w.unpair(cgitest::kUin);
      return 0;
    });
    // Portraits are in the cache already: no row downloads anything.
    for (const char* uin : {"10001", "10002", "10003", "0"}) {
      SLResourceManager::sharedManager()->cacheData(portraitPng(0xE8A0B4), THUserInfo::defaultPortraitUrl(uin));
    }
    tester = std::make_unique<platform::UITester>();
    nav = std::make_shared<platform::NavigationController>();
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester->setRootViewController(nav);
    center = THNotificationCenter::defaultCenter();
    center->registerOnlinePush();
    loadObserver = platform::NotificationCenter::defaultCenter().addObserverForName(
        THPairingSupport::kLoadHomeInfoNotification, Value(), [this](const platform::Notification& n) {
          ++loadRequests;
          lastLoadObject = n.object;
        });
  }
  void TearDown() override {
    center->unRegisterOnlinePush();
    loadObserver.reset();
    tester.reset();
    for (const auto& name : screenClassNames()) {
      platform::ClassRegistry::shared().unregisterClass<platform::ViewController>(name);
    }
    for (const char* name : {"THAcceptRemoteNotificationHandler", "THRefuseRemoteNotificationHandler",
                             "THDivoceRemoteNotificationHandler"}) {
      platform::ClassRegistry::shared().unregisterClass<THRemoteNotificationHandler>(name);
    }
    CgiLoopbackTest::TearDown();
    clockScope.reset();
  }

  // Runs the main loop until the condition holds (15 s of real time at most).
  bool waitFor(const std::function<bool()>& condition) {
    return tester->waitUntil(condition, std::chrono::seconds(15));
  }
  bool waitForText(const std::string& text) {
    return waitFor([&] { return tester->findByText(text) != nullptr; });
  }
  bool waitForScreen(const std::string& identifier) {
    return waitFor([&] { return navigator->currentViewControllerIdentifier() == identifier; });
  }
  template <typename T>
  std::shared_ptr<T> current() const {
    return std::dynamic_pointer_cast<T>(navigator->currentViewController());
  }
  // Takes every tip off the window (the next case starts without them).
  void clearTips() {
    for (const auto& tip : tester->findAllByType<SLTipView>()) tip->removeFromSuperview();
    tester->pump();
  }

  // A request of the partner, straight into the backend under the partner's session.
  Value partner(const std::string& method, const std::string& cgi, const std::string& params) {
    const std::string text = method == "GET"
                                 ? "GET /v2/cgi-bin/" + cgi + "?" + params + "&plat=1 HTTP/1.1\r\nHost:h\r\n\r\n"
                                 : "POST /v2/cgi-bin/" + cgi + " HTTP/1.1\r\nHost:h\r\n\r\n" + params + "&plat=1\r\n";
    auto req = THWA_Req_t::object();
    req->cCmd = 1;
    req->sReqbuf.assign(text.begin(), text.end());
    req->sReqbuf.push_back(0);
    KynDevRequest packet;
    packet.body = *req->toData();
    packet.accountUin = kPartnerUin;
    packet.upstream.ServiceCmd = THPairRelationServiceCommand();
    auto rsp = THWA_Rsp_t::objectFromData(backend->handle(packet).body);
    if (!rsp) return Value();
    platform::Data body =
        rsp->cZip ? platform::Compression::inflate(rsp->sRspbuf).value_or(platform::Data{}) : rsp->sRspbuf;
    return platform::Json::parse(platform::stringFromData(body)).value_or(Value());
  }
  static std::string THPairRelationServiceCommand() { return "twyn.cgireq.relation"; }
  int32_t worldState(uint64_t uin) {
    return backend->withWorld([uin](CgiCoupleWorld& w) { return w.user(uin)->state; });
  }
  // One request through the app opens the account's session (pushes ride on it).
  void openSession() {
    bool answered = false;
    auto service = std::make_shared<THPairRelationService>();
    service->getInviteListWithBlock([&](const auto&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
  }

  std::unique_ptr<platform::ManualClockScope> clockScope;
  std::shared_ptr<THHomeInfo> home;
  std::unique_ptr<platform::UITester> tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  std::shared_ptr<THNotificationCenter> center;
  platform::NotificationCenter::ObserverToken loadObserver;
  int loadRequests = 0;
  Value lastLoadObject;
};

}  // namespace pairingtest

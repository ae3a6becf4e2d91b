#include "sim/host/HostShellApp.h"

#include "app/anniversary/THAnniversaryModule.h"
#include "app/chat/THChatModule.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "app/together/THMoatkeepViewController.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/shell/THAccount.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "sim/host/HostApp.h"

using platform::Value;

namespace {

std::optional<Value> hostShellState(HostApp&, const std::string& name) {
  if (name == "screen") {
    auto navigator = THViewControllerNavigator::sharedNavigator();
    auto current = navigator ? navigator->currentViewController() : nullptr;
    if (!current) return Value("none");
    if (auto identifier = navigator->currentViewControllerIdentifier()) return Value(*identifier);
    // A screen outside the identifier table (the privacy lock, the visibility-rights screen).
    return Value(current->className());
  }
  if (name == "account") {
    auto uin = THAccount::uin();
    return uin ? Value(*uin) : Value();
  }
  if (name == "main_page") {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    return home && home->houseKey ? Value(*home->houseKey) : Value();
  }
  if (name == "game") return Value(THTogetherModule::gameState());
  // The home cover's local address, as the main page or the uploader left it.
  if (name == "home_picture") {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    return home && home->photoUrl ? Value(*home->photoUrl) : Value();
  }
  // The pushes the app's dispatcher received: their count, and type and alert of the latest.
  if (name == "push_count") return Value(static_cast<int64_t>(THNotificationCenter::defaultCenter()->receivedPushCount()));
  if (name == "pushes") {
    Value list = Value::emptyArray();
    for (const auto& payload : THNotificationCenter::defaultCenter()->receivedPushes()) {
      Value item = Value::emptyDictionary();
      item.set("type", payload["type"]);
      item.set("alert", payload["aps"]["alert"]);
      list.push(std::move(item));
    }
    return list;
  }
  if (name == "login_error") {
    auto alerts = platform::AlertView::visibleAlerts();
    return Value(alerts.empty() ? std::string() : alerts.back()->message());
  }
  return std::nullopt;
}

}  // namespace

void HostShellApp::install() {
  HostApp::setLaunchHook([](HostApp&, std::string*) {
    THAppDelegate::setSdkStarters({[] {
                                     TWYN_LOG_INFO("host: no analytics server: the analytics SDK stays off");
                                     return false;
                                   },
                                   [] {
                                     TWYN_LOG_INFO("host: no crash-report server: crash reports stay off");
                                     return false;
                                   }});
    // The features built beside the shell join before the store and the dispatcher start.
    THAnniversaryModule::install();
    THChatModule::install();
    THEmojiModule::install();
    THTogetherModule::install();
    AppDelegate::setResourceRoot(TWYN_SOURCE_DIR "/Game/moatkeep/Resources");
    THAlbumDataBase::registerModel();
    THAppDelegate::launchApplication(platform::Application::sharedApplication());
    return true;
  });
  HostApp::setStateHook(hostShellState);
}

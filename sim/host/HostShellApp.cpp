#include "sim/host/HostShellApp.h"

#include <fmt/format.h>

#include <cstdlib>

#include "Game/moatkeep/Classes/GameRandom.h"
#include "analytics/EVRConfig.h"
#include "app/anniversary/THAnniversaryModule.h"
#include "app/chat/THChatModule.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/photos/albumscreen/THAlbumMainViewContorller.h"
#include "app/photos/albumscreen/THAlbumModule.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "app/shell/THAccount.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/together/THMoatkeepViewController.h"
#include "app/together/THPlayTogetherSettings.h"
#include "devserver/parley/ParleyStandIn.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "sim/host/HostApp.h"
#include "sim/host/HostHomePictures.h"

using platform::Value;

namespace {

// The mini game's random numbers on the manual clock.
constexpr uint32_t kHostGameSeed = 20260101;

// The messaging app beside the app in this process: it takes what the app shares.
platform::Immortal<std::unique_ptr<ParleyStandIn>> gHostParley;

// The open chat ("chat"): its rows (L loading, T time point, M message; null while dropped in the
// background), the message count, the last message, whether the list is touched, its offset, the
// envelopes flown and the last heart rain's count; and, as numbers to wait on, "chat_messages",
// "chat_failed" (messages with the failed mark), "chat_envelopes" and "chat_hearts".
std::optional<Value> hostChatState(const std::string& name) {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  auto chat =
      std::dynamic_pointer_cast<THMessageViewController>(navigator ? navigator->currentViewController() : nullptr);
  if (name == "chat_messages" || name == "chat_failed") {
    int64_t count = 0;
    if (chat && chat->messages()) {
      for (const auto& row : *chat->messages()) {
        auto m = std::dynamic_pointer_cast<THMessage>(row);
        count += m && (name == "chat_messages" || m->state() == kTHMessageStateFailed);
      }
    }
    return Value(count);
  }
  if (name == "chat_envelopes") return Value(chat ? chat->envelopeAnimations() : 0);
  if (name == "chat_hearts") return Value(static_cast<int64_t>(chat ? chat->lastHeartRainCount() : 0));
  if (!chat) return Value();
  Value out = Value::emptyDictionary();
  if (chat->messages()) {
    std::string kinds;
    std::shared_ptr<THMessage> last;
    int64_t failed = 0;
    for (const auto& row : *chat->messages()) {
      if (auto m = std::dynamic_pointer_cast<THMessage>(row)) {
        kinds += 'M';
        last = m;
        failed += m->state() == kTHMessageStateFailed;
      } else {
        kinds += std::dynamic_pointer_cast<THMessageTimePoint>(row) ? 'T' : 'L';
      }
    }
    out.set("rows", kinds);
    out.set("failed", failed);
    if (last) {
      Value m = Value::emptyDictionary();
      m.set("content", last->content().value_or(""));
      m.set("type", last->type());
      m.set("attachment", last->attachmentType());
      m.set("state", static_cast<int64_t>(last->state()));
      m.set("own", last->isOwnerMessage);
      out.set("last", m);
    }
  } else {
    out.set("rows", Value());
  }
  if (auto list = chat->listView()) out.set("offset", list->contentOffset().y);
  out.set("envelopes", chat->envelopeAnimations());
  out.set("hearts", static_cast<int64_t>(chat->lastHeartRainCount()));
  return out;
}

std::optional<Value> hostShellState(HostApp& host, const std::string& name) {
  if (name == "chat" || name == "chat_messages" || name == "chat_failed" || name == "chat_envelopes" ||
      name == "chat_hearts")
    return hostChatState(name);
  if (name == "screen") {
    auto navigator = THViewControllerNavigator::sharedNavigator();
    auto current = navigator ? navigator->currentViewController() : nullptr;
    if (!current) return Value("none");
    if (auto identifier = navigator->currentViewControllerIdentifier()) return Value(*identifier);
    // A screen outside the identifier table (the privacy lock, the visibility-rights screen), also
    // one presented over the stack (the filter screen over the chat).
    auto visible = navigator->naviController() ? navigator->naviController()->visibleViewController() : nullptr;
    return Value((visible ? visible : current)->className());
  }
  if (name == "account") {
    auto uin = THAccount::uin();
    return uin ? Value(*uin) : Value();
  }
  if (name == "main_page") {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    return home && home->houseKey ? Value(*home->houseKey) : Value();
  }
  // The pairing state the last main page gave the user (3 paired; 1 free to invite).
  if (name == "pair_state") {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    return home && home->userInfo ? Value(static_cast<int64_t>(home->userInfo->state())) : Value();
  }
  if (name == "game") return Value(THTogetherModule::gameState());
  // The shared album screen on top: the ids of the photos its grid shows, in order.
  if (name == "album") {
    auto navigator = THViewControllerNavigator::sharedNavigator();
    auto album =
        std::dynamic_pointer_cast<THAlbumMainViewContorller>(navigator ? navigator->currentViewController() : nullptr);
    if (!album) return Value();
    Value ids = Value::emptyArray();
    for (const auto& photo : album->photos()) ids.push(Value(photo->photoId().value_or("")));
    return ids;
  }
  // The couple's portrait addresses in the home info.
  if (name == "portraits") {
    auto center = THDataCenter::defaultDataCenter();
    auto owner = center->ownerInfo();
    auto lover = center->loverInfo();
    Value heads = Value::emptyDictionary();
    heads.set("owner", owner ? Value(owner->portraitUrl().value_or("")) : Value());
    heads.set("lover", lover ? Value(lover->portraitUrl().value_or("")) : Value());
    return heads;
  }
  // The home cover's local address, as the main page or the uploader left it.
  if (name == "home_picture") {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    return home && home->photoUrl ? Value(*home->photoUrl) : Value();
  }
  // Play together: the home's unread game messages, and the shown web view's page and the scripts
  // the app evaluated in it.
  if (name == "game_unread") {
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    return home ? Value(static_cast<int64_t>(home->unreadGameMsgNum)) : Value();
  }
  if (name == "web") {
    auto web = host.tester().findByType<platform::WebView>();
    if (!web) return Value();
    Value out = Value::emptyDictionary();
    out.set("url", web->request());
    Value scripts = Value::emptyArray();
    for (const auto& script : web->evaluatedScripts()) scripts.push(script);
    out.set("scripts", scripts);
    return out;
  }
  if (name == "web_scripts") {
    auto web = host.tester().findByType<platform::WebView>();
    return Value(static_cast<int64_t>(web ? web->evaluatedScripts().size() : 0));
  }
  if (name == "game_home") return THTogetherModule::gameHome();
  // The pushes the app's dispatcher received: their count, and type and alert of the latest.
  if (name == "push_count")
    return Value(static_cast<int64_t>(THNotificationCenter::defaultCenter()->receivedPushCount()));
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
  // What the messaging app received: action, app id and the shared item's kind and texts.
  if (name == "parley") {
    Value list = Value::emptyArray();
    if (*gHostParley) {
      for (const auto& got : (*gHostParley)->received()) {
        Value item = Value::emptyDictionary();
        item.set("action", got.action);
        item.set("appId", got.appId);
        for (const char* key : {"objectType", "title", "description", "mediaUrl", "scene"}) {
          if (got.record[key].isString()) item.set(key, got.record[key]);
        }
        item.set("imageBytes", static_cast<int64_t>(got.filePayload.size()));
        list.push(std::move(item));
      }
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
  HostApp::setLaunchHook([](HostApp& host, std::string*) {
    THAppDelegate::setSdkStarters({[] {
                                     // Off, not only unstarted: a page view would start the SDK on
                                     // its own, and it would post to its built-in address.
                                     EVRConfig::getInstance().setStatEnable(false);
                                     TWYN_LOG_INFO("host: no analytics server: the analytics SDK stays off");
                                     return false;
                                   },
                                   [] {
                                     TWYN_LOG_INFO("host: no crash-report server: crash reports stay off");
                                     return false;
                                   }});
    // The app's bundle (named pictures, the emoji tables) is the one resources folder the sandbox
    // was given (TWYN_RESOURCES, else the source tree's): hosts are started from any working folder.
    platform::GraphicsSettings::setBundleDirectory(platform::Sandbox::bundlePath());
    // The features built beside the shell join before the store and the dispatcher start.
    THAnniversaryModule::install();
    THChatModule::install();
    THLoveRecordsModule::install();
    THEmojiModule::install();
    THTogetherModule::install();
    THAlbumModule::install();
    THHomePictures::install(makeHostHomePictures());
    // The play-together pages and packages come from the devserver's resource server on loopback,
    // and from no other port of this machine (none without a resource server).
    const std::string webApps = fmt::format("127.0.0.1:{}", host.options().endpoints.resourcesPort);
    THPlayTogetherSettings::setAllowedWebHosts({webApps});
    THPlayTogetherSettings::setPackageHosts({webApps});
    // The accounts' default portraits (the friend picker's, the inviters') come from the
    // devserver's resource server too, not from the built-in portrait hosts.
    if (const auto& endpoints = host.options().endpoints; endpoints.resourcesPort != 0) {
      THUserInfo::setDefaultPortraitHostFormat(
          fmt::format("http://{}:{}/face{{}}", endpoints.host, endpoints.resourcesPort));
    }
    AppDelegate::setResourceRoot(TWYN_SOURCE_DIR "/Game/moatkeep/Resources");
    // On the manual clock a run repeats itself: the mini game's moles come out of the same holes.
    if (host.options().manualClock) GameRandom::seed(kHostGameSeed);
    THAlbumDataBase::registerModel();
    if (!*gHostParley) *gHostParley = std::make_unique<ParleyStandIn>();
    THAppDelegate::launchApplication(platform::Application::sharedApplication());
    return true;
  });
  HostApp::setStateHook(hostShellState);
}

/*
 * Carries out the server's remote-control orders. install() gives the shared remote-control
 * service an executor that parses the parameter text and calls run(). run() tests each flag bit in
 * turn: it clears cached resources, registers for pushes, resets messages, opens a web page,
 * schedules a sign-out, deletes or uploads the log folder, or calls a store action. The store
 * actions and the pending sign-out timer live in one process-wide state; setStoreAction fills the
 * stores, and a missing one only logs. Log uploads go only to the app's CGI host, and their reply
 * is shown only to the owner that asked.
 */
#include "app/shell/home/THServerRemoteControlHandlers.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SLConsole.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceUtil.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/home/THServerRemoteParam.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URL.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace {

// Process-wide state shared by every call: one action per Store, indexed by the Store's value, and
// the one-shot sign-out timer while it is pending.
struct RemoteHandlersState {
  std::array<THServerRemoteControlHandlers::StoreAction, 4> stores;
  std::shared_ptr<platform::Timer> logoutTimer;
};
platform::Immortal<RemoteHandlersState> gRemoteHandlers;

// Runs the action set for the store, or logs with the given name when none is set, so an order for
// a feature without an action does nothing else.
void remoteHandlersStore(THServerRemoteControlHandlers::Store store, const char* what) {
  auto& action = gRemoteHandlers->stores[static_cast<size_t>(store)];
  if (action) {
    action();
  } else {
    KYN_LOG(1, "remote control: no {} store in this build", what);
  }
}

bool remoteHandlersWebUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Runs the message store's action, then moves the navigator to "home".
void remoteHandlersRemoveMessages() {
  remoteHandlersStore(THServerRemoteControlHandlers::Store::kMessages, "message");
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("home", platform::Value(), false);
  }
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // Without home info or a house key there is no sync time to reset; otherwise the value under the
  // prefix plus the house key becomes Date(0) and is flushed at once.
  if (home && home->houseKey) {
    SNSUserDefaultsUtil::setDateValue(platform::Date(0),
                                      std::string(THServerRemoteControlHandlers::kSyncTimeKeyPrefix) + *home->houseKey);
    SNSUserDefaultsUtil::flush();
  }
  KYN_LOG(2, "REMOTE CONTROL TO RESET MESSAGES SUCCESS.");
}

void remoteHandlersScheduleLogout() {
  auto& timer = gRemoteHandlers->logoutTimer;
  if (timer && timer->isValid()) return;  // one sign-out is enough
  // Not repeating: the callback drops the timer first, so logoutPending() is already false while
  // signOut runs, and a later order can schedule a new one.
  timer = platform::Timer::scheduledSeconds(THServerRemoteControlHandlers::kLogoutDelaySeconds, false, [] {
    gRemoteHandlers->logoutTimer.reset();
    THPairingSupport::signOut();
  });
}

// Strict UTF-8 check: the lead byte fixes how many continuation bytes follow, each must be
// 10xxxxxx, and the value must not be overlong, above 0x10FFFF or a surrogate. Example: C3 A9
// gives cp = (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and passes; C0 80 decodes to 0,
// below 0x80, and fails.
bool remoteHandlersValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    uint32_t cp = c;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 0x6) {
      more = 1, cp = c & 0x1f;
    } else if ((c >> 4) == 0xe) {
      more = 2, cp = c & 0x0f;
    } else if ((c >> 3) == 0x1e) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // Fewer than `more` bytes remain after the lead byte, so the sequence is cut off.
    if (text.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[more] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += more + 1;
  }
  return true;
}

// Hears the log upload's reply and tells the user how it went.
class THLogUploadReply : public SNSRequestServiceDelegate {
 public:
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // Withdrawn at a relogin or logout: nothing went wrong to tell the user of; and an upload
    // asked by an account, couple or store that is gone is not told to the one of now.
    if (response && response->isCancelled()) return;
    // owner_ was taken when this reply object was made, at the start of the upload; if a different
    // owner is current now, no alert is shown.
    if (!owner_.isCurrent()) return;
    // A null response counts as a failure and shows the failure notice.
    const bool ok = response && response->isSuccess();
    auto alert = std::make_shared<platform::AlertView>(
        "提示", ok ? "日志上传成功，感谢您的配合，祝您生活愉快。" : "日志上传失败。",
        std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
    alert->show();
  }

 private:
  THRequestOwner owner_ = THRequestOwner::current();
};

// The log folder's regular files, in listing order, joined; files that are not UTF-8 are left out.
std::string remoteHandlersLogText(const std::filesystem::path& folder) {
  std::string text;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return text;
  size_t files = 0;
  // Every listed entry counts toward kMaxLogFiles, skipped ones included; an error while advancing
  // ends the walk with the text gathered so far.
  for (; it != end && files < THServerRemoteControlHandlers::kMaxLogFiles; it.increment(ec), ++files) {
    if (ec) break;
    const auto& entry = *it;
    if (entry.path().filename().empty()) continue;
    // Only plain files of the folder itself: no links out of it, no devices.
    if (!std::filesystem::is_regular_file(entry.symlink_status())) continue;
    const auto size = entry.file_size(ec);
    // A file whose size cannot be read, or that would push the total past kMaxLogBytes, is skipped
    // rather than cut, so later smaller files may still fit; ec is cleared so the next increment
    // starts clean.
    if (ec || text.size() + size > THServerRemoteControlHandlers::kMaxLogBytes) {
      KYN_LOG(1, "remote control: a log file is left out: the upload is at most {} bytes",
              THServerRemoteControlHandlers::kMaxLogBytes);
      ec.clear();
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content(size, '\0');
    // A short or failed read drops the whole file.
    if (!in.read(content.data(), static_cast<std::streamsize>(size))) continue;
    if (!remoteHandlersValidUtf8(content)) continue;
    text += content;
  }
  return text;
}

void remoteHandlersLogFolder(const std::shared_ptr<THServerRemoteParam>& param) {
  if (!param || !param->url) return;
  const std::filesystem::path folder = SLResourceUtil::filePathInUserDir(THServerRemoteControlHandlers::kLogFolder);
  // The url field doubles as a command: exactly "remove" deletes the whole folder and uploads
  // nothing.
  if (*param->url == "remove") {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    SLConsole::log("SLConsole log files removed!");
    return;
  }
  // An upload needs a date in the parameter and a url that passes isLogUploadUrl; the files go as
  // one "logs" string in a POST.
  if (!param->date) return;
  if (!THServerRemoteControlHandlers::isLogUploadUrl(*param->url)) {
    KYN_LOG(1, "remote control: refused a log upload to a host other than the app's CGI host");
    return;
  }
  platform::Value params = platform::Value::emptyDictionary();
  params.set("logs", remoteHandlersLogText(folder));
  SNSRequestService::sharedService()->requestToURL(*param->url, "POST", params, std::make_shared<THLogUploadReply>());
}

}  // namespace

bool THServerRemoteControlHandlers::isLogUploadUrl(const std::string& url) {
  // Unlike the prefix test used for opening pages, this parses the URL and compares its parsed
  // host, which must equal kCgiHost exactly, under http or https.
  auto parsed = platform::URL::parse(url);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") &&
         parsed->host() == THBaseService::kCgiHost;
}

// Replaces any earlier action for that store; an empty action makes the order only log.
void THServerRemoteControlHandlers::setStoreAction(Store store, StoreAction action) {
  gRemoteHandlers->stores[static_cast<size_t>(store)] = std::move(action);
}

void THServerRemoteControlHandlers::install() {
  THServerRemoteControlService::sharedServiceRemoteControlService()->setExecutor(
      [](int32_t flags, const std::optional<std::string>& param) {
        run(flags, THServerRemoteParam::paramWithString(param));
      });
}

void THServerRemoteControlHandlers::run(int32_t flags, const std::shared_ptr<THServerRemoteParam>& param) {
  if (flags & 0x1) SLResourceManager::sharedManager()->removeAllCachedResource();
  if (flags & 0x2) {
    platform::Application::sharedApplication()->registerForRemoteNotificationTypes(
        platform::RemoteNotificationType::Badge | platform::RemoteNotificationType::Sound |
        platform::RemoteNotificationType::Alert);
  }
  if (flags & 0x4) remoteHandlersRemoveMessages();
  if (flags & 0x8) remoteHandlersStore(Store::kFavoriteMessages, "favourite message");
  if ((flags & 0x10) && param && param->url) {
    if (remoteHandlersWebUrl(*param->url)) {
      platform::Application::sharedApplication()->openURL(*param->url);
    } else {
      KYN_LOG(1, "remote control: refused to open a url that is not http or https");
    }
  }
  if (flags & 0x20) remoteHandlersScheduleLogout();
  if (flags & 0x40) remoteHandlersStore(Store::kEmojiPackages, "emoji package");
  if (flags & 0x80) remoteHandlersLogFolder(param);
  if (flags & 0x100) remoteHandlersStore(Store::kLoveRecords, "love record");
}

// True from scheduling until the timer fires or is invalidated.
bool THServerRemoteControlHandlers::logoutPending() {
  const auto& timer = gRemoteHandlers->logoutTimer;
  return timer && timer->isValid();
}

// Invalidates a pending sign-out so it cannot fire, then empties every store slot.
void THServerRemoteControlHandlers::resetForTesting() {
  if (gRemoteHandlers->logoutTimer) gRemoteHandlers->logoutTimer->invalidate();
  gRemoteHandlers->logoutTimer.reset();
  for (auto& store : gRemoteHandlers->stores) store = nullptr;
}

#pragma once
// What the pairing screens share: tips over the application window, signing out from a pairing
// screen, the received-invitations count on a button, the request that makes the login screen
// reload the main page and route again, and the partner record of the current home info.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class SLTipView;
class THPairRelationService;
class THUserInfo;

namespace platform {
class Button;
class ViewController;
}

class THPairingSupport {
 public:
  // Posted to make the login screen reload the main page and route by the pairing state.
  static constexpr const char* kLoadHomeInfoNotification = "SNSLoginServiceLoadTwynHomeInfoNotification";
  static constexpr const char* kLockPasswdKey = "THLockPasswd";

  // A busy tip waits for a request's answer, and the request's own time-outs and retries answer
  // within well under this; should no answer ever come (a request dropped on the way), the tip
  // still goes after this many seconds so that the screen never stays blocked.
  static constexpr double kBusyTipLimitSeconds = 60;

  // A tip over the application's key window, shown at once. Auto-closing tips go after 2 s; the
  // others at the latest after kBusyTipLimitSeconds.
  static std::shared_ptr<SLTipView> showTip(const std::optional<std::string>& text, bool loading, bool autoClose,
                                            bool mask);
  // Closes the tip after kBusyTipLimitSeconds unless it closed before.
  static void limitBusyTip(const std::shared_ptr<SLTipView>& tip);
  // Drops the device token, stops the online push and logs out (the login screen opens "login").
  static void signOut();
  // Asks the service for the inviters; a reply with code 0 and a list sets the button's title to
  // the count ("0" for none). Anything else leaves the title.
  static void refreshInviteCount(const std::shared_ptr<THPairRelationService>& service,
                                 const std::shared_ptr<platform::Button>& button);
  // Posts kLoadHomeInfoNotification with {"IsPushRequest": "1"}.
  static void postLoadHomeInfo();
  // Removes "THLockPasswd" from the user defaults and flushes them.
  static void removeLockPasswd();
  // The partner record of the current home info, made empty when there is none; null without a
  // home info.
  static std::shared_ptr<THUserInfo> ensurePairInfo();
  // The partner as "nick(uin)", "(uin)" or "nick"; absent when neither is known.
  static std::optional<std::string> partnerText(const std::shared_ptr<THUserInfo>& partner);

  // The pairing screens draw their own header: the navigation bar is hidden while they show.
  static void hideNavigationBar(platform::ViewController& screen);

  // Registers the pairing screens with the navigator's class registry and the pairing push
  // handlers with the dispatcher's (call before THNotificationCenter is first made).
  static void registerClasses();
};

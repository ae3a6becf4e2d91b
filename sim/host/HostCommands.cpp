/*
 * Turns dictionary commands from a control channel into actions on a simulated app and answers
 * each one with an ok or error reply. handle checks a command against a table built from the
 * entries list and refuses most commands until the app is launched. It then runs the matching
 * handler. Handlers drive the UI tester (touches, typing, waits, clock moves), the platform's
 * simulated devices (network, camera, microphone, photo library, motion) and app modules. They
 * reply through done, which refreshes the app first, or through fail. Waits poll through the
 * tester's waitUntil under a limit bounded by waitLimit, and a wait for a screen or a view also
 * ends when an alert shows.
 */
#include "sim/host/HostCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "devserver/control/ControlChannel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioInput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/MotionManager.h"
#include "platform/media/PhotoLibrary.h"
#include "app/photos/homeimage/THHomeImageUploader.h"
#include "app/shell/lock/THLockPasswordController.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImagePickerController.h"
#include "app/shell/screens/THPlaceholderScreen.h"
#include "app/together/THMoatkeepViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/WebView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UITester.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"
#include "sim/host/HostApp.h"
#include "sim/host/HostChatRounds.h"
#include "sim/paths/PrintablePath.h"

using platform::Value;

namespace {

// Reads limit_ms, defaulting to kDefaultWait, and clamps it into 0..kMaxWait. A negative limit
// such as -5 becomes 0 ms, so the wait checks without waiting; a limit above kMaxWait is cut down
// to kMaxWait.
std::chrono::milliseconds waitLimit(const Value& command) {
  const auto asked = control::integer(command, "limit_ms", HostCommands::kDefaultWait.count());
  return std::clamp(std::chrono::milliseconds(asked), std::chrono::milliseconds(0), HostCommands::kMaxWait);
}

// The view a command names by "text", "tag" or "class".
std::shared_ptr<platform::View> target(platform::UITester& tester, const Value& command, std::string* why) {
  // Resolves a view in one of two ways: with "index" it ranks every shown match, and without it it
  // asks the tester for a single match. When several keys are given, tag wins over text and text
  // wins over class.
  std::shared_ptr<platform::View> view;
  std::string what;
  if (control::has(command, "index")) {
    // The index-th of the shown views so named, counted from the top of the screen (then from the
    // left): the second bubble of a chat is index=1 whatever order the list keeps its cells in.
    std::function<bool(platform::View&)> named;
    // Builds the match predicate once so that the same test serves the filtering below, whichever
    // key names the view.
    if (control::has(command, "tag")) {
      const int64_t tag = control::integer(command, "tag");
      named = [tag](platform::View& v) { return v.tag() == tag; };
    } else if (control::has(command, "text")) {
      const std::string text = control::text(command, "text");
      // Compares the view's displayed text as an optional, so a view that shows no text never
      // matches, even when the text asked for is empty.
      named = [text](platform::View& v) { return v.displayedText() == std::optional<std::string>(text); };
    } else if (control::has(command, "class")) {
      const std::string className = control::text(command, "class");
      named = [className](platform::View& v) { return v.className() == className; };
    } else {
      *why = "name the view by text, tag or class";
      return nullptr;
    }
    // Only views that both match and are shown are ranked; a hidden cell with the same text never
    // takes an index.
    auto all = tester.findAll([&](platform::View& v) { return named(v) && platform::UITester::isShown(v); });
    // Sorts by centre, top to bottom, then left to right: centres (200,40) and (10,50) rank the
    // first one at 0 because its y is smaller. stable_sort keeps findAll's order for views whose
    // centres are equal.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      const auto pa = platform::UITester::screenCenterOf(*a), pb = platform::UITester::screenCenterOf(*b);
      return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    const int64_t index = control::integer(command, "index");
    // With three shown matches, index 3 or -1 fails and the message reports "(3 shown)".
    if (index < 0 || index >= static_cast<int64_t>(all.size())) {
      *why = "no shown view at index " + std::to_string(index) + " (" + std::to_string(all.size()) + " shown)";
      return nullptr;
    }
    return all[static_cast<size_t>(index)];
  }
  // Without an index the tester's single lookups decide which match is returned. The description
  // in "what" serves only the failure message.
  if (control::has(command, "tag")) {
    what = "tag " + std::to_string(control::integer(command, "tag"));
    view = tester.findByTag(control::integer(command, "tag"));
  } else if (control::has(command, "text")) {
    what = "text \"" + control::text(command, "text") + "\"";
    view = tester.findByText(control::text(command, "text"));
  } else if (control::has(command, "class")) {
    what = "class " + control::text(command, "class");
    view = tester.findByClassName(control::text(command, "class"));
  } else {
    *why = "name the view by text, tag or class";
    return nullptr;
  }
  // why is written only when nothing was found; a found view leaves it untouched.
  if (!view) *why = "no shown view with " + what;
  return view;
}

// A file name in the host's folder: one plain component.
bool plainFileName(const std::string& name) {
  // Accepts one path component only: empty, "." and "..", any slash, an embedded NUL and names
  // longer than 255 bytes are refused. A name such as "../x.png" fails on its slash, so a render
  // always lands directly in the host's folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= 255;
}

// What the alert says: its message, or its title when it has none.
std::string hostCommandsAlertText(const platform::AlertView& alert) {
  // An alert with an empty message falls back to its title, so a title-only alert still gives a
  // failure message some text.
  return alert.message().empty() ? alert.title() : alert.message();
}

// A wait for a screen or a view ends early when an alert shows: the person would be reading it
// (one shown before the wait began counts too: the login's answer can come within the tap).
class HostCommandsAlertWatch {
 public:
  // Reports true whenever any alert is visible, including one shown before the wait began. It
  // keeps the text of the last alert in the list, which serves as the failure message.
  bool appeared() {
    auto alerts = platform::AlertView::visibleAlerts();
    if (alerts.empty()) return false;
    text_ = hostCommandsAlertText(*alerts.back());
    return true;
  }
  // Stays empty until appeared has returned true once, and keeps the last seen text after the
  // alert goes away.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

// testCommands_ is handed to the table's check with every command in handle, together with the
// command itself.
HostCommands::HostCommands(HostApp& app, bool testCommands) : app_(app), testCommands_(testCommands) {}

// Refreshes the app before building the ok reply, so whatever the app reports afterwards includes
// the command's effects. fail does no refresh.
Value HostCommands::done(const Value& command, Value result) {
  app_.refresh();
  return ControlChannel::ok(command, std::move(result));
}

Value HostCommands::fail(const Value& command, const std::string& why) {
  return ControlChannel::error(command, why);
}

namespace {
// Text typed here is never echoed: a password field, or the privacy lock's code field (a hidden
// field on a lock screen, whose digits show only as dots).
bool hostCommandsHiddenEntry(const platform::TextField& field) {
  // A field counts as hidden when it is secure itself, or when any ancestor view belongs to a
  // THLockPasswordController. The walk up stops at the root, whose superview is null.
  if (field.isSecureTextEntry()) return true;
  for (auto view = field.superview(); view; view = view->superview()) {
    if (std::dynamic_pointer_cast<THLockPasswordController>(view->viewController())) return true;
  }
  return false;
}
}  // namespace

// Produces a copy of the command for logging. Anything that is not a dictionary is returned
// unchanged.
Value HostCommands::loggable(const Value& command) {
  if (!command.isDictionary()) return command;
  Value out = command;
  // A password key is masked whatever the command, including login's.
  if (out.contains("password")) out.set("password", "(hidden)");
  // For type, the target is resolved against the screen as it is when this runs. A value whose
  // view is not found, or is not a TextField, stays visible; a TextView's value is never masked.
  if (control::text(command, "cmd") == "type" && out.contains("value")) {
    std::string why;
    auto field = std::dynamic_pointer_cast<platform::TextField>(target(app_.tester(), command, &why));
    if (field && hostCommandsHiddenEntry(*field)) out.set("value", "(hidden)");
  }
  return out;
}

Value HostCommands::waitForView(const Value& command) {
  // Wait for a view: shown (the one named showing the text "shows", when given), or gone.
  auto& tester = app_.tester();
  // gone holds only for the boolean true; "true" as text or 1 leaves it off.
  const bool gone = command["gone"] == Value(true);
  const bool checkText = control::has(command, "shows");
  const std::string shows = control::text(command, "shows");
  // Only a name key makes this a view wait: index alone, or shows alone, is refused with the wait
  // command's usage.
  if (!control::has(command, "tag") && !control::has(command, "text") && !control::has(command, "class"))
    return fail(command, "wait needs a state, or a view named by text, tag or class; usage: " +
                             CommandTable::usage(*table().find("wait")));
  std::string why;
  HostCommandsAlertWatch alerts;
  bool held = false;
  // held records whether the view condition itself held. waitUntil's result alone would not
  // separate a success from an alert that ended the wait.
  auto holds = [&] {
    auto view = target(tester, command, &why);
    // The view condition is tested before the alert, so when both are true the wait succeeds. A
    // gone wait holds as soon as target finds nothing, whatever the reason.
    held = gone ? view == nullptr
                : view != nullptr && (!checkText || view->displayedText() == std::optional<std::string>(shows));
    return held || alerts.appeared();
  };
  // ended is true when holds returned true before the limit, whether through the view or through
  // an alert.
  const bool ended = tester.waitUntil(holds, waitLimit(command));
  if (held) return done(command);
  // The screen state is written as JSON only for failure messages; "?" stands in when it cannot be
  // written.
  const std::string screen = platform::Json::write(app_.state("screen").value_or(Value())).value_or("?");
  // Ended but not held means an alert stopped the wait, so its text is reported.
  if (ended) return fail(command, "an alert appeared on screen " + screen + ": \"" + alerts.text() + "\"");
  // The target is resolved again after the timeout, so why and the shown text describe the screen
  // as it is now, not as it was at the last poll.
  auto view = target(tester, command, &why);
  if (gone) return fail(command, "timed out on screen " + screen + ": the view is still shown");
  if (!view) return fail(command, "timed out on screen " + screen + ": " + why);
  return fail(command, "timed out on screen " + screen + ": the view shows \"" + view->displayedText().value_or("") + "\"");
}

Value HostCommands::waitForState(const Value& command) {
  auto& tester = app_.tester();
  const std::string name = control::text(command, "state");
  // A state name the app does not know fails at once instead of waiting out the limit.
  if (!app_.state(name)) return fail(command, "unknown state \"" + name + "\"");
  const bool atLeast = control::has(command, "at_least");
  if (!atLeast && !control::has(command, "equals")) return fail(command, "wait needs equals or at_least");
  // When both keys are given, at_least wins over equals.
  const Value expected = atLeast ? command["at_least"] : command["equals"];
  // A wait for a screen ends at once when an alert shows instead.
  HostCommandsAlertWatch alerts;
  // Only a wait for the screen state watches alerts; waits for other states ignore them.
  const bool watchAlerts = name == "screen";
  bool held = false;
  auto holds = [&] {
    // An alert over the screen is what the person sees, whatever screen lies under it: the wait
    // ends on the alert, not on the screen, so that the next step does not touch the screen blind.
    if (watchAlerts && alerts.appeared()) return true;
    auto value = app_.state(name);
    // at_least compares numbers: push_count 3 with at_least=2 holds, and a state that is not a
    // number never holds. equals uses Value equality, so a type mismatch such as 1 against "1"
    // does not hold.
    held = value && (atLeast ? value->isNumber() && value->doubleValue() >= expected.doubleValue() : *value == expected);
    return held;
  };
  const bool ended = tester.waitUntil(holds, waitLimit(command));
  // The reply carries the state as read again after the wait, not the value seen inside holds.
  if (held) return done(command, *app_.state(name));
  const std::string screen = platform::Json::write(app_.state("screen").value_or(Value())).value_or("?");
  if (ended) return fail(command, "an alert appeared on screen " + screen + ": \"" + alerts.text() + "\"");
  auto now = app_.state(name);
  const std::string is = platform::Json::write(now.value_or(Value())).value_or("(unwritable)");
  // A screen wait's message leaves out "(on screen ...)" because it would only repeat the value
  // just given.
  return fail(command, "timed out waiting for " + name + "; it is " + is + (name == "screen" ? "" : " (on screen " + screen + ")"));
}


// The names of the state values, built once. The "state" command's description lists them in this
// order.
const std::vector<std::string>& HostCommands::stateNames() {
  static const std::vector<std::string> names = {
      "screen",   "account",       "login_error",    "main_page",      "pushes",        "push_count", "time",
      "badge",    "network",       "texts",          "photo_count",    "motion_queued", "microphone", "upload_progress",
      "upload_percent", "audio",   "audio_sounds",   "chat",           "chat_messages", "chat_failed",
      "chat_envelopes", "chat_hearts", "game",       "game_unread",    "web",           "web_scripts", "home_picture",
      "game_home", "parley",       "album",          "portraits",      "pair_state",    "resident_bytes",
      "picture_loads"};
  return names;
}

namespace {
std::string hostCommandsStateList() {
  std::string out;
  // Joins the names with ", ", with no separator before the first: "screen, account, ...".
  for (const auto& name : HostCommands::stateNames()) out += (out.empty() ? "" : ", ") + name;
  return out;
}
}  // namespace

// Each entry pairs a spec (name, usage, description and, for some entries, a true flag) with a
// handler that takes this HostCommands and the command. The list is built once. Both table and
// handle walk it in this order.
const std::vector<HostCommands::Entry>& HostCommands::entries() {
  // Shared usage fragment for commands that name a view the way target reads it.
  static const std::string kView = "text=TEXT | tag=N | class=TEXT";
  static const std::vector<Entry> kEntries = {
      {{"help", "", "these commands, one a line"},
       Handler([](HostCommands&, const Value& command) { return ControlChannel::ok(command, table().help()); })},
      {{"launch", "", "run the app's launch (the app shell, or the demo app's placeholder screen)"},
       Handler([](HostCommands& self, const Value& command) {
         std::string error;
         // A launch that fails reports the app's own error text; on success the tester is pumped
         // once so the launched screen's queued work runs before the reply.
         if (!self.app_.launch(&error)) return self.fail(command, error);
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"login", "uin=TEXT [password=TEXT] [limit_ms=N]",
        "the demo app: log in through the facade and wait (the app shell logs in on its screen)"},
       Handler([](HostCommands& self, const Value& command) {
         const std::string uin = control::text(command, "uin");
         std::string error;
         // startLogin can refuse at once, for example over a bad uin, and gives its error text.
         if (!self.app_.startLogin(uin, control::text(command, "password"), &error)) return self.fail(command, error);
         // Refreshes the app on every poll, then ends the wait once the login has ended and either
         // no account came (a failure) or the main page is there as well.
         auto ended = [&] {
           self.app_.refresh();
           return self.app_.loginEnded() && (!self.app_.account() || self.app_.mainPage());
         };
         if (!self.app_.tester().waitUntil(ended, waitLimit(command))) return self.fail(command, "the login timed out");
         // An ended login without an account is a failure, and the app's login error explains it.
         if (!self.app_.account()) return self.fail(command, "the login failed: " + self.app_.loginError());
         return self.done(command, *self.app_.account());
       })},
      {{"logout", "[limit_ms=N]", "the demo app: log out and wait until the account is gone"},
       Handler([](HostCommands& self, const Value& command) {
         self.app_.logout();
         // Polls until the app reports no account.
         if (!self.app_.tester().waitUntil([&] { return !self.app_.account(); }, waitLimit(command)))
           return self.fail(command, "the logout timed out");
         return self.done(command);
       })},
      {{"request", "command=TEXT body=TEXT [limit_ms=N]", "the demo app: a business request; waits for its reply"},
       Handler([](HostCommands& self, const Value& command) {
         std::string error;
         const int32_t seq =
             self.app_.sendRequest(control::text(command, "command"), control::text(command, "body"), &error);
         // A sequence number of 0 means the request was not sent, and error explains why.
         if (seq == 0) return self.fail(command, error);
         if (!self.app_.tester().waitUntil([&] { return self.app_.requestOutcome(seq).has_value(); },
                                           waitLimit(command)))
           return self.fail(command, "no reply to request " + std::to_string(seq));
         const std::string outcome = *self.app_.requestOutcome(seq);
         // An outcome starting with "reply:" is a success, and the six-character prefix is cut
         // off: "reply:{...}" answers "{...}". Any other outcome text becomes the error.
         if (outcome.rfind("reply:", 0) != 0) return self.fail(command, outcome);
         return self.done(command, outcome.substr(6));
       })},
      {{"tap", "(" + kView + ") [index=N]",
        "touch a shown view (index: the index-th so named from the top, from 0)"},
       Handler([](HostCommands& self, const Value& command) { return self.touch(command); })},
      {{"long_press", "(" + kView + ") [index=N]", "press a shown view long (index as for tap)"},
       Handler([](HostCommands& self, const Value& command) { return self.touch(command); })},
      {{"type", "(" + kView + ") value=TEXT",
        "type over what a text input holds, as a person selects and retypes (a secure or lock-code field's text is never echoed)"},
       Handler([](HostCommands& self, const Value& command) { return self.touch(command); })},
      {{"swipe", "(" + kView + ") direction=left|right|up|down", "swipe across a shown view"},
       Handler([](HostCommands& self, const Value& command) { return self.touch(command); })},
      {{"drag", "(" + kView + ") [index=N] dx=NUMBER dy=NUMBER",
        "drag a finger from a shown view's centre by dx, dy points and lift it after resting (scrolls, pulls to refresh)"},
       Handler([](HostCommands& self, const Value& command) { return self.drag(command); })},
      {{"hold", "(" + kView + ") [index=N] seconds=NUMBER [release=inside|outside]",
        "hold a finger on a shown view for seconds on the clock, then lift it there or after dragging it out"},
       Handler([](HostCommands& self, const Value& command) { return self.hold(command); })},
      {{"return", kView, "press the keyboard's return key in a text input"},
       Handler([](HostCommands& self, const Value& command) {
         std::string why;
         auto view = target(self.app_.tester(), command, &why);
         if (!view) return self.fail(command, why);
         // Only text inputs take the return key; any other view fails before anything is pressed.
         if (!view->isTextInput()) return self.fail(command, "return goes to a text input");
         // A text view whose delegate sends on return takes no line break: pressed all the same.
         self.app_.tester().pressReturn(view);
         return self.done(command);
       })},
      {{"spin", "(" + kView + ") days=NUMBER", "spin a shown date picker to the day that many days from today"},
       Handler([](HostCommands& self, const Value& command) {
         auto& tester = self.app_.tester();
         std::string why;
         auto picker = std::dynamic_pointer_cast<platform::DatePicker>(target(tester, command, &why));
         // A found view that is not a date picker leaves why empty, so the fallback message names
         // the mismatch.
         if (!picker) return self.fail(command, why.empty() ? "not a date picker" : why);
         const double days = control::number(command, "days");
         // Bounds the shift to ±36500 days, about a hundred years either way.
         if (days < -36500 || days > 36500) return self.fail(command, "days out of range");
         // Days become seconds: days=1.5 moves the picker 129600 seconds from now, so fractional
         // days are kept.
         picker->spinToDate(platform::Date::now().addingTimeInterval(days * 86400));
         tester.pump();
         return self.done(command);
       })},
      {{"alert_button", "title=TEXT", "tap a button of the shown alert"},
       Handler([](HostCommands& self, const Value& command) {
         const std::string title = control::text(command, "title");
         if (!self.app_.tester().tapAlertButton(title)) return self.fail(command, "no shown button \"" + title + "\"");
         return self.done(command);
       })},
      {{"sheet_button", "title=TEXT", "tap a button of the shown action sheet"},
       Handler([](HostCommands& self, const Value& command) {
         const std::string title = control::text(command, "title");
         if (!self.app_.tester().tapActionSheetButton(title))
           return self.fail(command, "no shown button \"" + title + "\"");
         return self.done(command);
       })},
      {{"menu_item", "title=TEXT", "tap an entry of the shown edit menu"},
       Handler([](HostCommands& self, const Value& command) {
         const std::string title = control::text(command, "title");
         if (!self.app_.tester().tapMenuItem(title)) return self.fail(command, "no shown menu entry \"" + title + "\"");
         return self.done(command);
       })},
      {{"network", "status=wifi|wwan|none", "the phone's network from now on"},
       Handler([](HostCommands& self, const Value& command) {
         using Status = platform::Reachability::Status;
         static const std::map<std::string, Status> kStatuses = {
             {"wifi", Status::ReachableViaWiFi}, {"wwan", Status::ReachableViaWWAN}, {"none", Status::NotReachable}};
         // The status stays in force for everything the app does afterwards; the pump lets work
         // queued by the change run before the reply.
         platform::Reachability::setNetworkStatus(kStatuses.at(control::text(command, "status")));
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"page", "url=TEXT [frame=TEXT | finish=BOOL]",
        "the page in the shown web view, once its pending load finished, follows a link (from a sub-frame showing the frame's page; finish=true: then finishes loading)"},
       Handler([](HostCommands& self, const Value& command) {
         // Acts on the web view the tester finds by type; with none shown the command fails.
         auto web = self.app_.tester().findByType<platform::WebView>();
         if (!web) return self.fail(command, "no web view is shown");
         const std::string url = control::text(command, "url");
         // A page's links and scripts run in a loaded document: the page being loaded arrives first.
         if (web->isLoading()) web->finishLoad();
         bool loaded = false;
         if (control::has(command, "frame")) {
           // A sub-frame navigation ignores finish: only a top-page navigation can be finished
           // here.
           loaded = web->navigateFromSubframe(control::text(command, "frame"), url);
         } else {
           loaded = web->navigateFromPage(url);
           // finish applies only when it is the boolean true and the navigation loaded.
           if (loaded && command["finish"].isBool() && command["finish"].boolValue()) web->finishLoad();
         }
         self.app_.tester().pump();
         // Both outcomes are successes: the reply says "loaded" or "not loaded".
         return self.done(command, loaded ? "loaded" : "not loaded");
       })},
      {{"notification", "userInfo=OBJECT", "a remote notification from the platform's push service"},
       Handler([](HostCommands& self, const Value& command) {
         // The userInfo value is passed to the application untouched; only its presence is
         // checked.
         if (!control::has(command, "userInfo")) return self.fail(command, "notification needs a userInfo object");
         platform::Application::sharedApplication()->deliverRemoteNotification(command["userInfo"]);
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"background", "", "the user leaves the app (the home button)"},
       Handler([](HostCommands& self, const Value& command) {
         // Moving to the background and back are pumped like the other changes, so the app's
         // handlers for them run before the reply.
         platform::Application::sharedApplication()->moveToBackground();
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"foreground", "", "the user comes back to the app"},
       Handler([](HostCommands& self, const Value& command) {
         platform::Application::sharedApplication()->returnToForeground();
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"shake", "[count=N]", "a recorded shake for the accelerometer: count swings (3), then rest"},
       Handler([](HostCommands& self, const Value& command) {
         // Defaults to 3 swings; the bound 1..kMaxShakes also keeps the cast to int exact.
         const int64_t count = control::integer(command, "count", 3);
         if (count < 1 || count > kMaxShakes) return self.fail(command, "count is 1 to " + std::to_string(kMaxShakes));
         platform::MotionFeed::feedShake(static_cast<int>(count));
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"photo", "file=TEXT", "a picture file put into the photo library's saved photos"},
       Handler([](HostCommands& self, const Value& command) { return self.photo(command); })},
      {{"pick", "index=N [album=TEXT]", "choose a photo in the shown photo picker (from the saved photos unless an album is named)"},
       Handler([](HostCommands& self, const Value& command) { return self.pick(command); })},
      {{"cover", "action=add|delete [camera=BOOL] [portrait=BOOL]",
        "the home picture buttons: add the cover (or the portrait) from the library or the camera, or delete the cover"},
       Handler([](HostCommands& self, const Value& command) {
         // portrait and camera are on only when they are the boolean true; otherwise the cover is
         // added from the library.
         const std::string action = control::text(command, "action");
         auto uploader = THHomeImageUploader::shareUploader();
         if (action == "add") {
           const bool portrait = command["portrait"] == Value(true);
           uploader->addTwynImageWithUseCamera(command["camera"] == Value(true),
                                               portrait ? THHomeImageUploader::kTypePortrait : THHomeImageUploader::kTypeCover);
         } else if (action == "delete") {
           uploader->deleteImage();
         } else {
           return self.fail(command, "action is add or delete");
         }
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"reload_home", "", "the shell app loads the main page again, as after a pairing change"},
       Handler([](HostCommands& self, const Value& command) {
         // Posts the login screen's load-home notification, the same name a pairing change uses,
         // so whoever observes it loads the main page again.
         platform::NotificationCenter::defaultCenter().postNotificationName(
             THLoginViewController::kLoadHomeInfoNotification);
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"camera", "file=TEXT [position=front|back]", "what the back (or front) camera sees from now on: a picture file"},
       Handler([](HostCommands& self, const Value& command) {
         // Defaults to the back camera when position is absent; an empty position is refused
         // below.
         const std::string position = command.find("position") ? control::text(command, "position") : "back";
         if (position != "back" && position != "front") return self.fail(command, "position is back or front");
         const auto wanted =
             position == "front" ? platform::CaptureDevicePosition::Front : platform::CaptureDevicePosition::Back;
         std::shared_ptr<platform::CaptureDevice> camera;
         // Of the video devices, the last one at the wanted position is used.
         for (const auto& d : platform::CaptureDevice::devicesWithMediaType(platform::CaptureDevice::kMediaTypeVideo)) {
           if (d->position() == wanted) camera = d;
         }
         if (!camera) return self.fail(command, "no " + position + " camera");
         // A file that cannot be read or is too large is refused, and the path is made printable
         // for the message.
         if (!camera->setFrameImageFile(control::text(command, "file")))
           return self.fail(command, "no readable picture file of at most 64 MiB at " +
                                         printablePath(control::text(command, "file")));
         self.app_.tester().pump();
         return self.done(command);
       })},
      {{"microphone", "[file=TEXT | tone=NUMBER]", "what the microphone hears: a WAV or CAF file, a tone, or silence"},
       Handler([](HostCommands& self, const Value& command) { return self.microphone(command); })},
      {{"advance", "seconds=NUMBER", "move the host's manual clock (at most a day)"},
       Handler([](HostCommands& self, const Value& command) {
         auto& tester = self.app_.tester();
         // Only a manual clock can be moved; on the real clock the command fails.
         if (tester.usesRealClock()) return self.fail(command, "the host runs on the real clock");
         const double s = control::number(command, "seconds", -1);
         // Written as a negation so that a NaN fails as well. The default -1 makes a missing
         // seconds fail too, as does seconds=90000.
         if (!(s >= 0 && s <= kMaxAdvanceSeconds)) return self.fail(command, "seconds must be between 0 and 86400");
         // Pumps the tester across s seconds of the manual clock; the reply gives the wall time
         // reached.
         tester.pump(s);
         return self.done(command, platform::Clock::wallTime());
       })},
      {{"wait",
        "(state=TEXT (equals=JSON | at_least=NUMBER) | (" + kView + ") [shows=TEXT] [gone=BOOL]) [limit_ms=N]",
        "run until a state value holds, or a view is shown (showing a text) or gone; an alert ends a screen's wait"},
       Handler([](HostCommands& self, const Value& command) {
         // The presence of a state key picks the state wait; otherwise the command is a view wait.
         return control::has(command, "state") ? self.waitForState(command) : self.waitForView(command);
       })},
      {{"idle", "[limit_ms=N]", "run until nothing is left to run for a quiet spell and no load is in flight"},
       Handler([](HostCommands& self, const Value& command) {
         auto loop = platform::RunLoop::main();
         // The deadline bounds the busy phase, measured on the steady clock from the start of the
         // command.
         const auto deadline = std::chrono::steady_clock::now() + waitLimit(command);
         // A load or request still in flight keeps the spell going for a while: its answer is
         // work the loop has not been handed yet. One that stays open (a held connection) only
         // costs the in-flight spell.
         const auto inFlightEnd = std::chrono::steady_clock::now() + kInFlightSpell;
         // Counts as in flight while any URL connection runs, any request is pending with the
         // request manager, or any background dispatch task is running.
         auto inFlight = [] {
           return platform::URLConnection::runningCount() > 0 || RequestMgr::sharedInstance()->pendingRequestCount() > 0 ||
                  platform::DispatchQueue::backgroundTasksInFlight() > 0;
         };
         for (;;) {
           // runOnce returns nonzero while it ran work, so this loop ends only after a whole quiet
           // spell passes with nothing to run. The deadline is checked after each busy round and
           // fails the command once passed.
           while (loop->runOnce(kQuietSpell) != 0) {
             if (std::chrono::steady_clock::now() >= deadline)
               return self.fail(command, "still busy when the limit passed");
           }
           // After a quiet spell the command ends when nothing is in flight or the in-flight spell
           // is over; otherwise it runs another quiet spell. Reaching inFlightEnd still answers
           // done, not a failure.
           if (!inFlight() || std::chrono::steady_clock::now() >= inFlightEnd) break;
         }
         return self.done(command);
       })},
      {{"state", "name=TEXT", "a state value: " + hostCommandsStateList()},
       Handler([](HostCommands& self, const Value& command) {
         // Replies through ControlChannel::ok directly, so unlike done it reads the state without
         // refreshing the app first.
         auto value = self.app_.state(control::text(command, "name"));
         if (!value) return self.fail(command, "unknown state \"" + control::text(command, "name") + "\"");
         return ControlChannel::ok(command, *value);
       })},
      {{"tree", "", "the screen as a text tree"},
       Handler([](HostCommands& self, const Value& command) { return self.done(command, self.app_.tester().dump()); })},
      {{"render", "[file=TEXT] [wait=BOOL]",
        "the screen as a PNG in the host's folder once the pictures it asked for have come (picture_loads 0; wait=false: as it is now; the runner keeps it in the run's pictures)"},
       Handler([](HostCommands& self, const Value& command) {
         // Defaults to "screen.png" and accepts only a plain name, so the picture is always
         // written directly into the host's folder.
         const std::string file = control::text(command, "file", "screen.png");
         if (!plainFileName(file)) return self.fail(command, "file is a plain file name in the host's folder");
         // A picture shows what its screen shows once loaded, not a placeholder that depends on how
         // fast the machine is: every render waits for the pictures in flight (downloads and disk
         // look-ups), so that no script can draw a screen before them.
         if (command["wait"] != Value(false)) {
           // A missing picture_loads state counts as 0, so a build that does not report it never
           // waits.
           auto loads = [&self] { return self.app_.state("picture_loads").value_or(Value(0)).int64Value(); };
           // The limit is written in whole seconds through integer division: 2500 ms appears as "2
           // s".
           if (!self.app_.tester().waitUntil([&] { return loads() == 0; }, kRenderWait))
             return self.fail(command, std::to_string(loads()) + " pictures still loading after " +
                                           std::to_string(kRenderWait.count() / 1000) +
                                           " s: the screen is not drawn before them (wait=false draws it as it is)");
         }
         // An empty screen gives no image and fails; otherwise the PNG goes to the host's folder
         // and the reply is its full path.
         auto image = platform::ViewRenderer::imageOfScreen();
         if (!image) return self.fail(command, "nothing to render");
         const auto path = std::filesystem::path(self.app_.options().folder) / file;
         std::string error;
         if (!platform::ViewRenderer::writePNG(*image, path, &error))
           return self.fail(command, withPrintablePath(error, path));
         return self.done(command, path.string());
       })},
      {{"game", "action=start|back|friends|couple|all|hit|stop|home|share",
        "the mini game: tap start (guide or home), the back key, a home tab, a mole, stop and confirm, the summary's home or share"},
       Handler([](HostCommands& self, const Value& command) {
         // gameAction returns an error only on failure; the reply is the game's state after a
         // pump.
         if (auto error = THTogetherModule::gameAction(control::text(command, "action"))) return self.fail(command, *error);
         self.app_.tester().pump();
         return self.done(command, Value(THTogetherModule::gameState()));
       })},
      {{"open", "(identifier=TEXT | class=TEXT) [args=JSON]",
        "open a registered screen as the navigator does (see screens), or a screen no identifier names by its class"},
       Handler([](HostCommands& self, const Value& command) { return self.open(command); })},
      {{"screens", "", "the navigator's screen identifiers, each with its screen and whether it is built"},
       Handler([](HostCommands& self, const Value& command) {
         // Works only once the app shell's navigator exists, which a launch of the demo app alone
         // does not provide.
         auto navigator = THViewControllerNavigator::sharedNavigator();
         if (!navigator) return self.fail(command, "the app has no navigator (launch the app shell first)");
         std::string out;
         for (const auto& [identifier, className] : THViewControllerNavigator::identifierTable()) {
           auto screen = navigator->controllerWithIdentifier(identifier);
           // A screen counts as built only when the navigator gives one that is not a placeholder.
           const bool built = screen && !std::dynamic_pointer_cast<THPlaceholderScreen>(screen);
           // One line for each identifier: the identifier, two spaces, its class name and "(not
           // built)" when a placeholder stands in its place.
           out += identifier + "  " + className + (built ? "" : "  (not built)") + "\n";
         }
         return ControlChannel::ok(command, out);
       })},
      {{"quit", "", "shut the app down and leave"},
       Handler([](HostCommands& self, const Value& command) {
         // quit_ is set before shutDown, and the reply uses ControlChannel::ok directly, so the
         // app is not refreshed after it has been shut down.
         self.quit_ = true;
         self.app_.shutDown();
         return ControlChannel::ok(command);
       })},
      {{"chat_send", "[count=N] [kinds=TEXT] [prefix=TEXT] [first=N] [file=TEXT] [wait=BOOL]",
        "send count messages from the open chat, kinds in turn (text,voice,picture,poke; file: the picture), each after the last one's answer"},
       Handler([](HostCommands& self, const Value& command) {
         std::string why;
         // The chat rounds report either a result or why they stopped, and the two map onto done
         // and fail.
         auto sent = host_chat_rounds::sendMessages(self.app_, command, &why);
         return sent ? self.done(command, *sent) : self.fail(command, why);
       })},
      {{"chat_store", "[from=N] [count=N]", "the chat store's messages, oldest first: ids, state, type, attachment, content"},
       Handler([](HostCommands& self, const Value& command) {
         std::string why;
         // Rows come from the chat store; the reply does not refresh the app.
         auto rows = host_chat_rounds::storeRows(command, &why);
         return rows ? ControlChannel::ok(command, *rows) : self.fail(command, why);
       })},
      {{"kill_at_commit", "[after=N]", "SIGKILL the host right before its after+1-th store commit from now (fault tests)", true},
       Handler([](HostCommands& self, const Value& command) {
         // after=0 arms the kill before the very next store commit; negative counts are refused.
         const int64_t after = control::integer(command, "after", 0);
         if (after < 0) return self.fail(command, "after is at least 0");
         host_chat_rounds::killAtStoreCommit(after);
         return ControlChannel::ok(command);
       })},
      {{"crash", "", "abort the host (the harness's tests)", true},
       Handler([](HostCommands&, const Value&) -> Value {
         // stderr is flushed before abort so the message survives the abnormal end.
         std::fprintf(stderr, "host: crashing on purpose\n");
         std::fflush(stderr);
         std::abort();
       })},
      {{"end_with", "[status=NUMBER] [signal=NUMBER]",
        "after its quit, leave with this status or by this signal (the harness's tests)", true},
       Handler([](HostCommands& self, const Value& command) {
         // Missing keys read as 0. Status must fit 0..255 and signal 0..NSIG-1, with 0 meaning no
         // signal.
         const int64_t status = control::integer(command, "status");
         const int64_t signal = control::integer(command, "signal");
         if (status < 0 || status > 255 || signal < 0 || signal >= NSIG)
           return self.fail(command, "status is 0 to 255 and signal 0 to " + std::to_string(NSIG - 1));
         // Only records the ending; nothing happens until after the quit.
         self.endStatus_ = static_cast<int>(status);
         self.endSignal_ = static_cast<int>(signal);
         std::fprintf(stderr, "host: will leave with status %d, signal %d, after its quit (on purpose)\n",
                      self.endStatus_, self.endSignal_);
         return ControlChannel::ok(command);
       })},
      {{"hang", "", "stop answering (the harness's tests)", true},
       Handler([](HostCommands&, const Value&) -> Value {
         std::fprintf(stderr, "host: hanging on purpose\n");
         std::fflush(stderr);
         // Sleeps forever, so this handler never returns and the host stops answering.
         for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
       })},
  };
  return kEntries;
}

const CommandTable& HostCommands::table() {
  // Built once on first use from the entries' specs, in entry order, so the table's help and
  // checks always match the handlers.
  static const CommandTable kTable = [] {
    std::vector<CommandSpec> specs;
    for (const auto& entry : entries()) specs.push_back(entry.spec);
    return CommandTable("the app host's commands", specs);
  }();
  return kTable;
}

Value HostCommands::handle(const Value& command) {
  // The table validates the command first, with testCommands_ passed along; everything below
  // assumes a name and keys that passed this check.
  if (auto why = table().check(command, testCommands_)) return fail(command, *why);
  const std::string cmd = control::text(command, "cmd");
  // Before the launch only the commands that need no app run.
  static const std::set<std::string> kBeforeLaunch = {"help", "launch", "quit",    "crash", "hang",   "end_with",
                                                      "state", "tree",   "advance", "idle",  "wait",   "screens"};
  // Until the app is launched, only the listed commands run, and everything else fails asking for
  // a launch first.
  if (!app_.launched() && !kBeforeLaunch.count(cmd)) return fail(command, "launch the app first");
  // Linear search in entry order; the first entry with the command's name handles it.
  for (const auto& entry : entries())
    if (entry.spec.name == cmd) return entry.handler(*this, command);
  return fail(command, "unknown command \"" + cmd + "\"");
}

namespace {
// A touch's answer for a secure or lock-code field: {"secure":true}.
Value hostCommandsSecureResult() {
  // The reply value a touch on a hidden field carries in place of the typed text.
  Value result = Value::emptyDictionary();
  result.set("secure", true);
  return result;
}
}  // namespace

// Serves tap, long_press, type and swipe: it resolves the target, on the real clock waits for the
// view to rest, tries the touch, then explains a failure.
Value HostCommands::touch(const Value& command) {
  const std::string cmd = control::text(command, "cmd");
  auto& tester = app_.tester();
  std::string why;
  auto view = target(tester, command, &why);
  if (!view) return fail(command, why);
  bool secure = false;
  // Dispatches on cmd: any command that is not tap, long_press or type reaches the swipe at the
  // end. secure is set only for type.
  auto attempt = [&] {
    if (cmd == "tap") return tester.tap(view);
    if (cmd == "long_press") return tester.longPress(view);
    if (cmd == "type") {
      auto field = std::dynamic_pointer_cast<platform::TextField>(view);
      auto textView = std::dynamic_pointer_cast<platform::TextView>(view);
      secure = field && hostCommandsHiddenEntry(*field);
      // As a person would: what the input holds is selected and typed over (an empty value just
      // clears it).
      const bool holdsText = (field && !field->text().empty()) || (textView && !textView->text().empty());
      // Clears the existing text first; if that entry fails, the whole type fails.
      if (holdsText && !tester.enterText(view, "")) return false;
      const std::string value = control::text(command, "value");
      // An empty value succeeds only when something was cleared: typing "" into an empty field
      // reports that the type did not reach the view.
      if (value.empty()) return holdsText;
      // Success means at least one character was typed.
      return tester.typeText(view, value) > 0;
    }
    // Maps each direction word to the tester's swipe direction flag.
    static const std::map<std::string, uint32_t> kDirections = {{"right", platform::SwipeDirection::Right},
                                                                {"left", platform::SwipeDirection::Left},
                                                                {"up", platform::SwipeDirection::Up},
                                                                {"down", platform::SwipeDirection::Down}};
    return tester.swipe(view, kDirections.at(control::text(command, "direction")));
  };
  // On the real clock the screen may still be moving (a keyboard slides up, then the form above
  // it): a person waits until the view stands still, and so does the host. A touch that does not
  // reach the view sends nothing.
  if (tester.usesRealClock()) {
    // The centre is measured in screen coordinates, so movement of any ancestor counts as movement
    // of the view.
    auto where = platform::UITester::screenCenterOf(*view);
    auto since = std::chrono::steady_clock::now();
    tester.waitUntil(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          const auto here = platform::UITester::screenCenterOf(*view);
          // Any change of centre restarts the still period from now.
          if (here.x != where.x || here.y != where.y) {
            where = here;
            since = now;
          }
          // Holds once the centre has stayed put for kTouchStill. waitUntil gives up after
          // kTouchSettle, its result is ignored and the touch is tried anyway.
          return now - since >= kTouchStill;
        },
        kTouchSettle);
  }
  const bool worked = attempt();
  if (!worked) {
    // The usual cause: the keyboard of the field typed into last still covers the view, and on a
    // manual clock it goes away only when the clock moves.
    const bool shown = platform::UITester::isShown(*view);
    // An alert shown since (an answer that came in with the touch) covers every screen: say which.
    HostCommandsAlertWatch alerts;
    std::string why = cmd + " did not reach the view";
    // Reasons are tried in order: an alert over a shown view, then the manual-clock hint, then a
    // view no longer shown. A shown view on the real clock with no alert keeps the bare message.
    if (shown && alerts.appeared()) {
      why += ": an alert covers it: \"" + alerts.text() + "\"";
    } else if (shown && !tester.usesRealClock()) {
      why += " (the keyboard or an animation may still cover it: move the manual clock first, e.g. advance seconds=1)";
    } else if (!shown) {
      why += ": it is no longer shown (its screen went away or was hidden as the touch began)";
    }
    // A failed reply built by fail also gets the secure result, so a failed type hides its text as
    // a successful one does.
    Value failed = fail(command, why);
    // The runner hides the typed text in its echo of a failed step too.
    if (secure) failed.set("result", hostCommandsSecureResult());
    return failed;
  }
  // The runner hides the typed text in its echo.
  if (secure) return done(command, hostCommandsSecureResult());
  return done(command);
}

Value HostCommands::drag(const Value& command) {
  auto& tester = app_.tester();
  std::string why;
  auto view = target(tester, command, &why);
  if (!view) return fail(command, why);
  // Missing dx or dy leave number's default, and the drag is in points relative to the view's
  // centre.
  const double dx = control::number(command, "dx"), dy = control::number(command, "dy");
  // Written as a negation so a NaN fails as well as any offset beyond kMaxDragPoints in either
  // direction.
  if (!(std::abs(dx) <= kMaxDragPoints && std::abs(dy) <= kMaxDragPoints))
    return fail(command, "dx and dy are at most " + std::to_string(static_cast<int>(kMaxDragPoints)) + " points");
  // A view that is still animating in a way that keeps away touches is refused up front, with
  // advice that fits the clock in use.
  if (platform::UITester::isShown(*view) && platform::UITester::isAnimatingAwayTouches(*view))
    return fail(command, tester.usesRealClock() ? "the view is still animating: try again when it rests"
                                                : "the view is still animating: advance the clock first");
  if (!tester.drag(view, platform::Point{dx, dy})) return fail(command, "drag did not reach the view");
  return done(command);
}

Value HostCommands::hold(const Value& command) {
  auto& tester = app_.tester();
  std::string why;
  auto view = target(tester, command, &why);
  if (!view) return fail(command, why);
  // The default -1 makes a missing seconds fail the range check, as a NaN does.
  const double seconds = control::number(command, "seconds", -1);
  if (!(seconds >= 0 && seconds <= kMaxHoldSeconds))
    return fail(command, "seconds must be between 0 and " + std::to_string(static_cast<int>(kMaxHoldSeconds)));
  // Defaults to inside; the tester receives true for inside and false for outside.
  const std::string release = control::text(command, "release", "inside");
  if (release != "inside" && release != "outside") return fail(command, "release is inside or outside");
  if (!tester.hold(view, seconds, release == "inside")) return fail(command, "hold did not reach the view");
  return done(command);
}

Value HostCommands::photo(const Value& command) {
  // A picture file put into the photo library's saved photos, as if taken earlier.
  const std::string path = control::text(command, "file");
  std::error_code ec;
  // The error_code overload reports a missing or unreadable file through ec instead of throwing.
  const auto size = std::filesystem::file_size(path, ec);
  // A file larger than the library's limit is refused before it is decoded.
  if (ec || size > platform::PhotoLibrary::kMaxImageFileBytes)
    return fail(command, "no readable picture file of at most 64 MiB at " + printablePath(path) +
                             (ec ? " (" + ec.message() + ")" : std::string()));
  auto image = platform::Image::imageWithContentsOfFile(path);
  if (!image) return fail(command, "the file is not a picture");
  std::optional<std::string> stored;
  bool finished = false;
  // The callback always marks the write finished; only a non-empty URL counts as stored.
  platform::PhotoLibrary::writeImageToSavedPhotosAlbum(*image,
                                                       [&](const std::string& url, const platform::ErrorInfo*) {
                                                         if (!url.empty()) stored = url;
                                                         finished = true;
                                                       });
  // Runs the main run loop until the callback has come or 10 seconds have passed; without a
  // callback, stored stays empty and the command fails.
  platform::RunLoop::main()->runUntil([&] { return finished; }, std::chrono::seconds(10));
  if (!stored) return fail(command, "the picture could not be saved");
  return done(command, *stored);
}

Value HostCommands::pick(const Value& command) {
  // The top-most screen shown over the app, when it is a photo picker.
  std::shared_ptr<platform::ImagePickerController> picker;
  auto navigator = THViewControllerNavigator::sharedNavigator();
  // Looks only at the navigator's navigation controller, where the picker would be the visible
  // screen.
  if (navigator && navigator->naviController()) {
    picker = std::dynamic_pointer_cast<platform::ImagePickerController>(
        navigator->naviController()->visibleViewController());
  }
  if (!picker) return fail(command, "no photo picker is shown");
  // Default -1 fails the range check when index is missing; a fractional index is cut by the cast
  // below, so 2.7 picks photo 2.
  const double index = control::number(command, "index", -1);
  if (!(index >= 0 && index < 100000)) return fail(command, "index is a photo's position, from 0");
  // With no album named, the saved photos album is used.
  const std::string album = control::text(command, "album", platform::PhotoLibrary::kSavedPhotosName);
  // When the picker already shows a photo grid, that grid is used and the album is not opened;
  // otherwise the named album must open.
  if (!std::dynamic_pointer_cast<platform::ImagePickerPhotoGridController>(picker->topViewController()) &&
      !picker->openAlbum(album, false))
    return fail(command, "no album \"" + album + "\"");
  if (!picker->pickPhotoAtIndex(static_cast<size_t>(index))) return fail(command, "no photo at that index");
  app_.tester().pump();
  return done(command);
}

Value HostCommands::microphone(const Value& command) {
  // What the microphone hears from now on: a WAV or CAF file, a tone, or silence.
  if (control::has(command, "tone")) {
    // A tone wins over a file when both are given.
    const double frequency = control::number(command, "tone");
    // Frequencies must lie above 0 and at most 4000 Hz; a NaN fails as well.
    if (!(frequency > 0 && frequency <= 4000)) return fail(command, "tone is a frequency in Hz up to 4000");
    platform::AudioInput::setSource(platform::AudioInputSource::tone(frequency, 8000));
    // The app is told which kind of source is in use: "tone", "silence" or "file".
    app_.setMicrophone("tone");
    return done(command);
  }
  const std::string path = control::text(command, "file");
  // A missing or empty file switches the microphone to silence.
  if (path.empty()) {
    platform::AudioInput::setSource(platform::AudioInputSource::silence());
    app_.setMicrophone("silence");
    return done(command);
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Size is checked before reading so an oversized file is never loaded.
  if (ec || size > kMaxSoundFileBytes)
    return fail(command, "no readable sound file of at most 64 MiB at " + printablePath(path) +
                             (ec ? " (" + ec.message() + ")" : std::string()));
  auto bytes = platform::FileManager::contentsAtPath(path);
  if (!bytes) return fail(command, "the sound file cannot be read");
  // Only WAV or CAF linear PCM data gives a source; anything else fails without changing what the
  // microphone hears.
  auto source = platform::AudioInputSource::fromFileData(*bytes);
  if (!source) return fail(command, "the file is neither WAV nor CAF linear PCM");
  platform::AudioInput::setSource(source);
  app_.setMicrophone("file");
  return done(command);
}

Value HostCommands::open(const Value& command) {
  // Any registered screen, as the navigator opens it for the app (pushed, with its argument).
  const std::string identifier = control::text(command, "identifier");
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return fail(command, "the app has no navigator (launch the app shell first)");
  // class wins over identifier when both are present.
  if (control::has(command, "class")) {
    // A screen that only another screen opens (no identifier names it): pushed as that screen would.
    const std::string className = control::text(command, "class");
    // The registry builds a new controller of that class; a placeholder counts as no such screen.
    auto screen = platform::ClassRegistry::shared().create<platform::ViewController>(className);
    if (!screen || std::dynamic_pointer_cast<THPlaceholderScreen>(screen))
      return fail(command, "no screen of the class \"" + className + "\" is built");
    // The screen is pushed on the navigator's navigation controller directly, without an argument.
    navigator->naviController()->pushViewController(screen, false);
    app_.tester().pump();
    // The reply is the screen state after the pump, so it names the screen now on top.
    return done(command, app_.state("screen").value_or(Value()));
  }
  const auto& identifiers = THViewControllerNavigator::identifierTable();
  // Only identifiers from the navigator's table can be opened; the screens command lists them.
  if (!identifiers.count(identifier))
    return fail(command, "no screen \"" + identifier + "\" (the command screens lists them)");
  auto screen = navigator->controllerWithIdentifier(identifier);
  // A missing screen or a placeholder means the identifier's class is not built; the message names
  // the class from the table.
  if (!screen || std::dynamic_pointer_cast<THPlaceholderScreen>(screen)) {
#ifdef NDEBUG
    // The hidden debug settings are left out of builds without debugging (as make run's).
    if (identifiers.at(identifier) == "THSetArgDebugViewController")
      return fail(command, "the screen \"" + identifier + "\" (" + identifiers.at(identifier) +
                               ") exists only in debug builds");
#endif
    return fail(command, "the screen \"" + identifier + "\" (" + identifiers.at(identifier) + ") is not built yet");
  }
  // The args value is passed through when present, otherwise an empty Value; the navigator then
  // opens the screen as it would for the app.
  navigator->navigateWithIdentifier(identifier, control::has(command, "args") ? command["args"] : Value());
  app_.tester().pump();
  return done(command, app_.state("screen").value_or(Value()));
}

#include "sim/host/HostCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "devserver/control/ControlChannel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioInput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/MotionManager.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UITester.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"
#include "sim/host/HostApp.h"

using platform::Value;

namespace {

std::chrono::milliseconds waitLimit(const Value& command) {
  const auto asked = control::integer(command, "limit_ms", HostCommands::kDefaultWait.count());
  return std::clamp(std::chrono::milliseconds(asked), std::chrono::milliseconds(0), HostCommands::kMaxWait);
}

// The view a command names by "text", "tag" or "class".
std::shared_ptr<platform::View> target(platform::UITester& tester, const Value& command, std::string* why) {
  std::shared_ptr<platform::View> view;
  std::string what;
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
  if (!view) *why = "no shown view with " + what;
  return view;
}

// A file name in the host's folder: one plain component.
bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= 255;
}

}  // namespace

HostCommands::HostCommands(HostApp& app, bool testCommands) : app_(app), testCommands_(testCommands) {}

Value HostCommands::loggable(const Value& command) {
  if (!command.isDictionary()) return command;
  Value out = command;
  if (out.contains("password")) out.set("password", "(hidden)");
  if (control::text(command, "cmd") == "type" && out.contains("value")) {
    std::string why;
    auto field = std::dynamic_pointer_cast<platform::TextField>(target(app_.tester(), command, &why));
    if (field && field->isSecureTextEntry()) out.set("value", "(hidden)");
  }
  return out;
}

Value HostCommands::handle(const Value& command) {
  const std::string cmd = control::text(command, "cmd");
  auto& tester = app_.tester();
  auto fail = [&](const std::string& why) { return ControlChannel::error(command, why); };
  auto done = [&](Value result = Value()) {
    app_.refresh();
    return ControlChannel::ok(command, std::move(result));
  };
  if (cmd == "launch") {
    std::string error;
    if (!app_.launch(&error)) return fail(error);
    tester.pump();
    return done();
  }
  if (cmd == "quit") {
    quit_ = true;
    app_.shutDown();
    return ControlChannel::ok(command);
  }
  if (cmd == "crash" && testCommands_) {
    std::fprintf(stderr, "host: crashing on purpose\n");
    std::fflush(stderr);
    std::abort();
  }
  if (cmd == "hang" && testCommands_) {
    std::fprintf(stderr, "host: hanging on purpose\n");
    std::fflush(stderr);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (cmd == "state") {
    auto value = app_.state(control::text(command, "name"));
    if (!value) return fail("unknown state \"" + control::text(command, "name") + "\"");
    return ControlChannel::ok(command, *value);
  }
  if (cmd == "tree") return done(tester.dump());
  if (cmd == "advance") {
    if (tester.usesRealClock()) return fail("the host runs on the real clock");
    const double s = control::number(command, "seconds", -1);
    if (!(s >= 0 && s <= kMaxAdvanceSeconds)) return fail("seconds must be between 0 and 86400");
    tester.pump(s);
    return done(platform::Clock::wallTime());
  }
  if (cmd == "idle") {
    // Idle: a quiet spell with nothing to run (timers of a manual clock wait for "advance").
    auto loop = platform::RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + waitLimit(command);
    while (loop->runOnce(kQuietSpell) != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return fail("still busy when the limit passed");
    }
    return done();
  }
  if (cmd == "wait" && !control::has(command, "state")) {
    // Wait for a view: shown (the one named by tag showing the text "shows", when given), or gone.
    const bool gone = command["gone"] == Value(true);
    const bool checkText = control::has(command, "shows");
    const std::string shows = control::text(command, "shows");
    std::string why;
    auto holds = [&] {
      auto view = target(tester, command, &why);
      if (gone) return view == nullptr;
      return view != nullptr && (!checkText || view->displayedText() == std::optional<std::string>(shows));
    };
    if (!control::has(command, "tag") && !control::has(command, "text") && !control::has(command, "class"))
      return fail("wait needs a state, or a view named by text, tag or class");
    if (!tester.waitUntil(holds, waitLimit(command))) {
      auto view = target(tester, command, &why);
      if (gone) return fail("timed out: the view is still shown");
      if (!view) return fail("timed out: " + why);
      return fail("timed out: the view shows \"" + view->displayedText().value_or("") + "\"");
    }
    return done();
  }
  if (cmd == "wait") {
    const std::string name = control::text(command, "state");
    if (!app_.state(name)) return fail("unknown state \"" + name + "\"");
    const bool atLeast = control::has(command, "at_least");
    if (!atLeast && !control::has(command, "equals")) return fail("wait needs equals or at_least");
    const Value expected = atLeast ? command["at_least"] : command["equals"];
    auto holds = [&] {
      auto value = app_.state(name);
      if (!value) return false;
      if (atLeast) return value->isNumber() && value->doubleValue() >= expected.doubleValue();
      return *value == expected;
    };
    if (!tester.waitUntil(holds, waitLimit(command))) {
      auto now = app_.state(name);
      return fail("timed out waiting for " + name + "; it is " +
                  platform::Json::write(now.value_or(Value())).value_or("(unwritable)"));
    }
    return done(*app_.state(name));
  }
  if (!app_.launched()) return fail("launch the app first");
  if (cmd == "login") {
    const std::string uin = command["uin"].isNumber() ? std::to_string(command["uin"].int64Value())
                                                       : control::text(command, "uin");
    std::string error;
    if (!app_.startLogin(uin, control::text(command, "password"), &error)) return fail(error);
    auto ended = [&] {
      app_.refresh();
      return app_.loginEnded() && (!app_.account() || app_.mainPage());
    };
    if (!tester.waitUntil(ended, waitLimit(command))) return fail("the login timed out");
    if (!app_.account()) return fail("the login failed: " + app_.loginError());
    return done(*app_.account());
  }
  if (cmd == "logout") {
    app_.logout();
    if (!tester.waitUntil([&] { return !app_.account(); }, waitLimit(command))) return fail("the logout timed out");
    return done();
  }
  if (cmd == "request") {
    std::string error;
    const int32_t seq = app_.sendRequest(control::text(command, "command"), control::text(command, "body"), &error);
    if (seq == 0) return fail(error);
    if (!tester.waitUntil([&] { return app_.requestOutcome(seq).has_value(); }, waitLimit(command)))
      return fail("no reply to request " + std::to_string(seq));
    const std::string outcome = *app_.requestOutcome(seq);
    if (outcome.rfind("reply:", 0) != 0) return fail(outcome);
    return done(outcome.substr(6));
  }
  if (cmd == "tap" || cmd == "long_press" || cmd == "type" || cmd == "swipe") {
    std::string why;
    auto view = target(tester, command, &why);
    if (!view) return fail(why);
    bool worked = false;
    if (cmd == "tap") {
      worked = tester.tap(view);
    } else if (cmd == "long_press") {
      worked = tester.longPress(view);
    } else if (cmd == "type") {
      worked = tester.typeText(view, control::text(command, "value")) > 0;
    } else {
      static const std::map<std::string, uint32_t> kDirections = {
          {"right", platform::SwipeDirection::Right},
          {"left", platform::SwipeDirection::Left},
          {"up", platform::SwipeDirection::Up},
          {"down", platform::SwipeDirection::Down}};
      auto it = kDirections.find(control::text(command, "direction"));
      if (it == kDirections.end()) return fail("direction is left, right, up or down");
      worked = tester.swipe(view, it->second);
    }
    if (!worked) return fail(cmd + " did not reach the view");
    return done();
  }
  if (cmd == "alert_button" || cmd == "sheet_button") {
    const std::string title = control::text(command, "title");
    const bool worked = cmd == "alert_button" ? tester.tapAlertButton(title) : tester.tapActionSheetButton(title);
    if (!worked) return fail("no shown button \"" + title + "\"");
    return done();
  }
  if (cmd == "network") {
    using Status = platform::Reachability::Status;
    static const std::map<std::string, Status> kStatuses = {
        {"wifi", Status::ReachableViaWiFi}, {"wwan", Status::ReachableViaWWAN}, {"none", Status::NotReachable}};
    auto it = kStatuses.find(control::text(command, "status"));
    if (it == kStatuses.end()) return fail("status is wifi, wwan or none");
    platform::Reachability::setNetworkStatus(it->second);
    tester.pump();
    return done();
  }
  if (cmd == "notification") {
    // A remote notification from the push service, handed to the app as the phone would.
    const Value* info = command.find("userInfo");
    if (!info || !info->isDictionary()) return fail("notification needs a userInfo object");
    platform::Application::sharedApplication()->deliverRemoteNotification(*info);
    tester.pump();
    return done();
  }
  if (cmd == "background" || cmd == "foreground") {
    // The user presses the home button, or opens the app again.
    auto application = platform::Application::sharedApplication();
    if (cmd == "background") {
      application->moveToBackground();
    } else {
      application->returnToForeground();
    }
    tester.pump();
    return done();
  }
  if (cmd == "shake") {
    // A recorded shake for the accelerometer: `count` swings, then the phone at rest.
    const int64_t count = command.find("count") ? command["count"].int64Value() : 3;
    if (count < 1 || count > kMaxShakes) return fail("count is 1 to " + std::to_string(kMaxShakes));
    platform::MotionFeed::feedShake(static_cast<int>(count));
    tester.pump();
    return done();
  }
  if (cmd == "photo") {
    // A picture file put into the photo library's saved photos, as if taken earlier.
    const std::string path = control::text(command, "file");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > platform::PhotoLibrary::kMaxImageFileBytes) return fail("no readable picture file of at most 64 MiB");
    auto image = platform::Image::imageWithContentsOfFile(path);
    if (!image) return fail("the file is not a picture");
    std::optional<std::string> stored;
    bool finished = false;
    platform::PhotoLibrary::writeImageToSavedPhotosAlbum(
        *image, [&](const std::string& url, const platform::ErrorInfo*) {
          if (!url.empty()) stored = url;
          finished = true;
        });
    platform::RunLoop::main()->runUntil([&] { return finished; }, std::chrono::seconds(10));
    if (!stored) return fail("the picture could not be saved");
    return done(*stored);
  }
  if (cmd == "camera") {
    // What a camera sees from now on: a picture file, for the back camera or "front".
    const std::string position = command.find("position") ? control::text(command, "position") : "back";
    if (position != "back" && position != "front") return fail("position is back or front");
    const auto wanted = position == "front" ? platform::CaptureDevicePosition::Front : platform::CaptureDevicePosition::Back;
    std::shared_ptr<platform::CaptureDevice> camera;
    for (const auto& d : platform::CaptureDevice::devicesWithMediaType(platform::CaptureDevice::kMediaTypeVideo)) {
      if (d->position() == wanted) camera = d;
    }
    if (!camera) return fail("no " + position + " camera");
    if (!camera->setFrameImageFile(control::text(command, "file")))
      return fail("no readable picture file of at most 64 MiB");
    tester.pump();
    return done();
  }
  if (cmd == "microphone") {
    // What the microphone hears from now on: a WAV or CAF file, a tone, or silence.
    if (const Value* tone = command.find("tone")) {
      const double frequency = tone->doubleValue();
      if (!(frequency > 0 && frequency <= 4000)) return fail("tone is a frequency in Hz up to 4000");
      platform::AudioInput::setSource(platform::AudioInputSource::tone(frequency, 8000));
      app_.setMicrophone("tone");
      return done();
    }
    const std::string path = control::text(command, "file");
    if (path.empty()) {
      platform::AudioInput::setSource(platform::AudioInputSource::silence());
      app_.setMicrophone("silence");
      return done();
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSoundFileBytes) return fail("no readable sound file of at most 64 MiB");
    auto bytes = platform::FileManager::contentsAtPath(path);
    if (!bytes) return fail("the sound file cannot be read");
    auto source = platform::AudioInputSource::fromFileData(*bytes);
    if (!source) return fail("the file is neither WAV nor CAF linear PCM");
    platform::AudioInput::setSource(source);
    app_.setMicrophone("file");
    return done();
  }
  if (cmd == "render") {
    const std::string file = control::text(command, "file", "screen.png");
    if (!plainFileName(file)) return fail("file is a plain file name in the host's folder");
    auto image = platform::ViewRenderer::imageOfScreen();
    if (!image) return fail("nothing to render");
    const auto path = std::filesystem::path(app_.options().folder) / file;
    std::string error;
    if (!platform::ViewRenderer::writePNG(*image, path, &error)) return fail(error);
    return done(path.string());
  }
  return fail("unknown command \"" + cmd + "\"");
}

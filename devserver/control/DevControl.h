#pragma once
// The devserver's side of the control channel: what a test or a script needs of the world. The
// commands, their arguments and descriptions are the table below (DevControl::table(); "help"
// prints it). To add a command, add one entry to the table in DevControl.cpp: its name, its
// arguments, a one-line description and its handler.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devserver/control/CommandTable.h"

#include "platform/foundation/Value.h"

class CgiBackend;
class DevWorld;
class HttpResourceServer;
class ControlChannel;
class UploadDevServer;
namespace platform {
class ManualClock;
}

class DevControl {
 public:
  // The clock is the process's manual clock (nullptr on the real clock: "advance" is refused).
  DevControl(DevWorld& world, platform::ManualClock* clock);

  // The CGI backend that "cgi" asks (none: "cgi" is refused).
  void setCgiBackend(CgiBackend* backend) { cgi_ = backend; }
  // The resource server "album" serves pictures from, with the fixtures folder holding them
  // (album/large.png, album/small.png, album/head.png).
  void setResourceServer(HttpResourceServer* resources, std::string fixtures) {
    resources_ = resources;
    fixtures_ = std::move(fixtures);
  }

  // The upload server "upload" scripts (none: "upload" is refused).
  void setUploadServer(UploadDevServer* upload) { upload_ = upload; }

  // The commands: their names, arguments and descriptions.
  static const CommandTable& table();

  // Answers one command (refused with its usage when the table refuses it); sets quit() on "quit".
  platform::Value handle(const platform::Value& command);
  bool quit() const { return quit_; }

  // Serves the channel until "quit" or the end of input.
  void serve(ControlChannel& channel);

 private:
  struct Entry {
    CommandSpec spec;
    std::function<platform::Value(DevControl& control, const platform::Value& command)> handler;
  };
  static const std::vector<Entry>& entries();

  DevWorld& world_;
  platform::ManualClock* clock_;
  CgiBackend* cgi_ = nullptr;
  HttpResourceServer* resources_ = nullptr;
  std::string fixtures_;
  UploadDevServer* upload_ = nullptr;
  bool quit_ = false;
  int64_t lastPushTs_ = 0;
};

#pragma once
// The devserver's side of the control channel: what a test or a script needs of the world.
//   {"cmd":"push","uin":10002,"text":"..."}      push a message to the account's connections
//   {"cmd":"hold","command":"twyn.x","count":2}  hold the next replies to a command ("*": any
//                                                business command; count -1: until "unhold")
//   {"cmd":"unhold"}                             stop holding new replies
//   {"cmd":"held"}                               the held replies: id, command, seqNo, uin
//   {"cmd":"release","id":N} / {"cmd":"drop","id":N}
//   {"cmd":"advance","seconds":S}                move the devserver's manual clock
//   {"cmd":"state"}                              accounts (with open connections), requests,
//                                                push acknowledgements, held replies, the clock
//   {"cmd":"cgi","uin":10004,"cgi":"twyn_pair_byebye","params":{"subcmd":"0"}}
//                                                a CGI request as the account's app would make it
//                                                (string parameters), with the pushes it causes;
//                                                answers the CGI's JSON
//   {"cmd":"album","uin":10001,"count":70}       add photos to the couple's shared album, their
//                                                pictures and the couple's portraits served by the
//                                                resource server; answers {"added": n}
//   {"cmd":"quit"}                               stop the servers and leave

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class CgiBackend;
class DevWorld;
class HttpResourceServer;
class ControlChannel;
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

  // Answers one command; sets quit() on "quit".
  platform::Value handle(const platform::Value& command);
  bool quit() const { return quit_; }

  // Serves the channel until "quit" or the end of input.
  void serve(ControlChannel& channel);

 private:
  DevWorld& world_;
  platform::ManualClock* clock_;
  CgiBackend* cgi_ = nullptr;
  HttpResourceServer* resources_ = nullptr;
  std::string fixtures_;
  bool quit_ = false;
};

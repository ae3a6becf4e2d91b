#pragma once
// TwynDemo: one round of Twynhome against the devserver on loopback, each step printed:
//   1. the devserver's account world starts in-process (login server, long-connection server);
//   2. the client is configured: a fresh sandbox, the app and device, the address lists;
//   3. the demo account logs in through the network service's facade (the account SDK, then the
//      service's own ticket over "kyn.login");
//   4. the long connection is open;
//   5. a business request with a Brio body is answered on the main queue;
//   6. the server pushes a message, which reaches the push receiver on the main queue and is
//      acknowledged;
//   7. the account logs out;
// and today's date in the Chinese lunar calendar. The round runs on the calling thread's main run
// loop; it leaves the service's threads stopped and its sandbox removed (also when it failed or
// was interrupted). A sandbox that does not keep the client's files (a full temporary folder)
// fails the round at step 2.

#include <chrono>
#include <functional>
#include <string>

class DevWorld;

class TwynDemo {
 public:
  struct Options {
    // The whole round must end within this (real time).
    std::chrono::seconds limit{30};
    // Receives each printed line (standard output by default).
    std::function<void(const std::string&)> print;
    // Changes the world before it starts (tests).
    std::function<void(DevWorld&)> prepareWorld;
    // Asked at every wait: true ends the round there (an interrupt), which then cleans up.
    std::function<bool()> interrupted;
  };

  TwynDemo();
  explicit TwynDemo(Options options);
  // Removes the sandbox when run() did not.
  ~TwynDemo();
  TwynDemo(const TwynDemo&) = delete;
  TwynDemo& operator=(const TwynDemo&) = delete;

  // Makes the round's sandbox in the temporary folder now, before anything runs or prints (run()
  // makes it when it was not made); false with the reason (naming TMPDIR when that is the cause).
  bool makeSandbox(std::string* error);
  // 0 when every step worked, else 1 (failure() tells why; "interrupted" after an interrupt).
  int run();
  const std::string& failure() const { return failure_; }

 private:
  Options options_;
  std::string failure_;
  std::string sandbox_;
};

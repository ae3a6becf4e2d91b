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
// loop; it leaves the service's threads stopped and its sandbox removed.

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
  };

  TwynDemo();
  explicit TwynDemo(Options options);

  // 0 when every step worked, else 1 (failure() tells why).
  int run();
  const std::string& failure() const { return failure_; }

 private:
  Options options_;
  std::string failure_;
};

#pragma once
// The long-connection server's speed-test commands, installed on a KynDevServer: "kyn.gettestip"
// answers the test addresses it was given (and notes the network code the client names) and
// "kyn.speed4test" keeps every report it gets. Safe from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Brio/hxp/HXP_SERVICE.h"

class KynDevServer;

class KynDevSpeedTest {
 public:
  // One test address: a 32-bit address (most significant byte the first dotted number) or 0 with
  // a host name.
  struct Address {
    uint32_t ip = 0;
    std::string domain;
    uint16_t port = 0;
  };

  // Installs the two handlers on the server (which must outlive them).
  explicit KynDevSpeedTest(KynDevServer& server);

  void setAddresses(std::vector<Address> addresses);
  // The network codes of the "kyn.gettestip" requests, in order.
  std::vector<int> askedApns() const;
  std::vector<HXP_SERVICE::KynCmdSpeed4TestReq> reports() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<Address> addresses;
    std::vector<int> askedApns;
    std::vector<HXP_SERVICE::KynCmdSpeed4TestReq> reports;
  };
  std::shared_ptr<State> state_;
};

#pragma once
// The devserver's servers by name. The executable and the host program start them from here;
// tests may use it or run their own server objects.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/DevServer.h"

class DevServerRegistry {
 public:
  static DevServerRegistry& shared();

  // Adds a server under its name; answers false when the name is taken.
  bool add(std::shared_ptr<DevServer> server);
  std::shared_ptr<DevServer> server(const std::string& name) const;
  // Stops and forgets the server of that name.
  void remove(const std::string& name);
  std::vector<std::string> names() const;
  // Every listed port of every server, one "<name> <host>:<port>" line each, in name order.
  std::string portListing() const;

  // Starts every server not yet running; answers false when one fails to start.
  bool startAll();
  void stopAll();
  // Stops and forgets every server.
  void resetForTesting();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<DevServer>> servers_;
};

/*
 * Keeps servers in a name-ordered map under one mutex. Calls into servers (start, stop, listing)
 * copy the shared pointers out under the lock and run outside it, so a server's stop, which joins
 * its threads, never runs while the registry is locked, and a server removed meanwhile stays alive
 * until the call ends.
 */
#include "devserver/DevServerRegistry.h"

DevServerRegistry& DevServerRegistry::shared() {
  // A function-local static, built once even when first called from several threads.
  static DevServerRegistry registry;
  return registry;
}

bool DevServerRegistry::add(std::shared_ptr<DevServer> server) {
  if (!server) return false;
  std::lock_guard lock(mutex_);
  // emplace never overwrites: a taken name keeps its server and answers false.
  return servers_.emplace(server->name(), std::move(server)).second;
}

std::shared_ptr<DevServer> DevServerRegistry::server(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = servers_.find(name);
  return it == servers_.end() ? nullptr : it->second;
}

void DevServerRegistry::remove(const std::string& name) {
  std::shared_ptr<DevServer> server;
  {
    std::lock_guard lock(mutex_);
    auto it = servers_.find(name);
    if (it == servers_.end()) return;
    server = std::move(it->second);
    servers_.erase(it);
  }
  // Stopped after the lock is released.
  server->stop();
}

std::vector<std::string> DevServerRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, server] : servers_) out.push_back(name);
  return out;
}

std::string DevServerRegistry::portListing() const {
  std::vector<std::shared_ptr<DevServer>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, server] : servers_) all.push_back(server);
  }
  std::string text;
  // The map is ordered by name, so the lines come out in name order.
  for (const auto& server : all) {
    for (const auto& listed : server->listedPorts())
      text += listed.name + " " + listed.host + ":" + std::to_string(listed.port) + "\n";
  }
  return text;
}

bool DevServerRegistry::startAll() {
  std::vector<std::shared_ptr<DevServer>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, server] : servers_) all.push_back(server);
  }
  bool ok = true;
  for (auto& s : all) {
    // Running servers are skipped, and one failure does not keep the rest from starting.
    if (!s->isRunning() && !s->start()) ok = false;
  }
  return ok;
}

void DevServerRegistry::stopAll() {
  std::vector<std::shared_ptr<DevServer>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, server] : servers_) all.push_back(server);
  }
  for (auto& s : all) s->stop();
}

void DevServerRegistry::resetForTesting() {
  std::map<std::string, std::shared_ptr<DevServer>> all;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the registry under the lock; the servers are stopped afterwards without it.
    all.swap(servers_);
  }
  for (auto& [name, server] : all) server->stop();
}

#pragma once
// A stand-in server of the devserver: a name, a loopback port chosen when it starts (unless
// fixed) and its own threads. Servers never run on a client's run loop.

#include <cstdint>
#include <string>
#include <vector>

class DevServer {
 public:
  virtual ~DevServer() = default;
  virtual const std::string& name() const = 0;
  // Starts listening; answers false (and logs why) when the port cannot be had.
  virtual bool start() = 0;
  // Stops listening, ends every connection and joins the server's threads.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  // The port listened on (0 before start).
  virtual uint16_t port() const = 0;
  virtual std::string host() const = 0;

  // A port as it is listed to a person or a client ("<name> <host>:<port>").
  struct ListedPort {
    std::string name;
    std::string host;
    uint16_t port = 0;
  };
  // Every port the server listens on, by name: its own port under its name unless it has more.
  virtual std::vector<ListedPort> listedPorts() const { return {{name(), host(), port()}}; }
};

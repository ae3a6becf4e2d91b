#pragma once
// The base of the devserver's TCP servers: listens on a loopback port (0: chosen at start),
// accepts on a thread of its own and serves each connection on a thread of its own through
// serve(). A thread whose connection ended waits a while for the next one, so a client that
// connects again and again does not wait for a new thread each time. Tests script failures: faults for the next
// connections or all of them, and refusing connections altogether (nothing listens on the port meanwhile).
//
// A subclass must call stop() in its own destructor, before its members go away.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/DevConnection.h"
#include "devserver/DevServer.h"
#include "devserver/Fault.h"

class TcpServer : public DevServer {
 public:
  explicit TcpServer(std::string name, std::string host = "127.0.0.1", uint16_t port = 0);
  ~TcpServer() override;

  const std::string& name() const override { return name_; }
  bool start() override;
  void stop() override;
  bool isRunning() const override { return running_.load(); }
  uint16_t port() const override { return port_.load(); }
  std::string host() const override { return host_; }

  // The next `count` connections get the fault.
  void failNextConnections(Fault fault, int count = 1);
  // Every connection gets the fault until clearFaults().
  void failAllConnections(Fault fault);
  void clearFaults();
  // While refusing, nothing listens on the port, so connecting is refused.
  void setRefusing(bool refusing);

  // Connections accepted since start.
  size_t connectionCount() const { return accepted_.load(); }
  // Connections being served now.
  size_t activeConnections() const;

 protected:
  // Serves one connection on its own thread; the connection closes when this returns.
  virtual void serve(DevConnection& connection) = 0;

 private:
  int openListener();
  // A socket bound to the server's address and port (its first bind picks the port), listening
  // or only holding it; -1 when it cannot be had.
  int bindPort(bool listening);
  void releaseHeldPort();
  void acceptLoop();
  void run(const std::shared_ptr<DevConnection>& connection);
  Fault nextFault();
  // A connection thread: serves accepted connections until the server stops or none comes for
  // kIdleWait.
  void workLoop();
  // Joins the connection threads that ended for want of work.
  void reapIdleThreads();

  static constexpr std::chrono::seconds kIdleWait{5};

  std::string name_;
  std::string host_;
  std::atomic<uint16_t> port_;
  std::atomic<bool> running_{false};
  std::atomic<size_t> accepted_{0};

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int listenFd_ = -1;
  // While refusing: the port, bound and not listening (see setRefusing).
  int heldFd_ = -1;
  bool refusing_ = false;
  std::thread acceptThread_;
  // Accepted connections, until they end; those not yet taken by a thread are in waiting_.
  std::list<std::shared_ptr<DevConnection>> served_;
  std::deque<std::list<std::shared_ptr<DevConnection>>::iterator> waiting_;
  std::list<std::thread> threads_;
  std::vector<std::thread::id> ended_;  // threads of threads_ that returned, to join
  size_t idleThreads_ = 0;
  std::condition_variable workCv_;
  std::deque<Fault> nextFaults_;
  Fault allFault_;
};

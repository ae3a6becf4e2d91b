/*
 * Implements the accept thread, pooled connection threads and scripted faults of the devserver's
 * TCP servers. acceptLoop puts each accepted connection on served_ and its iterator on waiting_,
 * then wakes an idle workLoop thread or starts one; the worker applies the fault, calls serve()
 * and erases the entry. Shared state sits under mutex_, with cv_ waking the accept thread and
 * workCv_ the workers. stop() tears down in order: accept thread, waiting connections, served
 * ones, then threads.
 */
#include "devserver/TcpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

TcpServer::TcpServer(std::string name, std::string host, uint16_t port)
    : name_(std::move(name)), host_(std::move(host)), port_(port) {}

TcpServer::~TcpServer() {
  stop();
}

// Binding port 0 lets the system choose; getsockname writes the chosen port back into port_, so
// later binds (through setRefusing) take the same one.
int TcpServer::bindPort(bool listening) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_.load());
  if (inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) != 1) {
    TWYN_LOG_ERROR("devserver {}: not an IPv4 address: {}", name_, host_);
    return -1;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && ::listen(fd, 64) != 0)) {
    TWYN_LOG_ERROR("devserver {}: cannot {} {}:{}: {}", name_, listening ? "listen on" : "hold", host_, port_.load(),
                   std::strerror(errno));
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return fd;
}

int TcpServer::openListener() {
  return bindPort(true);
}

// A second start() while running does nothing and reports success; a fresh start clears refusing
// and the accept count.
bool TcpServer::start() {
  std::lock_guard lock(mutex_);
  if (running_.load()) return true;
  int fd = openListener();
  if (fd < 0) return false;
  listenFd_ = fd;
  refusing_ = false;
  accepted_ = 0;
  running_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void TcpServer::stop() {
  std::thread acceptThread;
  std::list<std::thread> threads;
  std::vector<std::shared_ptr<DevConnection>> connections;
  {
    std::lock_guard lock(mutex_);
    // exchange lets only the first of several stop() calls go on; the subclass and base
    // destructors both call it.
    if (!running_.exchange(false)) return;
    releaseHeldPort();
    // Closing the listener makes a blocked accept4 return, so the accept thread sees running_
    // false.
    if (listenFd_ >= 0) {
      ::shutdown(listenFd_, SHUT_RDWR);
      ::close(listenFd_);
      listenFd_ = -1;
    }
    acceptThread = std::move(acceptThread_);
  }
  cv_.notify_all();
  // Joined before the lists are read, so no connection is added after this point.
  if (acceptThread.joinable()) acceptThread.join();
  {
    std::lock_guard lock(mutex_);
    // Connections no thread took yet are refused; those being served are interrupted.
    for (auto it : waiting_) {
      (*it)->closeWithReset();
      served_.erase(it);
    }
    waiting_.clear();
    connections.assign(served_.begin(), served_.end());
    threads.swap(threads_);
  }
  // Threads are joined outside the lock because workLoop needs mutex_ to finish.
  workCv_.notify_all();
  for (auto& c : connections) c->interrupt();
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
  std::lock_guard lock(mutex_);
  served_.clear();
  ended_.clear();
  idleThreads_ = 0;
}

void TcpServer::releaseHeldPort() {
  if (heldFd_ < 0) return;
  ::close(heldFd_);
  heldFd_ = -1;
}

// Queued faults are used before allFault_, oldest first; a count of zero or less queues nothing.
void TcpServer::failNextConnections(Fault fault, int count) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) nextFaults_.push_back(fault);
}

void TcpServer::failAllConnections(Fault fault) {
  std::lock_guard lock(mutex_);
  allFault_ = fault;
}

void TcpServer::clearFaults() {
  std::lock_guard lock(mutex_);
  nextFaults_.clear();
  allFault_ = Fault();
}

Fault TcpServer::nextFault() {
  std::lock_guard lock(mutex_);
  if (!nextFaults_.empty()) {
    Fault f = nextFaults_.front();
    nextFaults_.pop_front();
    return f;
  }
  return allFault_;
}

void TcpServer::setRefusing(bool refusing) {
  std::lock_guard lock(mutex_);
  // Ignored while stopped or when the state is unchanged.
  if (!running_.load() || refusing == refusing_) return;
  refusing_ = refusing;
  if (refusing) {
    if (listenFd_ >= 0) {
      ::shutdown(listenFd_, SHUT_RDWR);
      ::close(listenFd_);
      listenFd_ = -1;
    }
    // The port stays bound, not listening: connecting is refused, and no other socket (a client's
    // reconnection can land on the very port it dials) takes it before listening starts again.
    heldFd_ = bindPort(false);
  } else {
    // Listening resumes before the held socket goes, so the port is not free in between; if it
    // fails, listenFd_ is -1 and the accept loop keeps waiting.
    listenFd_ = openListener();  // the same port again
    releaseHeldPort();
  }
  cv_.notify_all();
}

size_t TcpServer::activeConnections() const {
  std::lock_guard lock(mutex_);
  return served_.size();
}

// Runs on the accept thread; joins happen outside the lock, since a worker that listed itself may
// not have released mutex_ yet.
void TcpServer::reapIdleThreads() {
  std::list<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    for (const auto id : ended_) {
      for (auto it = threads_.begin(); it != threads_.end(); ++it) {
        if (it->get_id() == id) {
          ended.splice(ended.end(), threads_, it);
          break;
        }
      }
    }
    ended_.clear();
  }
  for (auto& t : ended) t.join();
}

void TcpServer::workLoop() {
  platform::Thread::setCurrentName("devserver." + name_ + ".conn");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleThreads_;
    // idleThreads_ counts threads parked here, which acceptLoop compares with waiting_ to decide
    // whether to start a thread; the wait yields false only after kIdleWait passes with no work.
    const bool woken = workCv_.wait_for(lock, kIdleWait, [this] { return !running_.load() || !waiting_.empty(); });
    --idleThreads_;
    if (!running_.load()) return;
    // Timed out with no work: the thread lists itself for the accept thread to join, then exits.
    if (!woken) {
      ended_.push_back(std::this_thread::get_id());
      return;
    }
    const auto it = waiting_.front();
    waiting_.pop_front();
    const std::shared_ptr<DevConnection> connection = *it;
    lock.unlock();
    run(connection);
    lock.lock();
    // Ended connections leave the list at once (stop() clears it itself).
    if (running_.load()) served_.erase(it);
  }
}

void TcpServer::acceptLoop() {
  platform::Thread::setCurrentName("devserver." + name_);
  for (;;) {
    int listenFd;
    {
      std::unique_lock lock(mutex_);
      // Sleeps while refusing or while there is no listener.
      cv_.wait(lock, [this] { return !running_.load() || (!refusing_ && listenFd_ >= 0); });
      if (!running_.load()) return;
      listenFd = listenFd_;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // The listener was closed (stop or refusing); the wait above decides what follows.
      std::unique_lock lock(mutex_);
      // Only when the same listener should still be accepting is this an error, logged and retried
      // after 100 ms; otherwise the listener was closed on purpose.
      if (listenFd_ == listenFd && running_.load() && !refusing_) {
        TWYN_LOG_ERROR("devserver {}: accept failed: {}", name_, std::strerror(errno));
        cv_.wait_for(lock, std::chrono::milliseconds(100));
      }
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    accepted_++;
    reapIdleThreads();
    // The fault is fixed at accept time, so queued faults go to connections in accept order.
    auto connection = std::make_shared<DevConnection>(fd, ntohs(peer.sin_port), nextFault());
    std::lock_guard lock(mutex_);
    if (!running_.load()) {
      connection->closeWithReset();
      return;
    }
    served_.push_back(connection);
    waiting_.push_back(std::prev(served_.end()));
    // A waiting thread takes it; with none waiting, a new one.
    if (idleThreads_ >= waiting_.size()) {
      workCv_.notify_one();
    } else {
      threads_.emplace_back([this] { workLoop(); });
    }
  }
}

void TcpServer::run(const std::shared_ptr<DevConnection>& connection) {
  // Drop, and Reset or Fin after zero bytes, act before serve() runs; with afterBytes set, serve()
  // runs with the fault still on the connection.
  const Fault& fault = connection->fault();
  switch (fault.kind) {
    case Fault::Kind::Drop:
      connection->drain();
      return;
    case Fault::Kind::Reset:
      if (fault.afterBytes == 0) {
        connection->closeWithReset();
        return;
      }
      break;
    case Fault::Kind::Fin:
      if (fault.afterBytes == 0) {
        connection->closeGracefully();
        return;
      }
      break;
    default:
      break;
  }
  try {
    serve(*connection);
  } catch (const std::exception& e) {
    // What one client sent broke its handler: that connection ends, the server goes on.
    TWYN_LOG_ERROR("devserver {}: connection ended: {}", name_, e.what());
    connection->closeWithReset();
    return;
  }
  // serve() may have closed the connection itself; otherwise it ends with FIN.
  if (connection->isOpen()) connection->closeGracefully();
}

#include "devserver/TcpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

TcpServer::TcpServer(std::string name, std::string host, uint16_t port)
    : name_(std::move(name)), host_(std::move(host)), port_(port) {}

TcpServer::~TcpServer() {
  stop();
}

int TcpServer::openListener() {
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
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    TWYN_LOG_ERROR("devserver {}: cannot listen on {}:{}: {}", name_, host_, port_.load(), std::strerror(errno));
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return fd;
}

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
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    if (!running_.exchange(false)) return;
    if (listenFd_ >= 0) {
      ::shutdown(listenFd_, SHUT_RDWR);
      ::close(listenFd_);
      listenFd_ = -1;
    }
    acceptThread = std::move(acceptThread_);
  }
  cv_.notify_all();
  if (acceptThread.joinable()) acceptThread.join();
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.connection->interrupt();
  for (auto& w : workers) {
    if (w.thread.joinable()) w.thread.join();
  }
}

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
  if (!running_.load() || refusing == refusing_) return;
  refusing_ = refusing;
  if (refusing) {
    if (listenFd_ >= 0) {
      ::shutdown(listenFd_, SHUT_RDWR);
      ::close(listenFd_);
      listenFd_ = -1;
    }
  } else {
    listenFd_ = openListener();  // the same port again
  }
  cv_.notify_all();
}

size_t TcpServer::activeConnections() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& w : workers_) n += w.done->load() ? 0 : 1;
  return n;
}

void TcpServer::reapFinished() {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        finished.splice(finished.end(), workers_, it++);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : finished) w.thread.join();
}

void TcpServer::acceptLoop() {
  platform::Thread::setCurrentName("devserver." + name_);
  for (;;) {
    int listenFd;
    {
      std::unique_lock lock(mutex_);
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
      if (listenFd_ == listenFd && running_.load() && !refusing_) {
        TWYN_LOG_ERROR("devserver {}: accept failed: {}", name_, std::strerror(errno));
        cv_.wait_for(lock, std::chrono::milliseconds(100));
      }
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    accepted_++;
    reapFinished();
    auto connection = std::make_shared<DevConnection>(fd, ntohs(peer.sin_port), nextFault());
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    if (!running_.load()) {
      connection->closeWithReset();
      return;
    }
    Worker worker{std::thread(), connection, done};
    worker.thread = std::thread([this, connection, done] {
      platform::Thread::setCurrentName("devserver." + name_ + ".conn");
      run(connection);
      *done = true;
    });
    workers_.push_back(std::move(worker));
  }
}

void TcpServer::run(const std::shared_ptr<DevConnection>& connection) {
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
  if (connection->isOpen()) connection->closeGracefully();
}

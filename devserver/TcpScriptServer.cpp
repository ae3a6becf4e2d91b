/*
 * Plays a per-connection TCP script or handler on top of TcpServer's connection threads, recording
 * every byte each connection reads into its own slot of received_.
 */
#include "devserver/TcpScriptServer.h"

TcpScriptServer::TcpScriptServer(std::string name, std::string host, uint16_t port)
    : TcpServer(std::move(name), std::move(host), port) {}

TcpScriptServer::~TcpScriptServer() {
  stop();
}

// Replacing the script drops any handler, so the new script takes effect.
void TcpScriptServer::setScript(std::vector<Step> steps) {
  std::lock_guard lock(mutex_);
  script_ = std::move(steps);
  handler_ = nullptr;
}

void TcpScriptServer::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<platform::Data> TcpScriptServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void TcpScriptServer::record(size_t index, platform::ByteView bytes) {
  std::lock_guard lock(mutex_);
  platform::append(received_[index], bytes);
}

// Script, handler and this connection's slot are taken under one lock, so later setScript or
// setHandler calls reach only later connections while a running one keeps its copy.
void TcpScriptServer::serve(DevConnection& connection) {
  std::vector<Step> script;
  Handler handler;
  size_t index;
  {
    std::lock_guard lock(mutex_);
    script = script_;
    handler = handler_;
    index = received_.size();
    received_.emplace_back();
  }
  if (handler) {
    handler(connection);
    return;
  }
  // A step that fails to read, write or sleep ends the connection at once; the steps after it
  // never run.
  if (script.empty()) script.push_back(Step::echo());
  for (const auto& step : script) {
    switch (step.kind) {
      case Step::Kind::Send:
        if (!connection.write(platform::ByteView(step.bytes))) return;
        break;
      case Step::Kind::ReadExactly: {
        auto got = connection.readExactly(step.count);
        if (!got) return;
        record(index, *got);
        break;
      }
      case Step::Kind::ReadUntil: {
        auto got = connection.readUntil(step.bytes);
        if (!got) return;
        record(index, *got);
        break;
      }
      case Step::Kind::Pause:
        if (!connection.sleepFor(step.pause)) return;
        break;
      case Step::Kind::CloseFin:
        connection.closeGracefully();
        return;
      case Step::Kind::CloseReset:
        connection.closeWithReset();
        return;
      // Echo leaves only by returning, on peer close or a failed write, so steps placed after it
      // never run.
      case Step::Kind::Echo:
        for (;;) {
          auto bytes = connection.readSome();
          if (bytes.empty()) return;
          record(index, bytes);
          if (!connection.write(platform::ByteView(bytes))) return;
        }
    }
  }
  // Script done: hold the connection until the peer closes.
  for (;;) {
    auto bytes = connection.readSome();
    if (bytes.empty()) return;
    record(index, bytes);
  }
}

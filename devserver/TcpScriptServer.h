#pragma once
// The devserver's plain TCP server: echoes by default, or plays a script on every connection
// (send bytes, read a count or up to a delimiter, pause, close with FIN or RST), or hands each
// connection to a handler. After the script the connection stays open, its input discarded,
// until the peer closes. What each connection sent is kept for tests.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/TcpServer.h"
#include "platform/foundation/Data.h"

class TcpScriptServer : public TcpServer {
 public:
  struct Step {
    enum class Kind { Send, ReadExactly, ReadUntil, Pause, CloseFin, CloseReset, Echo };
    Kind kind;
    platform::Data bytes;  // Send: what to send; ReadUntil: the delimiter
    size_t count = 0;      // ReadExactly
    std::chrono::milliseconds pause{0};

    static Step send(platform::Data bytes) { return {Kind::Send, std::move(bytes), 0, {}}; }
    static Step send(const std::string& text) { return send(platform::dataFromString(text)); }
    static Step readExactly(size_t n) { return {Kind::ReadExactly, {}, n, {}}; }
    static Step readUntil(const std::string& delimiter) {
      return {Kind::ReadUntil, platform::dataFromString(delimiter), 0, {}};
    }
    static Step pauseFor(std::chrono::milliseconds d) { return {Kind::Pause, {}, 0, d}; }
    static Step closeFin() { return {Kind::CloseFin, {}, 0, {}}; }
    static Step closeReset() { return {Kind::CloseReset, {}, 0, {}}; }
    // Echoes until the peer closes.
    static Step echo() { return {Kind::Echo, {}, 0, {}}; }
  };
  using Handler = std::function<void(DevConnection&)>;

  explicit TcpScriptServer(std::string name = "echo", std::string host = "127.0.0.1", uint16_t port = 0);
  ~TcpScriptServer() override;

  // Every later connection plays these steps (an empty script echoes).
  void setScript(std::vector<Step> steps);
  // Every later connection goes to the handler instead.
  void setHandler(Handler handler);

  // The bytes each finished or running connection has read, in accept order.
  std::vector<platform::Data> received() const;

 protected:
  void serve(DevConnection& connection) override;

 private:
  void record(size_t index, platform::ByteView bytes);

  mutable std::mutex mutex_;
  std::vector<Step> script_;
  Handler handler_;
  std::vector<platform::Data> received_;
};

#pragma once
// One TCP port of the long-connection server: frames packets by their 8-byte start (magic and
// total length, 8 bytes to 1 MiB) and hands each to the server; a connection whose input cannot
// be framed is closed.

#include <cstdint>
#include <string>

#include "devserver/TcpServer.h"

class KynDevServer;

class KynDevTcpListener : public TcpServer {
 public:
  KynDevTcpListener(KynDevServer& server, std::string name, std::string host, uint16_t port);
  ~KynDevTcpListener() override;

 protected:
  void serve(DevConnection& connection) override;

 private:
  KynDevServer& server_;
};

// Any bytes a client writes to the devserver's HTTP server before closing its side: the server
// reads request after request until the input ends or one is refused, answering each, and never
// fails.

#include <cstddef>
#include <cstdint>

#include "devserver/HttpServer.h"
#include "fuzz/FuzzSetup.h"
#include "fuzz/devserver/FuzzConnection.h"

namespace {

class FuzzHttpServer : public HttpServer {
 public:
  FuzzHttpServer() {
    route("GET", "/", [](const HttpRequest&) { return HttpResponse::text(200, "home\n"); });
    route("*", "/echo",
          [](const HttpRequest& r) { return HttpResponse::bytes(200, r.body, "application/octet-stream"); });
    setFallback([](const HttpRequest& r) {
      return HttpResponse::text(200, r.path + " " + r.queryValue("q").value_or("-") + "\n");
    });
  }
  using HttpServer::serve;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzSilenceLogs();
  (void)ready;
  FuzzHttpServer server;
  serveFuzzConnection(data, size, [&server](DevConnection& connection) { server.serve(connection); });
  return 0;
}

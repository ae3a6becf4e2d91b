// twyn_sim: runs what the system has today against the stand-in servers on loopback and prints
// each step: a Brio attribute set enciphered with the chained TEA mode travels from a
// "RequestThread" over a real TCP socket and back, its result is delivered on the main queue,
// a CGI request goes to the HTTP stand-in, and today's date is shown in the Chinese lunar calendar.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "devserver/HttpServer.h"
#include "devserver/TcpScriptServer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/net/AsyncSocket.h"
#include "platform/net/URLConnection.h"

using platform::Data;

namespace {

void step(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// The echo round trip, run entirely on "RequestThread".
class EchoExchange : public platform::AsyncSocketDelegate, public std::enable_shared_from_this<EchoExchange> {
 public:
  EchoExchange(uint16_t port, std::function<void(std::string)> done) : port_(port), done_(std::move(done)) {}

  void start() {
    uvo::UniAttribute<> attrs;
    attrs.put<std::string>("cmd", "twyn.cgireq.mainpage");
    attrs.put<int64_t>("uin", 10001);
    std::vector<char> plain;
    attrs.encode(plain);
    key_ = platform::secureRandomBytes(16);
    Data cipher(plain.size() + 32);
    int32_t cipherLength = static_cast<int32_t>(cipher.size());
    ze_symmetry_encrypt2(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int32_t>(plain.size()),
                         key_.data(), cipher.data(), &cipherLength);
    cipher.resize(static_cast<size_t>(cipherLength));
    step(fmt::format("[RequestThread] packed {} Brio bytes, enciphered to {} bytes", plain.size(), cipher.size()));
    socket_ = platform::AsyncSocket::create(weak_from_this());
    socket_->connectToHost("127.0.0.1", port_, 5);
    socket_->writeData(cipher, 5, 1);
    socket_->readDataToLength(cipher.size(), 5, 2);
  }

  void onSocketDidConnectToHost(platform::AsyncSocket&, const std::string& host, uint16_t port) override {
    step(fmt::format("[RequestThread] connected to {}:{}", host, port));
  }

  void onSocketDidReadData(platform::AsyncSocket& socket, const Data& data, int64_t) override {
    Data plain(data.size());
    int32_t plainLength = static_cast<int32_t>(plain.size());
    if (!ze_symmetry_decrypt2(data.data(), static_cast<int32_t>(data.size()), key_.data(), plain.data(),
                              &plainLength)) {
      finish("the echoed packet did not decipher");
      return;
    }
    uvo::UniAttribute<> attrs;
    try {
      attrs.decode(reinterpret_cast<const char*>(plain.data()), static_cast<uint32_t>(plainLength));
      int64_t uin = 0;
      attrs.get("uin", uin);
      finish(fmt::format("echo deciphered and decoded: cmd={} uin={}", attrs.getString("cmd"), uin));
    } catch (const std::exception& e) {
      finish(std::string("the echoed packet did not decode: ") + e.what());
    }
    socket.disconnect();
  }

  void onSocketDidDisconnectWithError(platform::AsyncSocket&, const platform::NetError& error) override {
    finish("socket failed: " + error.description());
  }

 private:
  void finish(std::string text) {
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    done(std::move(text));
  }

  uint16_t port_;
  std::function<void(std::string)> done_;
  std::shared_ptr<platform::AsyncSocket> socket_;
  Data key_;
};

class CgiCall : public platform::URLConnectionDelegate {
 public:
  explicit CgiCall(std::function<void(int, std::string)> done) : done_(std::move(done)) {}
  void connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse& r) override {
    status_ = r.statusCode();
  }
  void connectionDidReceiveData(platform::URLConnection&, const Data& d) override { platform::append(body_, d); }
  void connectionDidFinishLoading(platform::URLConnection&) override { done_(status_, platform::stringFromData(body_)); }
  void connectionDidFailWithError(platform::URLConnection&, const platform::NetError& e) override {
    done_(-1, e.description());
  }

 private:
  std::function<void(int, std::string)> done_;
  int status_ = 0;
  Data body_;
};

}  // namespace

int main() {
  auto mainLoop = platform::RunLoop::main();
  platform::Thread::setCurrentName("main");

  auto home = std::filesystem::temp_directory_path() / "twynhome-sim";
  platform::Sandbox::setRoot(home.string());
  platform::Sandbox::setBundlePath(std::string(TWYN_SOURCE_DIR) + "/resources");
  step("Twynhome host: sandbox at " + home.string());

  // The stand-in servers.
  auto echo = std::make_shared<TcpScriptServer>("echo");
  auto cgi = std::make_shared<HttpServer>("cgi");
  cgi->route("POST", "/v2/cgi-bin/twyn.cgireq.mainpage", [](const HttpRequest& request) {
    platform::Value reply = platform::Value::emptyDictionary();
    reply.set("code", 0);
    reply.set("message", "ok");
    reply.set("ts", static_cast<int64_t>(platform::Clock::wallTime()));
    reply.set("echo", platform::Json::parse(request.bodyText()).value_or(platform::Value()));
    return HttpResponse::text(200, platform::Json::write(reply).value_or("{}"), "application/json");
  });
  if (!echo->start() || !cgi->start()) {
    std::fprintf(stderr, "the stand-in servers did not start\n");
    return 1;
  }
  step(fmt::format("devserver: echo on 127.0.0.1:{}, cgi on {}", echo->port(), cgi->baseURL()));

  int pending = 2;
  bool ok = true;

  // 1. A Brio packet over a real socket, driven from "RequestThread", answered on the main queue.
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  auto mainQueue = platform::DispatchQueue::main();
  std::shared_ptr<EchoExchange> exchange;
  requestThread.performAndWait([&] {
    exchange = std::make_shared<EchoExchange>(echo->port(), [&, mainQueue](std::string result) {
      mainQueue->async([&, result] {
        step("[main] " + result);
        ok = ok && result.rfind("echo deciphered", 0) == 0;
        pending--;
      });
    });
    exchange->start();
  });

  // 2. A CGI request with a JSON body to the HTTP stand-in.
  platform::URLRequest request(cgi->baseURL() + "/v2/cgi-bin/twyn.cgireq.mainpage");
  request.setHTTPMethod("POST");
  request.setValue("application/json", "Content-Type");
  request.setHTTPBody(platform::dataFromString(R"({"uin":10001,"cmd":"twyn.cgireq.mainpage"})"));
  auto call = std::make_shared<CgiCall>([&](int status, std::string body) {
    step(fmt::format("[main] CGI reply {}: {}", status, body));
    ok = ok && status == 200;
    pending--;
  });
  auto connection = platform::URLConnection::connectionWithRequest(request, call);
  connection->start();

  if (!mainLoop->runUntil([&] { return pending == 0; }, std::chrono::seconds(15))) {
    step("timed out waiting for the stand-in servers");
    ok = false;
  }
  requestThread.performAndWait([&] { exchange.reset(); });
  requestThread.stop();

  // 3. Today in the Chinese lunar calendar.
  platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
  auto today = platform::Date::now();
  if (auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(today)) {
    std::string term = SLLunarCalendarUtil::solarTermWithSolarDateYear(today).value_or("");
    step(fmt::format("today (Asia/Shanghai): lunar {}, year of the {}{}", SLLunarCalendarUtil::descriptionForLunarDate(*lunar),
                     SLLunarCalendarUtil::animateNameOfDate(today), term.empty() ? "" : ", solar term " + term));
  } else {
    step("today is outside the lunar table");
  }

  echo->stop();
  cgi->stop();
  step(ok ? "done" : "FAILED");
  return ok ? 0 : 1;
}

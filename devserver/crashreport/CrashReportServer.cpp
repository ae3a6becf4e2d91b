/*
 * Acts as a scriptable crash-report upload endpoint over HTTP POST, recording each decoded request
 * for tests to inspect and wait on. A request body is a 4-byte big-endian total length, then a
 * packet whose attributes carry a package. The package's buffer, when present, is
 * DES-CBC-deciphered with the request key and then gunzipped. handle() applies scripted behaviour
 * in a fixed order: redirect, failure status, decode, drop, raw reply, then an encoded reply.
 * Replies are framed the same way, sealed with the reply key. A single mutex guards all settings
 * and records, and changed_ wakes the waiters.
 */
#include "devserver/crashreport/CrashReportServer.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <climits>
#include <exception>
#include <stdexcept>

#include "Brio/tarn/ByteOrder.h"
#include "Brio/uvo/UniAttribute.h"
#include "crashreport/analyticstarn/RequestPacket.h"
#include "crashreport/protocol/ResponsePackage.h"
#include "platform/foundation/Clock.h"

namespace {

constexpr const char* kDefaultRequestKey = "%t&Gz?m+";
constexpr const char* kDefaultReplyKey = "Yq]w=N;p";

// DES-CBC is fetched once from a private library context that loads OpenSSL's legacy provider next
// to the default one. If any step fails, the cipher stays null and des() gives nullopt on every
// call.
EVP_CIPHER* serverDes() {
  static EVP_CIPHER* cipher = [] {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context || !OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default")) {
      return static_cast<EVP_CIPHER*>(nullptr);
    }
    return EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
  }();
  return cipher;
}

using Attributes = uvo::UniAttribute<tarn::BufferWriter, tarn::BufferReader>;

}  // namespace

// The default strategy advertises the same two keys the server decodes and encodes with. Its
// algorithm numbers 1 and 2 are the encryType and zipType that decode() requires.
CrashReportServer::CrashReportServer(std::string name, std::string host, uint16_t port)
    : HttpServer(std::move(name), std::move(host), port), requestKey_(kDefaultRequestKey), replyKey_(kDefaultReplyKey) {
  common_.securityStrategy.encKey = kDefaultRequestKey;
  common_.securityStrategy.encPubKey = kDefaultReplyKey;
  common_.securityStrategy.encAlg = 1;
  common_.securityStrategy.zipAlg = 2;
  common_.uploadStrategy = 3;
  common_.queryInterval = 6;
  common_.enforceQuery = false;
  common_.useServer = false;
  // Each POST to kPath goes to handle(), on whatever thread the HTTP server calls it from.
  route("POST", kPath, [this](const HttpRequest& request) { return handle(request); });
}

// Stops the server before members go away, so that no handle() call still uses them.
CrashReportServer::~CrashReportServer() {
  stop();
}

std::string CrashReportServer::uploadURL() const {
  return baseURL() + kPath;
}

void CrashReportServer::setRequestKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  requestKey_ = key;
}
// Only replies built after this call use the new key.
void CrashReportServer::setReplyKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  replyKey_ = key;
}
// After this call commonStrategy() returns this value exactly, without the URL and module filled
// in.
void CrashReportServer::setCommonStrategy(const strategy::CommonStrategy& strategy) {
  std::lock_guard lock(mutex_);
  common_ = strategy;
  commonSet_ = true;
}
// Until a strategy is set, the defaults get one crash module, and both URLs point at this server's
// own upload path.
strategy::CommonStrategy CrashReportServer::commonStrategy() const {
  std::lock_guard lock(mutex_);
  if (commonSet_) return common_;
  strategy::CommonStrategy strategy = common_;
  strategy.url = uploadURL();
  strategy::ModuleStrategy crash;
  crash.moduleKey = 3;
  crash.uploadUrl = uploadURL();
  crash.needDetail = true;
  strategy.moduleStrategys = {crash};
  return strategy;
}
void CrashReportServer::setCrashStrategy(std::optional<strategy::CrashStrategy> strategy, bool onUpload) {
  std::lock_guard lock(mutex_);
  crash_ = std::move(strategy);
  crashOnUpload_ = onUpload;
}
// Setting the global result also forgets every per-command result set earlier.
void CrashReportServer::setResult(int8_t result) {
  std::lock_guard lock(mutex_);
  result_ = result;
  commandResults_.clear();
}
void CrashReportServer::setResultForCommand(int32_t cmd, int8_t result) {
  std::lock_guard lock(mutex_);
  commandResults_[cmd] = result;
}
void CrashReportServer::setGateway(const std::string& gateway) {
  std::lock_guard lock(mutex_);
  gateway_ = gateway;
}
void CrashReportServer::setServerTime(int64_t milliseconds) {
  std::lock_guard lock(mutex_);
  serverTime_ = milliseconds;
}
void CrashReportServer::setRedirect(std::optional<std::string> location, int status) {
  std::lock_guard lock(mutex_);
  redirect_ = std::move(location);
  redirectStatus_ = status;
}
// The next count POSTs get failStatus and an HTML error page before being decoded, so they are
// counted as posts but not as requests.
void CrashReportServer::failNextPosts(size_t count, int status) {
  std::lock_guard lock(mutex_);
  failNext_ = count;
  failStatus_ = status;
}
void CrashReportServer::dropNextPosts(size_t count) {
  std::lock_guard lock(mutex_);
  dropNext_ = count;
}
void CrashReportServer::setRawReply(std::optional<platform::Data> body) {
  std::lock_guard lock(mutex_);
  rawReply_ = std::move(body);
}

std::vector<CrashReportServer::Request> CrashReportServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The copies are returned in arrival order.
std::vector<CrashReportServer::Request> CrashReportServer::requestsWithCommand(int32_t cmd) const {
  std::lock_guard lock(mutex_);
  std::vector<Request> found;
  for (const auto& request : requests_)
    if (request.package.cmd == cmd) found.push_back(request);
  return found;
}

size_t CrashReportServer::postCount() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

size_t CrashReportServer::rejectedCount() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

// Each wait re-checks its condition whenever changed_ fires. It returns false if the limit passes
// with the condition still unmet.
bool CrashReportServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool CrashReportServer::waitForCommand(int32_t cmd, size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    size_t n = 0;
    for (const auto& request : requests_)
      if (request.package.cmd == cmd) n++;
    return n >= count;
  });
}

bool CrashReportServer::waitForPosts(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return posts_ >= count; });
}

std::optional<platform::Data> CrashReportServer::des(platform::ByteView data, const std::string& key, bool encrypt) {
  EVP_CIPHER* cipher = serverDes();
  // The key must have at least 8 bytes, and only the first 8 are used. The size limit keeps
  // data.size() plus padding within int.
  if (!cipher || key.size() < 8 || data.size() > INT_MAX - 16) return std::nullopt;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return std::nullopt;
  // The same 8 key bytes serve as both the DES key and the CBC IV.
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::optional<platform::Data> result;
  // An extra 16 bytes leave room for the padding block that encryption can add.
  platform::Data out(data.size() + 16);
  int written = 0;
  int last = 0;
  if (EVP_CipherInit_ex2(context, cipher, k, k, encrypt ? 1 : 0, nullptr) == 1 &&
      EVP_CipherUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
      EVP_CipherFinal_ex(context, out.data() + written, &last) == 1) {
    // The output is trimmed to the bytes actually produced. A failed padding check on decryption
    // gives nullopt instead.
    out.resize(static_cast<size_t>(written + last));
    result = std::move(out);
  }
  EVP_CIPHER_CTX_free(context);
  return result;
}

std::optional<platform::Data> CrashReportServer::gzip(platform::ByteView data) {
  z_stream stream{};
  // A windowBits of 31 (15 + 16) makes zlib write a gzip header and trailer rather than a zlib
  // one.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // deflateBound plus a margin lets one Z_FINISH call finish in a single pass. Any other result is
  // a failure.
  platform::Data out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<platform::Data> CrashReportServer::gunzip(platform::ByteView data) {
  z_stream stream{};
  // A windowBits of 47 (15 + 32) makes inflate accept either a gzip or a zlib header, whichever it
  // detects.
  if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  platform::Data out;
  int result = Z_OK;
  // The output grows 16 KiB at a time. Inflating stops once kMaxInflated is reached, and a stream
  // still unfinished there is refused.
  while (result == Z_OK && out.size() < kMaxInflated) {
    size_t before = out.size();
    out.resize(before + 16384);
    stream.next_out = out.data() + before;
    stream.avail_out = 16384;
    result = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
    if (result == Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  // Success needs the stream's end and every input byte consumed, so trailing bytes after the gzip
  // stream are refused.
  if (result != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
  return out;
}

std::optional<CrashReportServer::Request> CrashReportServer::decode(platform::ByteView body, std::string* error) const {
  auto failed = [&](const std::string& why) -> std::optional<Request> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (body.size() < 4) return failed("shorter than the length");
  // The declared length counts the whole body, its own four bytes included. A 120-byte body must
  // start with 120.
  uint32_t declared = tarn::loadBigEndian<uint32_t>(body.data());
  if (declared != body.size()) return failed("length does not match the body");
  Request request;
  std::string key;
  {
    // The key is copied under the lock. decode() runs while handle() has released the mutex, and
    // this is the only place it takes it.
    std::lock_guard lock(mutex_);
    key = requestKey_;
  }
  try {
    analyticstarn::RequestPacket packet;
    analyticstarn::InputStream in(reinterpret_cast<const char*>(body.data()) + 4,
                                  static_cast<uint32_t>(body.size() - 4));
    packet.readFrom(in);
    request.requestId = packet.iRequestId;
    request.servant = packet.sServantName;
    request.function = packet.sFuncName;
    Attributes attributes;
    attributes.decode(packet.sBuffer);
    attributes.get("detail", request.package);
  } catch (const std::exception& e) {
    return failed(std::string("envelope: ") + e.what());
  }
  // Only the upload servant's access function is accepted. Anything else is refused after the
  // envelope is read.
  if (request.servant != "upload" || request.function != "access") return failed("not servant upload, access");
  const auto& sealed = request.package.sBuffer;
  // An empty package buffer is not an error. The request is kept with an empty body.
  if (!sealed.empty()) {
    if (request.package.encryType != 1 || request.package.zipType != 2) return failed("body not gzip and DES");
    platform::ByteView bytes(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size());
    auto opened = des(bytes, key, false);
    if (!opened) return failed("body does not decipher");
    auto inflated = gunzip(*opened);
    if (!inflated) return failed("body does not inflate");
    request.body = std::move(*inflated);
  }
  try {
    analyticstarn::InputStream in(reinterpret_cast<const char*>(request.body.data()),
                                  static_cast<uint32_t>(request.body.size()));
    // Only commands 110, 207 and 206 have their body parsed, each into its own field. Other
    // commands are kept with the raw body alone.
    if (request.package.cmd == 110) {
      userinfo::UserInfoPackage info;
      info.readFrom(in);
      request.userInfo = std::move(info);
    } else if (request.package.cmd == 207) {
      in.read(request.mixed, 0, true);
    } else if (request.package.cmd == 206) {
      in.read(request.crashes, 0, true);
    }
  } catch (const std::exception& e) {
    return failed(std::string("body: ") + e.what());
  }
  return request;
}

platform::Data CrashReportServer::encodeReply(int32_t requestId, int8_t result, int32_t cmd, const platform::Data& body,
                                              const std::string& replyKey, const std::string& gateway,
                                              int64_t serverTime) {
  common::ResponsePackage response;
  response.result = result;
  response.cmd = cmd;
  response.gateWayIp = gateway;
  response.serverTime = serverTime;
  response.encryType = -1;
  response.zipType = -1;
  // If gzip or DES fails, the reply goes out with no body and encryType and zipType left at -1.
  if (!body.empty()) {
    auto zipped = gzip(body);
    auto sealed = zipped ? des(*zipped, replyKey, true) : std::nullopt;
    if (sealed) {
      response.sBuffer.assign(sealed->begin(), sealed->end());
      response.encryType = 1;
      response.zipType = 2;
    }
  }
  Attributes attributes;
  attributes.put("detail", response);
  analyticstarn::RequestPacket packet;
  packet.iRequestId = requestId;
  packet.sServantName = "upload";
  packet.sFuncName = "access";
  attributes.encode(packet.sBuffer);
  analyticstarn::OutputStream out;
  // Four zero bytes reserve the length prefix, which is overwritten once the total size is known,
  // matching the framing decode() reads.
  char placeholder[4] = {0, 0, 0, 0};
  out.writeBytes(placeholder, 4);
  packet.writeTo(out);
  platform::Data bytes(out.buffer(), out.buffer() + out.length());
  tarn::storeBigEndian<uint32_t>(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Every POST counts towards posts_, even when it is redirected or failed.
HttpResponse CrashReportServer::handle(const HttpRequest& http) {
  std::unique_lock lock(mutex_);
  posts_++;
  changed_.notify_all();
  if (redirect_) {
    HttpResponse response = HttpResponse::text(redirectStatus_, "moved");
    response.header("Location", *redirect_);
    return response;
  }
  if (failNext_ > 0) {
    failNext_--;
    return HttpResponse::text(failStatus_, "<html><body><h1>Server Error</h1></body></html>", "text/html");
  }
  // The lock is released while decoding the body and retaken afterwards.
  lock.unlock();
  std::string error;
  auto request = decode(http.body, &error);
  lock.lock();
  if (!request) {
    rejected_++;
    changed_.notify_all();
    return HttpResponse::text(400, error);
  }
  // Only requests that decode are recorded, and a dropped request is still recorded before its
  // connection is dropped.
  requests_.push_back(*request);
  changed_.notify_all();
  if (dropNext_ > 0) {
    dropNext_--;
    HttpResponse response;
    response.drop = true;
    return response;
  }
  // A raw reply replaces the encoded one for every decoded request, unless the request was
  // dropped.
  if (rawReply_) return HttpResponse::bytes(200, *rawReply_);

  int32_t cmd = request->package.cmd;
  int8_t result = result_;
  // A per-command result takes precedence over the global one.
  if (auto it = commandResults_.find(cmd); it != commandResults_.end()) result = it->second;
  int32_t replyCmd = 0;
  platform::Data body;
  auto fields = [](const auto& wire) {
    analyticstarn::OutputStream out;
    wire.writeTo(out);
    return platform::Data(out.buffer(), out.buffer() + out.length());
  };
  if (cmd == 200) {
    replyCmd = 300;
    // commonStrategy() locks the mutex itself, so the lock is released around the call.
    lock.unlock();
    body = fields(commonStrategy());
    lock.lock();
  } else if ((cmd == 202 || (cmd == 206 && crashOnUpload_)) && crash_) {
    replyCmd = 302;
    body = fields(*crash_);
  }
  // A server time of 0 means none was set, so the wall clock is used, in milliseconds.
  int64_t serverTime = serverTime_ ? serverTime_ : static_cast<int64_t>(platform::Clock::wallTime() * 1000.0);
  return HttpResponse::bytes(200,
                             encodeReply(request->requestId, result, replyCmd, body, replyKey_, gateway_, serverTime));
}

/*
 * Answers GET and HEAD through the fallback handler set in the constructor, so routes added with
 * route take precedence. Each answer, under mutex_, records the path, looks up registered bytes
 * and then mounted folders (resolve, readFile), picks the delivery and consumes one scripted
 * failure; it then builds an HttpResponse whose pacing and cutting HttpServer::send carries out.
 * The tables are locked because requests arrive on server threads while a test reconfigures them.
 */
#include "devserver/HttpResourceServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"

namespace {

// served_ keeps at most this many paths; the oldest is dropped first.
constexpr size_t kMaxServedPaths = 1000;

// One path component, percent-decoded; absent when malformed or unsafe.
std::optional<std::string> decodeComponent(const std::string& raw) {
  // The check runs on the decoded text, so an escaped form of a refused component is refused as
  // well.
  auto out = platform::URL::percentDecode(raw);
  if (!out || !platform::URL::isSafePathComponent(*out)) return std::nullopt;
  return out;
}

std::optional<platform::Data> readFile(const std::filesystem::path& file) {
  std::error_code ec;
  // The size is checked before allocating, so a file above kMaxFileBytes is never read; the gcount
  // check rejects a file that turned out shorter than its reported size.
  auto size = std::filesystem::file_size(file, ec);
  if (ec || size > HttpResourceServer::kMaxFileBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  platform::Data bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

}  // namespace

HttpResourceServer::HttpResourceServer(std::string name, std::string host, uint16_t port)
    : HttpServer(std::move(name), std::move(host), port) {
  setFallback([this](const HttpRequest& request) { return answer(request); });
}

void HttpResourceServer::mount(std::string prefix, std::filesystem::path folder) {
  // Example: "fixtures" becomes "/fixtures/"; an empty prefix becomes "/".
  if (prefix.empty() || prefix.front() != '/') prefix.insert(prefix.begin(), '/');
  if (prefix.back() != '/') prefix += '/';
  std::lock_guard lock(mutex_);
  mounts_[prefix] = std::move(folder);
}

void HttpResourceServer::put(const std::string& path, platform::Data bytes, std::string contentType) {
  std::lock_guard lock(mutex_);
  registered_[path] = Registered{std::move(bytes), std::move(contentType)};
}

void HttpResourceServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  registered_.erase(path);
}

void HttpResourceServer::setDefaultDelivery(Delivery delivery) {
  std::lock_guard lock(mutex_);
  defaultDelivery_ = delivery;
}

void HttpResourceServer::setDelivery(const std::string& path, Delivery delivery) {
  std::lock_guard lock(mutex_);
  deliveries_[path] = delivery;
}

void HttpResourceServer::failNext(const std::string& path, Failure failure, int times,
                                  std::optional<size_t> afterBodyBytes) {
  std::lock_guard lock(mutex_);
  // A count of zero or less clears any script left for the path.
  if (times <= 0) {
    failures_.erase(path);
    return;
  }
  failures_[path] = Scripted{failure, times, afterBodyBytes};
}

std::vector<std::string> HttpResourceServer::servedPaths() const {
  std::lock_guard lock(mutex_);
  return served_;
}

std::string HttpResourceServer::contentTypeFor(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".txt", "text/plain; charset=utf-8"}, {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},  {".js", "application/javascript"},
      {".css", "text/css"},                  {".json", "application/json"},
      {".xml", "application/xml"},           {".plist", "application/xml"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},               {".gif", "image/gif"},
      {".webp", "image/webp"},               {".zip", "application/zip"},
      {".amr", "audio/amr"},                 {".wav", "audio/wav"},
      {".caf", "audio/x-caf"},               {".mp3", "audio/mpeg"},
  };
  std::string ext = file.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

platform::Data HttpResourceServer::chunked(const platform::Data& body, size_t pieceBytes) {
  platform::Data out;
  // 0 means the whole body as one chunk; the max with 1 keeps the step nonzero, so an empty body
  // yields only the last-chunk mark. Example: "abcde" in pieces of 2 gives
  // "2\r\nab\r\n2\r\ncd\r\n1\r\ne\r\n0\r\n\r\n" (sizes in hex).
  size_t piece = pieceBytes > 0 ? pieceBytes : std::max<size_t>(body.size(), 1);
  for (size_t off = 0; off < body.size(); off += piece) {
    size_t n = std::min(piece, body.size() - off);
    std::string head = fmt::format("{:x}\r\n", n);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(off),
               body.begin() + static_cast<std::ptrdiff_t>(off + n));
    out.push_back('\r');
    out.push_back('\n');
  }
  static const std::string kLast = "0\r\n\r\n";
  out.insert(out.end(), kLast.begin(), kLast.end());
  return out;
}

std::optional<std::filesystem::path> HttpResourceServer::resolve(const std::string& path) const {
  if (path.size() > kMaxPathBytes) return std::nullopt;
  // The longest mounted prefix that the path starts with.
  const std::pair<const std::string, std::filesystem::path>* best = nullptr;
  // Example: with "/a/" and "/a/b/" mounted, "/a/b/c.png" picks "/a/b/".
  for (const auto& entry : mounts_) {
    if (path.compare(0, entry.first.size(), entry.first) == 0 &&
        (!best || entry.first.size() > best->first.size()))
      best = &entry;
  }
  if (!best) return std::nullopt;
  std::filesystem::path relative;
  std::string rest = path.substr(best->first.size());
  size_t start = 0;
  for (;;) {
    size_t slash = rest.find('/', start);
    // A trailing slash or a doubled one yields an empty component, which is refused.
    auto component = decodeComponent(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (!component) return std::nullopt;
    relative /= *component;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  // canonical follows symbolic links and requires the file to exist, so a missing file is refused
  // here.
  auto root = std::filesystem::canonical(best->second, ec);
  if (ec) return std::nullopt;
  auto file = std::filesystem::canonical(root / relative, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  // A symbolic link may point anywhere: only files that stay inside the folder are served.
  auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // The comparison is by path component, so "/data2/x" does not count as inside "/data".
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

HttpResponse HttpResourceServer::answer(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") return HttpResponse::text(405, "method not allowed\n");
  std::optional<Registered> found;
  Delivery delivery;
  std::optional<Scripted> failure;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so refused and missing paths are listed too.
    if (served_.size() >= kMaxServedPaths) served_.erase(served_.begin());
    served_.push_back(request.path);
    // Registered bytes win over a mounted file at the same path.
    if (auto it = registered_.find(request.path); it != registered_.end()) {
      found = it->second;
    } else if (auto file = resolve(request.path)) {
      if (auto bytes = readFile(*file)) found = Registered{std::move(*bytes), contentTypeFor(*file)};
    }
    auto d = deliveries_.find(request.path);
    delivery = d != deliveries_.end() ? d->second : defaultDelivery_;
    if (auto f = failures_.find(request.path); f != failures_.end()) {
      failure = f->second;
      // Each request uses one of the scripted times; the script is removed when none remain.
      if (--f->second.remaining <= 0) failures_.erase(f);
    }
  }
  // A NotFound script answers 404 even when the resource exists.
  if (!found || (failure && failure->failure == Failure::NotFound)) return HttpResponse::text(404, "not found\n");

  HttpResponse response = HttpResponse::bytes(200, std::move(found->bytes), found->contentType);
  response.chunkPause = delivery.pause;
  if (delivery.framing == Delivery::Framing::Chunked) {
    // Each piece travels as one chunk frame; the frames are what the server paces.
    size_t piece = delivery.pieceBytes;
    response.body = chunked(response.body, piece);
    response.header("Transfer-Encoding", "chunked");
    response.omitContentLength = true;
    // chunkSize covers a whole frame (hex size line, data, CRLF), so each paced write carries one
    // frame. Example: pieceBytes 4096 gives "1000\r\n" (6) + 4096 + 2 = 4104.
    response.chunkSize = piece > 0 ? fmt::format("{:x}\r\n", piece).size() + piece + 2 : 0;
  } else {
    response.chunkSize = delivery.pieceBytes;
  }
  if (failure) {
    // The cut counts bytes of the body as sent (the chunk-encoded one when chunked); the default
    // is half, so an empty body is cut at 0.
    response.closeAfterBodyBytes = failure->afterBodyBytes.value_or(response.body.size() / 2);
    response.resetOnClose = failure->failure == Failure::Reset;
  }
  return response;
}

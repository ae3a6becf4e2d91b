#pragma once
// The devserver's resource server: plain files for downloads (pictures, packages, voice clips),
// served by path prefix from folders of fixtures or from bytes a test registers. Each path can be
// given how its body travels (with Content-Length or chunked, at once or in paced pieces so that
// a client sees progress) and scripted failures (404, a body cut short, a reset connection) for
// its next requests.
//
// Request paths are split into percent-decoded components; a component that is empty, "." or
// "..", or holds a '/', '\\' or NUL, is refused (404), as is a file that resolves outside its
// folder (a symbolic link) or is larger than kMaxFileBytes. Nothing outside a mounted folder is
// ever read.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/HttpServer.h"

class HttpResourceServer : public HttpServer {
 public:
  static constexpr size_t kMaxFileBytes = 256 * 1024 * 1024;
  static constexpr size_t kMaxPathBytes = 4096;

  struct Delivery {
    enum class Framing { ContentLength, Chunked };
    Framing framing = Framing::ContentLength;
    // Body bytes per piece (0: the whole body at once) and the pause after each piece.
    size_t pieceBytes = 0;
    std::chrono::milliseconds pause{0};
  };

  enum class Failure {
    NotFound,  // 404 although the resource exists
    CutBody,   // the head and part of the body, then the connection closes (FIN)
    Reset,     // the head and part of the body, then the connection is reset (RST)
  };

  explicit HttpResourceServer(std::string name = "resources", std::string host = "127.0.0.1", uint16_t port = 0);

  // Serves the files of `folder` under `prefix` ("/fixtures/" + "a/b.png" -> folder/a/b.png). A
  // prefix is a path that begins and ends with '/'; a later mount of the same prefix replaces it.
  void mount(std::string prefix, std::filesystem::path folder);
  // Serves these bytes at exactly `path`, before any mounted folder.
  void put(const std::string& path, platform::Data bytes, std::string contentType = "application/octet-stream");
  void remove(const std::string& path);

  // How bodies travel: for every path, or for one path (which wins).
  void setDefaultDelivery(Delivery delivery);
  void setDelivery(const std::string& path, Delivery delivery);
  // The next `times` requests of `path` fail this way. Cut and reset bodies stop after
  // `afterBodyBytes` bytes of the body (of the chunk-encoded body when chunked); absent means half.
  void failNext(const std::string& path, Failure failure, int times = 1,
                std::optional<size_t> afterBodyBytes = std::nullopt);
  // Paths answered so far (successful or not), in order.
  std::vector<std::string> servedPaths() const;

  // The URL of a path on this server.
  std::string urlFor(const std::string& path) const { return baseURL() + path; }

  // The type told for a file name's extension ("application/octet-stream" when unknown).
  static std::string contentTypeFor(const std::filesystem::path& file);
  // The chunked transfer encoding of a body in pieces of `pieceBytes` (0: one piece), ending with
  // the last-chunk mark.
  static platform::Data chunked(const platform::Data& body, size_t pieceBytes);

 private:
  struct Registered {
    platform::Data bytes;
    std::string contentType;
  };
  struct Scripted {
    Failure failure;
    int remaining;
    std::optional<size_t> afterBodyBytes;
  };

  HttpResponse answer(const HttpRequest& request);
  // The file for a request path under a mounted folder (absent when refused or missing).
  std::optional<std::filesystem::path> resolve(const std::string& path) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::filesystem::path> mounts_;
  std::map<std::string, Registered> registered_;
  Delivery defaultDelivery_;
  std::map<std::string, Delivery> deliveries_;
  std::map<std::string, Scripted> failures_;
  std::vector<std::string> served_;
};

// The resource server against the platform's URL loading: files and registered bytes streamed
// with progress, sized or chunked, scripted failures, and paths that would leave a folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "devserver/HttpResourceServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Collects what one load delivers. `done` is set on finish and on failure alike, so `get` stops
// waiting either way, and `error` tells the two apart.
class Download : public URLConnectionDelegate {
 public:
  void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& r) override { response = r; }
  void connectionDidReceiveData(URLConnection&, const Data& d) override {
    append(body, d);
    progress.push_back(body.size());
  }
  void connectionDidFinishLoading(URLConnection&) override { done = true; }
  void connectionDidFailWithError(URLConnection&, const NetError& e) override {
    error = e;
    done = true;
  }

  std::optional<HTTPURLResponse> response;
  Data body;
  std::vector<size_t> progress;  // bytes received after each piece
  std::optional<NetError> error;
  bool done = false;
};

// Each byte's value depends on its position, so comparing a body with pattern(n) checks the order
// of the bytes as well as their count.
Data pattern(size_t n) {
  Data d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
  return d;
}

class HttpResourceServerTest : public ::testing::Test {
 protected:
  // Builds a fixture folder with a file whose name has a space in it (requested as %20), and puts
  // secret.txt one level above that folder for the traversal test to aim at. The server is started
  // only once "/fixtures/" is mounted.
  void SetUp() override {
    fixtures = platform::testing::tempDir() / "fixtures";
    std::filesystem::create_directories(fixtures / "pics");
    // 96 KiB (98304 bytes); the streaming and failure tests count pieces and cut points against
    // this size.
    write(fixtures / "pics" / "photo 1.jpg", pattern(96 * 1024));
    write(platform::testing::tempDir() / "secret.txt", dataFromString("not for clients"));
    server.mount("/fixtures/", fixtures);
    ASSERT_TRUE(server.start());
  }

  static void write(const std::filesystem::path& file, const Data& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  // Loads the path to its end (at most 10 s of real time: nothing here waits for a time-out).
  std::shared_ptr<Download> get(const std::string& path) {
    // The delegate is shared and returned, and the connection stays alive in this scope while the
    // run loop turns.
    auto download = std::make_shared<Download>();
    auto connection = URLConnection::connectionWithRequest(URLRequest(server.urlFor(path)), download);
    // The main run loop runs in 5 ms slices until the load ends or the 10 s deadline passes; only
    // the delegate's callbacks set `done`.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!download->done && std::chrono::steady_clock::now() < deadline)
      RunLoop::main()->runUntil([&] { return download->done; }, std::chrono::milliseconds(5));
    // EXPECT rather than ASSERT, so the caller still gets the partial download to inspect.
    EXPECT_TRUE(download->done) << path;
    return download;
  }

  std::filesystem::path fixtures;
  HttpResourceServer server;
};

TEST_F(HttpResourceServerTest, StreamsAFixtureFileInPacedSizedPiecesWithProgress) {
  // With 16 KiB pieces and a 5 ms pause, the 96 KiB file goes out as 6 pieces under a
  // Content-Length header.
  server.setDelivery("/fixtures/pics/photo%201.jpg", {HttpResourceServer::Delivery::Framing::ContentLength,
                                                      16 * 1024, std::chrono::milliseconds(5)});
  auto download = get("/fixtures/pics/photo%201.jpg");
  ASSERT_FALSE(download->error);
  ASSERT_TRUE(download->response);
  EXPECT_EQ(download->response->statusCode(), 200);
  EXPECT_EQ(download->response->expectedContentLength(), 96 * 1024);
  EXPECT_EQ(download->response->MIMEType(), "image/jpeg");
  EXPECT_EQ(download->body, pattern(96 * 1024));
  // The pauses between pieces reach the client as separate progress steps.
  EXPECT_GE(download->progress.size(), 3u);
  // Progress holds running totals, so the values must never fall.
  EXPECT_TRUE(std::is_sorted(download->progress.begin(), download->progress.end()));
}

TEST_F(HttpResourceServerTest, StreamsRegisteredBytesChunkedWithoutALength) {
  // Registered bytes need no file on disk; the MIME type is given with them.
  server.put("/voice/1.amr", pattern(40 * 1000), "audio/amr");
  // The default delivery covers paths without their own: 40000 bytes in 10000-byte chunks make 4
  // chunks.
  server.setDefaultDelivery({HttpResourceServer::Delivery::Framing::Chunked, 10 * 1000, std::chrono::milliseconds(5)});
  auto download = get("/voice/1.amr");
  ASSERT_FALSE(download->error);
  ASSERT_TRUE(download->response);
  // A chunked response announces no length, which the client reports as -1.
  EXPECT_EQ(download->response->expectedContentLength(), -1);
  EXPECT_EQ(download->response->valueForHTTPHeaderField("transfer-encoding"), "chunked");
  EXPECT_EQ(download->body, pattern(40 * 1000));
  EXPECT_GE(download->progress.size(), 2u);

  // After removal, the same path gets a 404 response rather than an error.
  server.remove("/voice/1.amr");
  EXPECT_EQ(get("/voice/1.amr")->response->statusCode(), 404);
}

TEST_F(HttpResourceServerTest, ScriptedFailuresHitTheNextRequestsOnly) {
  const std::string path = "/fixtures/pics/photo%201.jpg";
  struct Case {
    HttpResourceServer::Failure failure;
    HttpResourceServer::Delivery::Framing framing;
  };
  // Each failure kind is tried under both framings.
  for (auto [failure, framing] : {Case{HttpResourceServer::Failure::CutBody, HttpResourceServer::Delivery::Framing::ContentLength},
                                  Case{HttpResourceServer::Failure::Reset, HttpResourceServer::Delivery::Framing::ContentLength},
                                  Case{HttpResourceServer::Failure::CutBody, HttpResourceServer::Delivery::Framing::Chunked},
                                  Case{HttpResourceServer::Failure::Reset, HttpResourceServer::Delivery::Framing::Chunked}}) {
    // Tags each loop turn with a two-digit number built from the enum values.
    SCOPED_TRACE(static_cast<int>(failure) * 10 + static_cast<int>(framing));
    server.setDelivery(path, {framing, 8 * 1024, std::chrono::milliseconds(0)});
    // The failure hits one request and applies at 20 KiB into the body, so at most 20 KiB reaches
    // the client.
    server.failNext(path, failure, 1, 20 * 1024);
    auto cut = get(path);
    ASSERT_TRUE(cut->error);
    EXPECT_NE(cut->error->code, 0);
    EXPECT_LE(cut->body.size(), 20u * 1024);
    // The failure was for one request: the next one gets the whole file.
    auto whole = get(path);
    EXPECT_FALSE(whole->error);
    EXPECT_EQ(whole->body.size(), 96u * 1024);
  }

  // A count of 2 makes exactly two requests fail; the third gets the file again.
  server.failNext(path, HttpResourceServer::Failure::NotFound, 2);
  EXPECT_EQ(get(path)->response->statusCode(), 404);
  EXPECT_EQ(get(path)->response->statusCode(), 404);
  EXPECT_EQ(get(path)->response->statusCode(), 200);
}

TEST_F(HttpResourceServerTest, PathsThatWouldLeaveTheFolderAreRefused) {
  // A link inside the mounted folder that points to a file outside it.
  std::filesystem::create_symlink(platform::testing::tempDir() / "secret.txt", fixtures / "link.txt");
  // Nine requests: encoded dot-dot in both letter cases, encoded slashes, a doubled slash, the
  // link, a folder, a cut-off escape, an encoded NUL, and an unmounted path.
  for (const char* path : {"/fixtures/%2e%2e/secret.txt", "/fixtures/pics/..%2f..%2fsecret.txt",
                           "/fixtures/pics/%2E%2E/%2E%2E/secret.txt", "/fixtures//secret.txt", "/fixtures/link.txt",
                           "/fixtures/pics", "/fixtures/pics/photo%2", "/fixtures/pics%00/x", "/secret.txt"}) {
    auto download = get(path);
    ASSERT_TRUE(download->response) << path;
    EXPECT_EQ(download->response->statusCode(), 404) << path;
  }
  // The path part after "/fixtures/" alone is kMaxPathBytes long, so the whole path is longer than
  // the limit.
  std::string longPath = "/fixtures/" + std::string(HttpResourceServer::kMaxPathBytes, 'a');
  EXPECT_EQ(get(longPath)->response->statusCode(), 404);
  // The refusals were answered, not skipped: the server saw every request.
  EXPECT_EQ(server.servedPaths().size(), 10u);
}

TEST(HttpResourceServerEncoding, ChunkedFramesCarryTheirHexLengthsAndEndWithTheLastChunk) {
  // 20 bytes in 16-byte chunks give a 0x10 chunk and a 4-byte chunk, then the zero-length last
  // chunk.
  EXPECT_EQ(stringFromData(HttpResourceServer::chunked(dataFromString("abcdefghijklmnopqrst"), 16)),
            "10\r\nabcdefghijklmnop\r\n4\r\nqrst\r\n0\r\n\r\n");
  // Empty input still ends with the last chunk.
  EXPECT_EQ(stringFromData(HttpResourceServer::chunked(Data{}, 0)), "0\r\n\r\n");
  // The extension is matched without regard to case; a name without an extension falls back to
  // octet-stream.
  EXPECT_EQ(HttpResourceServer::contentTypeFor("a/B.PNG"), "image/png");
  EXPECT_EQ(HttpResourceServer::contentTypeFor("a/b"), "application/octet-stream");
}

}  // namespace

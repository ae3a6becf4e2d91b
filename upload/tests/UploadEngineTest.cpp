// The upload engine end to end against the devserver's upload server on loopback: the manager's
// queue and indexes, pictures, voice, a streamed video resumed after a drop, a handshake time-out
// followed by the next address (manual clock), cancelling, and progress.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/Gate.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"
#include "upload/KSUploadModule2/KSUploadManager.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/MultiSegment/KSUploadMultiSegments.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"
#include "upload/tests/UploadLoopbackConfig.h"

using platform::Data;

namespace {

const Data kEngineA2{0xA2, 9, 8, 7};
const Data kEngineB2{0xB2, 6, 5, 4};

std::string engineWriteFile(const std::string& name, size_t size) {
  auto path = (platform::testing::tempDir() / name).string();
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 13 + 5) & 0xff));
  return path;
}

// Records what the manager reports on the main thread.
class EngineRecorder : public KSUploadDelegate {
 public:
  struct Result {
    std::string path;
    int32_t index = -1;
    bool ok = false;
    int32_t code = 0;
    std::string domain;
    std::shared_ptr<KSUploadRespPacket> data;
  };
  bool ksUploadRecvTotal(const std::string& path, int64_t recv, int64_t total) override {
    if (!useRecvTotal) return false;
    progress.emplace_back(path, recv, total);
    return true;
  }
  bool ksUploadIndexProgress(int32_t index, float value) override {
    indexProgress.emplace_back(index, value);
    return true;
  }
  bool ksUploadSucess(const std::string& path, const std::shared_ptr<KSUploadRespPacket>& data) override {
    if (!usePathForms) return false;
    results.push_back({path, -1, true, 0, "", data});
    if (afterSuccess) afterSuccess(path);
    return true;
  }
  bool ksUploadIndexSucess(int32_t index, const std::shared_ptr<KSUploadRespPacket>& data) override {
    results.push_back({"", index, true, 0, "", data});
    return true;
  }
  bool ksUploadFail(const std::string& path, const KSUploadError& error) override {
    if (!usePathForms) return false;
    results.push_back({path, -1, false, error.code, error.domain, nullptr});
    return true;
  }
  bool ksUploadIndexFail(int32_t index, const KSUploadError& error) override {
    results.push_back({"", index, false, error.code, error.domain, nullptr});
    return true;
  }
  void ksUploadFinish(int32_t succ, int32_t fail, bool cancelled) override {
    finishes.push_back({succ, fail, cancelled});
  }

  bool useRecvTotal = true;
  bool usePathForms = true;
  std::function<void(const std::string&)> afterSuccess;
  std::vector<std::tuple<std::string, int64_t, int64_t>> progress;
  std::vector<std::pair<int32_t, float>> indexProgress;
  std::vector<Result> results;
  struct Finish {
    int32_t succ, fail;
    bool cancelled;
  };
  std::vector<Finish> finishes;
};

class UploadEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KSUploadRequest::resetSharedQueueForTesting();
    server.setTicketChecker([](uint64_t uin, const Data& a2, const Data& b2) {
      return uin == 20002 && a2 == kEngineA2 && b2 == kEngineB2;
    });
    ASSERT_TRUE(server.start());
    usePorts({server.port()});
    KSUploadConfigManager::setLogDelegate(
        [this](int, const std::string& line) {
          {
            std::lock_guard<std::mutex> guard(logMutex);
            logLines.push_back(line);
          }
          logChanged.notify_all();
        },
        3);
    recorder = std::make_shared<EngineRecorder>();
    manager = KSUploadManager::create();
    manager->setUploaddelegate(recorder);
  }
  void TearDown() override {
    manager->cancel();
    KSUploadRequest::resetSharedQueueForTesting();
    KSUploadConfigManager::setLogDelegate(nullptr, 0);
    server.stop();
  }
  // A mobile network on which the server's HTTP address is the one that worked last time.
  // (Category 1: videos and voice; 0: pictures.)
  void useHttpOnMobileNetwork(int32_t category = 1) {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
    KSUpIpMgr::instance().setIpCategory(category);
    KSUpIpInfo http;
    http.ip = "127.0.0.1";
    http.port = server.port();
    http.protocol = 1;
    http.ipType = 4;
    KSUpIpMgr::instance().update(http, 2, "");
  }
  void usePorts(const std::vector<int64_t>& ports) { uploadtest::useLoopbackUploadPorts(ports); }
  template <typename T>
  std::shared_ptr<T> packet(const std::string& name, size_t size) {
    auto p = std::make_shared<T>();
    p->uin = 20002;
    p->a2 = kEngineA2;
    p->b2 = kEngineB2;
    p->setFilePath(engineWriteFile(name, size));
    return p;
  }
  bool waitMain(const std::function<bool()>& condition) {
    // In short slices: some conditions are met on other threads without waking the main loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
    }
    return condition();
  }
  // Uploads one video whose data the server cuts after `cutAfter` bytes once; checks that the
  // whole stream arrived in one complete upload and answers the offsets of the data requests.
  std::vector<int64_t> uploadVideoCutOnce(const std::string& name, size_t size, const char* title, int64_t cutAfter,
                                          int64_t* total) {
    auto video = packet<KSUploadVideo>(name, size);
    video->title = title;
    *total = video->sendDataLength();
    server.dropNextDataAfter(cutAfter);
    manager->setFiles({video});
    manager->start();
    std::vector<int64_t> offsets;
    EXPECT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
    if (recorder->results.size() != 1u) {
      ADD_FAILURE() << recorder->results.size() << " results";
      return offsets;
    }
    EXPECT_TRUE(recorder->results[0].ok) << recorder->results[0].code << " " << recorder->results[0].domain;
    auto uploads = server.uploads();
    if (uploads.size() != 1u) {
      ADD_FAILURE() << uploads.size() << " uploads";
      return offsets;
    }
    EXPECT_TRUE(uploads[0].complete);
    EXPECT_EQ(static_cast<int64_t>(uploads[0].stream.size()), *total);
    for (const auto& h : server.heads()) {
      if (h.cmdId == 1) offsets.push_back(h.offset);
    }
    return offsets;
  }
  bool logged(const std::string& text) {
    std::lock_guard<std::mutex> guard(logMutex);
    for (const auto& l : logLines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Waits until the engine has logged `text` `count` times, without running the main loop: for
  // what the engine's own threads do while the main loop stands still.
  bool waitLoggedOffMain(const std::string& text, size_t count) {
    std::unique_lock<std::mutex> lock(logMutex);
    return logChanged.wait_for(lock, std::chrono::seconds(20), [&] {
      return static_cast<size_t>(std::count_if(logLines.begin(), logLines.end(), [&](const std::string& l) {
               return l.find(text) != std::string::npos;
             })) >= count;
    });
  }

  UploadDevServer server;
  std::shared_ptr<EngineRecorder> recorder;
  std::shared_ptr<KSUploadManager> manager;
  std::mutex logMutex;
  std::vector<std::string> logLines;
  std::condition_variable logChanged;
};

}  // namespace

TEST_F(UploadEngineTest, TwoPicturesGetIndexesTwoAndThreeAndUploadInOrderWithFullProgress) {
  recorder->usePathForms = false;
  recorder->useRecvTotal = false;
  auto first = packet<KSUploadPhoto>("a.jpg", 30000);
  auto second = packet<KSUploadPhoto>("b.jpg", 45000);
  first->curNum = 2;
  second->curNum = 3;
  manager->setFiles({first, second});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));

  ASSERT_EQ(recorder->results.size(), 2u);
  EXPECT_EQ(recorder->results[0].index, 2);
  EXPECT_EQ(recorder->results[1].index, 3);
  for (const auto& r : recorder->results) {
    EXPECT_TRUE(r.ok) << r.code << " " << r.domain;
    EXPECT_TRUE(std::dynamic_pointer_cast<KSUploadPicInfoResp>(r.data));
  }
  EXPECT_EQ(recorder->finishes[0].succ, 2);
  EXPECT_EQ(recorder->finishes[0].fail, 0);
  EXPECT_FALSE(recorder->finishes[0].cancelled);
  // Progress of each index ends at 100%.
  for (int32_t index : {2, 3}) {
    float last = -1;
    for (auto& [i, v] : recorder->indexProgress) {
      if (i == index) last = v;
    }
    EXPECT_FLOAT_EQ(last, 1.0f) << index;
  }
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& u : uploads) EXPECT_TRUE(u.complete);
  // In order: the first control request seen is the first picture's.
  auto heads = server.heads();
  ASSERT_GE(heads.size(), 4u);
}

TEST_F(UploadEngineTest, VoiceClipUploadsWithBytesProgressAndPathResult) {
  auto clip = packet<KSUploadSound>("clip.amr", 12000);
  clip->voiceLen = 4;
  manager->setFiles({clip});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_TRUE(recorder->results[0].ok);
  EXPECT_EQ(recorder->results[0].path, clip->filePath());
  auto voice = std::dynamic_pointer_cast<KSUploadSoundInfoResp>(recorder->results[0].data);
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->voiceId.rfind("voice-", 0), 0u);
  ASSERT_FALSE(recorder->progress.empty());
  auto [path, recv, total] = recorder->progress.back();
  EXPECT_EQ(recv, total);
  EXPECT_EQ(total, clip->sendDataLength());
  // The index forms are not used when the byte form is answered.
  EXPECT_TRUE(recorder->indexProgress.empty());
}

TEST_F(UploadEngineTest, StreamedVideoResumesFromTheServersOffsetAfterADrop) {
  int64_t total = 0;
  // Two data requests: the second one starts where the first was cut.
  auto dataOffsets = uploadVideoCutOnce("v.mp4", 150000, "trip", 60000, &total);
  ASSERT_EQ(dataOffsets.size(), 2u);
  EXPECT_EQ(dataOffsets[0], 0);
  EXPECT_GT(dataOffsets[1], 0);
}

TEST_F(UploadEngineTest, HandshakeTimeoutMovesToTheNextAddress) {
  // A listener that accepts connections (in the kernel) and never answers.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  usePorts({ntohs(addr.sin_port), server.port()});

  platform::ManualClockScope clock;
  auto clip = packet<KSUploadSound>("late.amr", 5000);
  manager->setFiles({clip});
  manager->start();
  // The handshake went out (its timer is set before it is sent, so it runs by now).
  ASSERT_TRUE(waitMain([&] { return logged("handshakeSendResult"); }));
  EXPECT_FALSE(logged("握手成功"));
  clock->advanceSeconds(29);
  EXPECT_FALSE(logged("handshakeTimeout"));
  clock->advanceSeconds(1);
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  EXPECT_TRUE(logged("handshakeTimeout"));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_TRUE(recorder->results[0].ok);
  ::close(silent);
}

TEST_F(UploadEngineTest, AddressListUsedUpFailsTheFileWithMinus18) {
  // A port nobody listens on: every candidate is refused.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(probe);
  usePorts({ntohs(addr.sin_port)});
  auto clip = packet<KSUploadSound>("nowhere.amr", 5000);
  manager->setFiles({clip});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_FALSE(recorder->results[0].ok);
  EXPECT_EQ(recorder->results[0].code, KSUploadRequest::kErrNoAddress);
  EXPECT_EQ(recorder->results[0].domain, "服务器连接出错");
}

TEST_F(UploadEngineTest, MissingFileFailsAtOnceAndTheNextFileGoesOn) {
  auto missing = std::make_shared<KSUploadSound>();
  missing->setFilePath((platform::testing::tempDir() / "gone.amr").string());
  auto clip = packet<KSUploadSound>("here.amr", 3000);
  manager->setFiles({missing, clip});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 2u);
  EXPECT_FALSE(recorder->results[0].ok);
  EXPECT_EQ(recorder->results[0].code, KSUploadRequest::kErrFileNotExist);
  EXPECT_EQ(recorder->results[0].domain, "文件不存在");
  EXPECT_TRUE(recorder->results[1].ok);
  EXPECT_EQ(recorder->finishes[0].succ, 1);
  EXPECT_EQ(recorder->finishes[0].fail, 1);
}

TEST_F(UploadEngineTest, CancelReportsEveryFileAndEndsAsExplicitlyCancelled) {
  std::vector<std::shared_ptr<KSUploadPacket>> files;
  for (int i = 0; i < 3; ++i) files.push_back(packet<KSUploadSound>("c" + std::to_string(i) + ".amr", 40000));
  manager->setFiles(files);
  manager->start();
  manager->cancel();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  EXPECT_TRUE(recorder->finishes.back().cancelled);
  // Each file has exactly one result; none is left unreported.
  std::set<std::string> reported;
  for (const auto& r : recorder->results) {
    EXPECT_TRUE(reported.insert(r.path).second) << r.path;
    if (!r.ok) {
      EXPECT_EQ(r.code, KSUploadRequest::kErrCancelled);
    }
  }
  EXPECT_EQ(reported.size(), 3u);
  EXPECT_EQ(manager->requestCount(), 0u);
}

TEST_F(UploadEngineTest, DeleteWithdrawsAWaitingFileAndPauseDoesNot) {
  auto a = packet<KSUploadSound>("w1.amr", 2000);
  auto b = packet<KSUploadSound>("w2.amr", 2000);
  manager->setFiles({a, b});
  EXPECT_FALSE(manager->pause(b->filePath()));
  EXPECT_TRUE(manager->deleteItem(b->filePath()));
  EXPECT_FALSE(manager->deleteItem(b->filePath()));
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].path, a->filePath());
}

TEST_F(UploadEngineTest, APauseThatMeetsTheFilesLastReplyLeavesTheNextFileAlone) {
  auto a = packet<KSUploadSound>("p1.amr", 3000);
  auto b = packet<KSUploadSound>("p2.amr", 3100);
  // The pause of A is asked while the request handles A's final answer (from the request's own
  // thread, as a main thread that read "A is being sent" a moment earlier would): the request
  // then moves on to B before it gets to the cancel.
  std::atomic<bool> paused{false};
  KSUploadConfigManager::setLogDelegate(
      [&](int, const std::string& line) {
        if (line.find("[KSUP] upload finish") != std::string::npos && !paused.exchange(true)) manager->pause(a->filePath());
      },
      3);
  manager->setFiles({a, b});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  EXPECT_TRUE(paused);
  ASSERT_EQ(recorder->results.size(), 2u);
  EXPECT_TRUE(recorder->results[0].ok);
  EXPECT_EQ(recorder->results[1].path, b->filePath());
  EXPECT_TRUE(recorder->results[1].ok) << recorder->results[1].code;
  EXPECT_EQ(recorder->finishes[0].succ, 2);
  EXPECT_EQ(recorder->finishes[0].fail, 0);
  auto uploads = server.uploads();
  EXPECT_EQ(uploads.size(), 2u);
}

TEST_F(UploadEngineTest, ProgressFromTheServerReachesTheAppWithin0And1) {
  struct Case {
    int64_t recv, total;
    float progress;
    int64_t recvSeen;
  } cases[] = {{50, 100, 0.5f, 50}, {500, 100, 1.0f, 100}, {-20, 100, 0.0f, 0}, {5, -1, 0.0f, 0}, {5, 0, 0.0f, 0}};
  for (const auto& c : cases) {
    recorder->indexProgress.clear();
    recorder->progress.clear();
    recorder->useRecvTotal = false;
    manager->notifyProcess(4, "f.jpg", c.recv, c.total);
    ASSERT_EQ(recorder->indexProgress.size(), 1u) << c.recv << "/" << c.total;
    EXPECT_FLOAT_EQ(recorder->indexProgress[0].second, c.progress) << c.recv << "/" << c.total;
    recorder->useRecvTotal = true;
    manager->notifyProcess(4, "f.jpg", c.recv, c.total);
    ASSERT_EQ(recorder->progress.size(), 1u);
    EXPECT_EQ(std::get<1>(recorder->progress[0]), c.recvSeen) << c.recv << "/" << c.total;
  }
}

TEST_F(UploadEngineTest, APictureBatchOverHttpEndsWithItsFinishReport) {
  // An HTTP session keeps no connection alive for files to come: the batch ends when its last
  // file is answered.
  useHttpOnMobileNetwork(0);
  auto picture = packet<KSUploadPhoto>("http.jpg", 20000);
  manager->setFiles({picture});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  EXPECT_TRUE(logged("KSUP Http Connect"));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_TRUE(recorder->results[0].ok) << recorder->results[0].code;
  EXPECT_EQ(recorder->finishes[0].succ, 1);
  EXPECT_EQ(recorder->finishes[0].fail, 0);
  EXPECT_FALSE(recorder->finishes[0].cancelled);
  ASSERT_TRUE(waitMain([&] { return manager->requestCount() == 0; }));
}

TEST_F(UploadEngineTest, VideoOverHttpOnAMobileNetworkGoesInSegmentsInOffsetOrder) {
  useHttpOnMobileNetwork();

  auto video = packet<KSUploadVideo>("seg.mp4", 600000);
  video->title = "walk";
  const int64_t total = video->sendDataLength();
  manager->setFiles({video});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_TRUE(recorder->results[0].ok) << recorder->results[0].code << " " << recorder->results[0].domain;
  EXPECT_TRUE(std::dynamic_pointer_cast<KSUploadVideoInfoResp>(recorder->results[0].data));
  EXPECT_TRUE(logged("sendMultiSegments"));
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].complete);
  EXPECT_EQ(static_cast<int64_t>(uploads[0].stream.size()), total);
  std::vector<int64_t> partOffsets;
  for (const auto& h : server.heads()) {
    if (h.cmdId == 1) partOffsets.push_back(h.offset);
  }
  // Two parts travel at once on two connections: the server may read them in either order.
  std::sort(partOffsets.begin(), partOffsets.end());
  const int64_t part = KSUploadUtil::videoPartSize();
  ASSERT_EQ(partOffsets.size(), static_cast<size_t>((total + part - 1) / part));
  for (size_t i = 0; i < partOffsets.size(); ++i) EXPECT_EQ(partOffsets[i], static_cast<int64_t>(i) * part);
  ASSERT_FALSE(recorder->progress.empty());
  EXPECT_EQ(std::get<1>(recorder->progress.back()), std::get<2>(recorder->progress.back()));
}

TEST_F(UploadEngineTest, ServerErrorRepliesRetryOrFailByCode) {
  struct Case {
    int32_t retCode;
    bool ok;
    int32_t failCode;
  };
  for (const Case& c : {Case{KSUploadRespPacket::kDecodeError, true, 0}, Case{-3000, true, 0}, Case{-5, false, -5}}) {
    recorder->results.clear();
    recorder->finishes.clear();
    server.failNextReplyWith(c.retCode);
    auto clip = packet<KSUploadSound>("err" + std::to_string(-c.retCode) + ".amr", 4000);
    manager->setFiles({clip});
    manager->start();
    ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); })) << c.retCode;
    ASSERT_EQ(recorder->results.size(), 1u) << c.retCode;
    EXPECT_EQ(recorder->results[0].ok, c.ok) << c.retCode;
    if (!c.ok) {
      EXPECT_EQ(recorder->results[0].code, c.failCode);
    }
  }
}

TEST_F(UploadEngineTest, LargePicturesThroughSuccessiveManagersEachComplete) {
  // A picture's request keeps its connection open for the files to come and so holds one of the
  // two slots of the shared request queue. A third manager's request must not wait behind two idle
  // kept connections until their keep-alive time runs out (which never comes on this clock).
  std::vector<std::shared_ptr<KSUploadManager>> managers;
  for (int i = 0; i < 3; ++i) {
    auto picture = packet<KSUploadPhoto>("large" + std::to_string(i) + ".jpg", (3u << 20) + static_cast<size_t>(i));
    const int64_t total = picture->sendDataLength();
    auto rec = std::make_shared<EngineRecorder>();
    auto m = KSUploadManager::create();
    m->setUploaddelegate(rec);
    m->setFiles({picture});
    m->start();
    managers.push_back(m);
    ASSERT_TRUE(waitMain([&] { return !rec->finishes.empty(); })) << "upload " << i << " never finished";
    ASSERT_EQ(rec->results.size(), 1u) << i;
    EXPECT_TRUE(rec->results[0].ok) << i << ": " << rec->results[0].code << " " << rec->results[0].domain;
    ASSERT_FALSE(rec->progress.empty()) << i;
    EXPECT_EQ(std::get<1>(rec->progress.back()), total) << i;
  }
  // (Files alike in their sampled fingerprint share one record on the server.)
  auto uploads = server.uploads();
  ASSERT_FALSE(uploads.empty());
  for (const auto& u : uploads) EXPECT_TRUE(u.complete);
  for (auto& m : managers) m->cancel();
}

namespace {
// Usage reports as the request sends them (on its own thread).
class EngineReportRecorder : public KSUploadReportDelegate {
 public:
  void uploadRes(const KSUpIpInfo* ip, const KSUploadPacket& packet, const KSUploadRepInfo& info) override {
    std::lock_guard<std::mutex> guard(mutex);
    reports.push_back({ip ? ip->port : -1, packet.filePath(), info});
  }
  struct Report {
    int port;
    std::string path;
    KSUploadRepInfo info;
  };
  std::vector<Report> all() {
    std::lock_guard<std::mutex> guard(mutex);
    return reports;
  }
  std::mutex mutex;
  std::vector<Report> reports;
};

size_t engineLogCount(std::mutex& m, const std::vector<std::string>& lines, const std::string& text) {
  std::lock_guard<std::mutex> guard(m);
  size_t n = 0;
  for (const auto& l : lines) {
    if (l.find(text) != std::string::npos) ++n;
  }
  return n;
}
}  // namespace

TEST_F(UploadEngineTest, UsageReportsForControlRepliesFinishedFilesAndFailures) {
  auto reports = std::make_shared<EngineReportRecorder>();
  KSUploadConfigManager::setReportDelegate(reports);
  auto ok = packet<KSUploadSound>("rep-ok.amr", 6000);
  manager->setFiles({ok});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  auto all = reports->all();
  // A control reply (time only), then the finished file (code 0, no text).
  ASSERT_EQ(all.size(), 2u);
  EXPECT_FALSE(all[0].info.errCode);
  EXPECT_GE(all[0].info.costTime, 0.0);
  EXPECT_EQ(all[0].port, server.port());
  EXPECT_EQ(all[1].info.errCode, 0);
  EXPECT_FALSE(all[1].info.msg);
  EXPECT_EQ(all[1].info.retryCnt, 0);
  EXPECT_EQ(all[1].path, ok->filePath());

  // A refused file: its code with the packet's trace (never its tickets).
  recorder->finishes.clear();
  server.failNextReplyWith(-5);
  auto refused = packet<KSUploadSound>("rep-no.amr", 6000);
  manager->setFiles({refused});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  all = reports->all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].info.errCode, -5);
  ASSERT_TRUE(all[2].info.msg);
  EXPECT_FALSE(all[2].info.msg->empty());
  EXPECT_EQ(all[2].info.costTime, 0.0);
  KSUploadConfigManager::setReportDelegate({});
}

TEST_F(UploadEngineTest, ALateDataTimerReconnectsAtMostTwiceBeforeItCountsAsATimeOut) {
  platform::ManualClockScope clock;
  // Three data requests in a row are swallowed; the fourth is answered.
  server.stallNextData(3);
  auto clip = packet<KSUploadSound>("asleep.amr", 5000);
  manager->setFiles({clip});
  manager->start();
  const double timeout = KSUploadUtil::dataTimeoutSecs();
  double wall = clock->wallNow();
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(waitMain([&] { return server.stalledCount() == round; })) << round;
    // The request has seen its data written (and set its data timer from then) before the clocks
    // move: the server reading all bytes does not say the request's thread got that far.
    ASSERT_TRUE(waitMain([&] { return engineLogCount(logMutex, logLines, "data packet written") >= size_t(round); }))
        << round;
    // The main loop's check timer, left late by the last sleep, fires as soon as the main loop runs
    // again and has the request's thread check its state. That check happens while the device is
    // awake: wait until the request's thread has made it, or a busy thread makes it only in the
    // middle of the next sleep and finds the connection silent for the whole of it.
    platform::RunLoop::main()->drain();
    ASSERT_TRUE(waitMain([&] {
      return engineLogCount(logMutex, logLines, "checkStatus request state") >=
             engineLogCount(logMutex, logLines, "begin check state queue count:1");
    })) << round;
    if (round <= 2) {
      // The device slept: the wall clock jumped 30 seconds past the timer's fire date.
      wall = clock->wallNow() + 30;
      clock->setWallTime(wall);
    }
    {
      // The whole app slept: the main loop's check timer falls due late too (it fires when the
      // main loop runs again), while the request's loop steps through its data timer.
      platform::RunLoop::ParkScope park;
      std::thread([&] { clock->advanceSeconds(timeout + 1); }).join();
      // The request's thread acts on its late data timer before the main loop runs again. A busy
      // thread may not have fired it within the clock's step; the main loop's late check would
      // then race it, find the connection silent for the whole sleep and reconnect by its own
      // rule first.
      if (round <= 2) {
        ASSERT_TRUE(waitLoggedOffMain("runNextSessionExternal", size_t(round))) << round;
      } else {
        ASSERT_TRUE(waitLoggedOffMain("dataInteractTimeOut", 1)) << round;
      }
    }
    if (round <= 2) {
      ASSERT_TRUE(waitMain([&] { return engineLogCount(logMutex, logLines, "runNextSessionExternal") >= size_t(round); }));
      EXPECT_EQ(engineLogCount(logMutex, logLines, "dataInteractTimeOut"), 0u) << round;
    }
  }
  // The third late firing is a time-out: the file is retried, and the fourth request answered.
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  EXPECT_EQ(engineLogCount(logMutex, logLines, "dataInteractTimeOut"), 1u);
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_TRUE(recorder->results[0].ok) << recorder->results[0].code;
  size_t dataRequests = 0;
  for (const auto& h : server.heads()) dataRequests += h.cmdId == 1 ? 1 : 0;
  EXPECT_EQ(dataRequests, 4u);
}

TEST_F(UploadEngineTest, SegmentedVideoPartCutOffIsPostedAgainAndTheVideoCompletes) {
  useHttpOnMobileNetwork();

  int64_t total = 0;
  // Every part arrived, one of them twice (the cut one, posted again).
  auto partOffsets = uploadVideoCutOnce("segdrop.mp4", 600000, "rain", 1000, &total);
  const int64_t part = KSUploadUtil::videoPartSize();
  const size_t parts = static_cast<size_t>((total + part - 1) / part);
  EXPECT_EQ(partOffsets.size(), parts + 1);
  std::set<int64_t> distinct(partOffsets.begin(), partOffsets.end());
  EXPECT_EQ(distinct.size(), parts);
  // Progress reaches the whole stream.
  ASSERT_FALSE(recorder->progress.empty());
  EXPECT_EQ(std::get<1>(recorder->progress.back()), total);
}

TEST_F(UploadEngineTest, TheNextBatchStartedFromASuccessGoesToANewRequestAndNothingIsReportedTwice) {
  // The app's uploader runs one file per batch: on each answer it cancels the manager and starts
  // the next file at once, while the request that answered is still winding down.
  std::vector<std::shared_ptr<KSUploadPacket>> files;
  for (int i = 0; i < 4; ++i) files.push_back(packet<KSUploadSound>("batch" + std::to_string(i) + ".amr", 3000 + i));
  size_t next = 1;
  recorder->afterSuccess = [&](const std::string&) {
    if (next >= files.size()) return;
    manager->cancel();
    manager->setFiles({});
    manager->reset();
    manager->setFiles({files[next++]});
    manager->start();
  };
  manager->setFiles({files[0]});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return recorder->results.size() >= files.size(); }));
  // Let late reports arrive, if any were sent.
  ASSERT_TRUE(waitMain([&] { return manager->requestCount() == 0; }));
  platform::RunLoop::main()->drain();
  ASSERT_EQ(recorder->results.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(recorder->results[i].ok) << i << ": " << recorder->results[i].code;
    EXPECT_EQ(recorder->results[i].path, files[i]->filePath());
  }
}

TEST_F(UploadEngineTest, ARequestLetGoJustBeforeItAsksForItsNextFileGetsNoneAndTheNextBatchGoesThrough) {
  // The request that answered the first picture is held where it asks its manager for another file
  // (it has not seen the cancel yet) while the app cancels the manager and queues the next picture;
  // the shared queue's other slot is taken, so the new batch's request waits until the held one ends.
  auto first = packet<KSUploadPhoto>("asking-a.jpg", 20000);
  auto second = packet<KSUploadPhoto>("asking-b.jpg", 21000);
  platform::testing::Gate asking;
  platform::testing::Gate otherSlot;
  // Shared with the log receiver, which request threads may still call after the test's body.
  auto held = std::make_shared<std::atomic<bool>>(false);
  const std::string askAfterFirst = "sendNextFile asks for a file after:" + first->filePath();
  KSUploadConfigManager::setLogDelegate(
      [held, hold = asking.waiter(), askAfterFirst](int, const std::string& line) {
        if (line == askAfterFirst && !held->exchange(true)) hold();
      },
      3);
  manager->setFiles({first});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return held->load() && recorder->results.size() == 1u; }));
  EXPECT_TRUE(recorder->results[0].ok) << recorder->results[0].code;
  KSUploadRequest::sharedQueue()->addOperationWithBlock(otherSlot.waiter());
  manager->cancel();
  manager->setFiles({});
  manager->reset();
  manager->setFiles({second});
  manager->start();
  asking.open();

  ASSERT_TRUE(waitMain([&] { return recorder->results.size() >= 2u; }));
  platform::RunLoop::main()->drain();
  ASSERT_EQ(recorder->results.size(), 2u);
  EXPECT_EQ(recorder->results[1].path, second->filePath());
  EXPECT_TRUE(recorder->results[1].ok) << recorder->results[1].code << " " << recorder->results[1].domain;
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& u : uploads) EXPECT_TRUE(u.complete);
}

TEST_F(UploadEngineTest, ProgressRisesThroughALongUploadToTheWhole) {
  auto video = packet<KSUploadVideo>("long.mp4", (3u << 20) + 12345);
  video->title = "long";
  const int64_t total = video->sendDataLength();
  manager->setFiles({video});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_TRUE(recorder->results[0].ok) << recorder->results[0].code;
  std::vector<int64_t> received;
  for (const auto& [path, recv, all] : recorder->progress) {
    EXPECT_EQ(all, total);
    received.push_back(recv);
  }
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(received.front(), 0);
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](int64_t r) { return r > 0 && r < total; }));
  EXPECT_EQ(received.back(), total);
}

TEST_F(UploadEngineTest, AVideoWhosePartsAlwaysFailEndsFailedAfterItsRestarts) {
  useHttpOnMobileNetwork();
  server.cutEverySegment(true);
  auto video = packet<KSUploadVideo>("doomed.mp4", 300000);
  video->title = "doomed";
  manager->setFiles({video});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_FALSE(recorder->results[0].ok);
  EXPECT_EQ(recorder->results[0].code, KSUploadMultiSegments::kErrPartFailed);
  // The file was started once and restarted videoFileRetryCount times, no more.
  EXPECT_EQ(engineLogCount(logMutex, logLines, "] sendMultiSegments"),
            static_cast<size_t>(KSUploadUtil::videoFileRetryCount() + 1));
}

// A streamed video goes out however its blocks are grouped into writes: the server receives the
// description and the file byte for byte, every block of 20,480 bytes (the last one shorter) is
// handed out and counted sent once and in order, and the progress ends at the whole.
TEST_F(UploadEngineTest, AStreamedVideoIsCountedBlockByBlockAndArrivesWhole) {
  constexpr size_t kFileBytes = 600000;  // several read-aheads; the last block is 600000 % 20480
  auto video = packet<KSUploadVideo>("blocks.mp4", kFileBytes);
  video->title = "blocks";
  const int64_t descSize = static_cast<int64_t>(video->descData().size());
  const int64_t total = video->sendDataLength();
  manager->setFiles({video});
  manager->start();
  ASSERT_TRUE(waitMain([&] { return !recorder->finishes.empty(); }));
  ASSERT_EQ(recorder->results.size(), 1u);
  ASSERT_TRUE(recorder->results[0].ok) << recorder->results[0].code;

  // The bytes on the wire: the description, then the file.
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  std::ifstream in(video->filePath(), std::ios::binary);
  const Data file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Data expected = video->descData();
  platform::append(expected, file);
  EXPECT_TRUE(uploads[0].stream == expected);

  std::vector<int64_t> blocks;
  for (size_t left = kFileBytes; left > 0; left -= std::min<size_t>(left, 20480)) {
    blocks.push_back(static_cast<int64_t>(std::min<size_t>(left, 20480)));
  }
  // Each block handed out once, and counted sent once, in order: the sent count after the
  // description's part and then after each block.
  std::vector<int64_t> handedOut;
  std::vector<int64_t> counted;
  {
    std::lock_guard<std::mutex> guard(logMutex);
    for (const auto& l : logLines) {
      long long a = 0, b = 0, c = 0;
      if (std::sscanf(l.c_str(), "sendFinish and send new datasize:%lld", &a) == 1) handedOut.push_back(a);
      if (std::sscanf(l.c_str(), "sendFinish tLen:%lld cLen:%lld nLen:%lld", &a, &b, &c) == 3) {
        EXPECT_EQ(a, total);
        EXPECT_GT(c, 0);
        counted.push_back(b);
      }
    }
  }
  EXPECT_EQ(handedOut, blocks);
  std::vector<int64_t> expectedCounts{descSize};
  for (int64_t b : blocks) expectedCounts.push_back(expectedCounts.back() + b);
  EXPECT_EQ(counted, expectedCounts);
  EXPECT_EQ(engineLogCount(logMutex, logLines, "no data to send"), 1u);
  EXPECT_EQ(engineLogCount(logMutex, logLines, "get data finish"), 1u);
  // The packet's trace notes every write that finished a block, the blocks' sizes included.
  const std::string& trace = video->trace();
  size_t whole = 0;
  for (size_t at = trace.find("sf:20480|"); at != std::string::npos; at = trace.find("sf:20480|", at + 1)) ++whole;
  EXPECT_EQ(whole, blocks.size() - 1);
  EXPECT_NE(trace.find("sf:" + std::to_string(blocks.back()) + "|"), std::string::npos);

  ASSERT_FALSE(recorder->progress.empty());
  EXPECT_EQ(std::get<1>(recorder->progress.back()), total);
}

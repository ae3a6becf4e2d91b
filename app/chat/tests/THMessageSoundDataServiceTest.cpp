// Voice clips by clip id over loopback: the voice-address command on the long connection to the
// devserver's CGI backend, the download from the resource server, the cache under the clip id, and
// every failure reaching the caller.

#include "app/chat/tests/VoicePlaybackTestSupport.h"
#include "app/chat/voice/THMessageSoundDataService.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

using namespace voicetest;
using platform::RunLoop;

// The fixture for the voice-clip service over the shared loopback set-up. Each test gets a fresh
// service, while the backend's clip table, the resource server and the cache come from
// VoiceLoopbackTest.
class THMessageSoundDataServiceTest : public VoiceLoopbackTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the clock, sink, long connection and resource server already
    // stand when the service is made.
    VoiceLoopbackTest::SetUp();
    soundService = std::make_shared<THMessageSoundDataService>();
  }
  // Asks for the clip and waits for the answer.
  std::shared_ptr<THMessageSoundDataResponse> fetch(const std::string& id) {
    // Every answer is collected, not just the last, so a second call of the callback shows up as a
    // size other than one.
    std::vector<std::shared_ptr<THMessageSoundDataResponse>> got;
    soundService->getAudioDataWithSoundIdentifier(id, [&](const auto& r) { got.push_back(r); });
    // The answer arrives on a later pass of the loop, so pump keeps the loop running until at
    // least one answer is in or pump gives up, which fails this check.
    EXPECT_TRUE(pump([&] { return !got.empty(); }));
    // Draining after the first answer lets any further queued callback run, so the count check
    // below also catches a duplicate answer.
    RunLoop::main()->drain();
    EXPECT_EQ(got.size(), 1u);
    // Returns null when nothing came, so callers assert on the pointer before reading it.
    return got.empty() ? nullptr : got.front();
  }

  std::shared_ptr<THMessageSoundDataService> soundService;
};

// A single clip id drives the whole chain. It makes one voice-address request, carried as one
// business command, then one download, and the bytes end up in the cache under the id.
TEST_F(THMessageSoundDataServiceTest, ClipIdLeadsToTheAddressTheDownloadAndTheCacheThenPlays) {
  const std::string url = resources.urlFor("/voice/a.amr");
  addClip("voice-1", url);
  auto first = fetch("voice-1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code(), 0);
  EXPECT_EQ(first->url(), url);
  EXPECT_EQ(first->data(), amr);
  EXPECT_EQ(backend->requestCount("twyn_voiceurl_get"), 1u);
  EXPECT_EQ(businessCommands(), std::vector<std::string>{"twyn.cgireq.voice"});
  EXPECT_EQ(served("/voice/a.amr"), 1u);
  // Kept under the clip id only.
  auto cache = SLResourceManager::sharedManager();
  // The cache key is the clip id, not the download URL, so a later fetch by id can be answered
  // without asking the backend.
  EXPECT_EQ(cache->cachedDataWithUrl("voice-1"), amr);
  EXPECT_FALSE(cache->cachedDataWithUrl(url));

  // The second request is answered from the cache at once, with the id as its address.
  std::shared_ptr<THMessageSoundDataResponse> second;
  // There is no pump here: a cache hit answers inside the call, so second is already set when the
  // call returns.
  soundService->getAudioDataWithSoundIdentifier("voice-1", [&](const auto& r) { second = r; });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code(), 0);
  // The url of a cache answer is the id it was stored under, unlike the first answer, which
  // carried the download address.
  EXPECT_EQ(second->url(), "voice-1");
  EXPECT_EQ(second->data(), amr);
  // The count of backend requests is still one: the cache hit sent nothing.
  EXPECT_EQ(backend->requestCount("twyn_voiceurl_get"), 1u);

  // The clip plays into the sink and its end is reported.
  auto log = std::make_shared<SoundLog>();
  // n is the id the player gave this sound, and it must appear in both the start and finish
  // events.
  const int32_t n = SNSAmrAudioPlayer::sharedPlayer()->playSoundWithData(second->data(), false, 1, log);
  // One second on the manual clock is longer than the 0.5 s tone, so playback reaches its end. The
  // drain then delivers the finish callback.
  advance(1);
  RunLoop::main()->drain();
  EXPECT_EQ(log->events, (std::vector<std::string>{"start:" + std::to_string(n), "finish:" + std::to_string(n)}));
  // 0.5 s at 8000 samples per second is 4000 samples, so the whole tone reached the sink.
  EXPECT_EQ(sink->samples().size(), 4000u);
}

// The 3GP-wrapped clip comes back byte for byte as served, not unwrapped, and the player still
// plays all 4000 samples of it.
TEST_F(THMessageSoundDataServiceTest, AnAndroidClipIsFetchedAsItIsAndPlays) {
  addClip("voice-3gp", resources.urlFor("/voice/b.3gp"));
  auto got = fetch("voice-3gp");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->code(), 0);
  EXPECT_EQ(got->data(), threeGpOf(amr));
  auto log = std::make_shared<SoundLog>();
  SNSAmrAudioPlayer::sharedPlayer()->playSoundWithData(got->data(), false, 1, log);
  advance(1);
  RunLoop::main()->drain();
  EXPECT_EQ(sink->samples().size(), 4000u);
  // The player is reset between tests, so this first sound gets the id 0.
  EXPECT_EQ(log->events.back(), "finish:0");
}

// Each case arms its failure, then fetches. The caller must get exactly one answer, carrying the
// expected code and no data, and nothing may be cached under the id.
TEST_F(THMessageSoundDataServiceTest, EveryFailureReachesTheCaller) {
  const std::string url = resources.urlFor("/voice/a.amr");
  addClip("voice-1", url);
  addClip("voice-file", "file:///etc/passwd");
  // One byte above kMaxClipBytes, so the size limit alone rejects this clip.
  resources.put("/voice/huge.amr", platform::Data(THMessageSoundDataService::kMaxClipBytes + 1, 'x'));
  addClip("voice-huge", resources.urlFor("/voice/huge.amr"));
  resources.put("/voice/empty.amr", platform::Data());
  addClip("voice-empty", resources.urlFor("/voice/empty.amr"));

  struct Case {
    const char* what;
    std::string id;
    std::function<void()> script;
    int32_t code;
  };
  // kNoVoiceAddressCode covers cases where no usable address exists: a mismatch, an unknown id, a
  // non-http address, an overlong id or an empty id. The backend's own refusal code, 1005, passes
  // through unchanged. Download failures, an oversized clip and an empty clip answer
  // kTransportFailureCode.
  const std::vector<Case> cases{
      {"mismatched id", "voice-1",
       [&] { backend->withWorld([](CgiCoupleWorld& w) { return w.voiceMismatchesNext = 1; }); },
       THMessageSoundDataService::kNoVoiceAddressCode},
      {"unknown id (empty idurl)", "voice-unknown", [] {}, THMessageSoundDataService::kNoVoiceAddressCode},
      {"refused", "voice-1", [&] { backend->withWorld([](CgiCoupleWorld& w) { return w.voiceRefusalsNext = 1; }); },
       1005},
      {"failed download", "voice-1", [&] { resources.failNext("/voice/a.amr", HttpResourceServer::Failure::NotFound); },
       THMessageSoundDataService::kTransportFailureCode},
      {"cut download", "voice-1", [&] { resources.failNext("/voice/a.amr", HttpResourceServer::Failure::Reset); },
       THMessageSoundDataService::kTransportFailureCode},
      {"address not http", "voice-file", [] {}, THMessageSoundDataService::kNoVoiceAddressCode},
      {"clip too large", "voice-huge", [] {}, THMessageSoundDataService::kTransportFailureCode},
      {"empty clip", "voice-empty", [] {}, THMessageSoundDataService::kTransportFailureCode},
      {"id too long", std::string(THMessageSoundDataService::kMaxClipIdBytes + 1, 'v'), [] {},
       THMessageSoundDataService::kNoVoiceAddressCode},
      {"no id", "", [] {}, THMessageSoundDataService::kNoVoiceAddressCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripts arm a one-shot failure on the backend or the resource server just before the fetch
    // that meets it. Empty scripts rely on the clip table alone.
    c.script();
    auto got = fetch(c.id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code(), c.code);
    EXPECT_TRUE(got->data().empty());
    EXPECT_FALSE(SLResourceManager::sharedManager()->cachedDataWithUrl(c.id));
  }
  // The oversized clip was requested from the resource server exactly once, by its own case.
  EXPECT_EQ(served("/voice/huge.amr"), 1u);
  // Nothing oversized or empty stays in the cache under its address either.
  EXPECT_FALSE(SLResourceManager::sharedManager()->cachedDataWithUrl(resources.urlFor("/voice/huge.amr")));
  // After all that the clip still comes.
  auto got = fetch("voice-1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code(), 0);
}

TEST_F(THMessageSoundDataServiceTest, ATransportFailureAnswersMinus404) {
  addClip("voice-1", resources.urlFor("/voice/a.amr"));
  // The long connection is reset whenever the voice command is sent, so the address never arrives.
  // The answer is the transport failure code, and the zero count below shows no download was
  // tried.
  server->misbehaveOn("twyn.cgireq.voice", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset), 10);
  auto got = fetch("voice-1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code(), THMessageSoundDataService::kTransportFailureCode);
  EXPECT_EQ(served("/voice/a.amr"), 0u);
}

TEST_F(THMessageSoundDataServiceTest, AClipIdStaysInsideTheCacheFolder) {
  // The id contains parent-directory parts, yet the clip is fetched and cached under it.
  addClip("../../x", resources.urlFor("/voice/a.amr"));
  auto got = fetch("../../x");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->code(), 0);
  auto cache = SLResourceManager::sharedManager();
  const std::string path = cache->absolutePathForUrl("../../x");
  const std::string folder = platform::Sandbox::cachesPath() + "/" + SLResourceManager::kCacheFolder + "/";
  // The cache path must start with the caches folder's cache subfolder and pass through the hashed
  // folder, so the raw id is not used as a path. Nothing may appear outside the caches folder
  // either.
  EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
  EXPECT_NE(path.find(SLResourceManager::kHashedFolder), std::string::npos);
  EXPECT_FALSE(platform::FileManager::fileExists(platform::Sandbox::cachesPath() + "/../x.tmp"));
  std::shared_ptr<THMessageSoundDataResponse> again;
  // The second fetch is a cache hit, and it returns the id unchanged as its url.
  soundService->getAudioDataWithSoundIdentifier("../../x", [&](const auto& r) { again = r; });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->url(), "../../x");
}

// A new request replaces the previous one, whose caller hears at once that it was cancelled:
// every caller is answered once.
TEST_F(THMessageSoundDataServiceTest, ANewRequestReplacesThePreviousOne) {
  addClip("voice-1", resources.urlFor("/voice/a.amr"));
  addClip("voice-2", resources.urlFor("/voice/b.3gp"));
  std::vector<std::string> heard;
  // The first request is still waiting when the second one replaces it.
  soundService->getAudioDataWithSoundIdentifier(
      "voice-1", [&](const auto& r) { heard.push_back("first:" + std::to_string(r->code())); });
  soundService->getAudioDataWithSoundIdentifier(
      "voice-2", [&](const auto& r) { heard.push_back("second:" + std::to_string(r->code())); });
  ASSERT_TRUE(pump([&] { return heard.size() == 2; }));
  // Another 200 ms of pumping, with a condition that never holds, gives a late extra answer time
  // to show up.
  pump([] { return false; }, std::chrono::milliseconds(200));
  // The first caller hears kCancelledCode, then the second caller gets success: one answer each,
  // in that order.
  const std::vector<std::string> expected = {"first:" + std::to_string(THMessageSoundDataService::kCancelledCode),
                                             "second:0"};
  EXPECT_EQ(heard, expected);
}

// A clip asked for one couple that comes after the couple changed (its reply, or its download once
// the reply came) is kept under no key and handed to no player: the caller hears it withdrawn.
TEST_F(THMessageSoundDataServiceTest, ALateClipForAnotherCoupleIsNeitherCachedNorPlayed) {
  // Saves a home with the given house key into the data center. Changing the key makes the owner
  // captured earlier stale, as the isCurrent check below confirms.
  auto setHouseKey = [](const char* key) {
    auto home = std::make_shared<THHomeInfo>();
    home->houseKey = key;
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  };
  const std::string url = resources.urlFor("/voice/a.amr");
  // The clip travels in paced pieces, so that the couple can change while it downloads.
  resources.setDelivery("/voice/a.amr",
                        {HttpResourceServer::Delivery::Framing::ContentLength, 64, std::chrono::milliseconds(20)});
  struct Case {
    const char* what;
    bool afterReply;  // the couple changes once the clip's address came
  };
  // In the first case the key changes before the address reply. In the second, the test waits
  // until soundUrl holds the address, or an answer came early, and changes the key during the
  // download.
  for (const Case c : {Case{"the reply comes late", false}, Case{"the clip comes late", true}}) {
    SCOPED_TRACE(c.what);
    // Each case uses its own id, so the first case cannot feed the second from the cache.
    const std::string id = std::string("voice-late-") + (c.afterReply ? "clip" : "reply");
    addClip(id, url);
    setHouseKey("10001_10002");
    const THRequestOwner asking = THRequestOwner::current();
    std::vector<std::shared_ptr<THMessageSoundDataResponse>> got;
    soundService->getAudioDataWithSoundIdentifier(id, [&](const auto& r) { got.push_back(r); });
    if (c.afterReply) {
      ASSERT_TRUE(pump([&] { return soundService->soundUrl().has_value() || !got.empty(); }));
    }
    // Nothing may be answered yet; otherwise the key change would come too late to test anything.
    ASSERT_TRUE(got.empty());
    setHouseKey("10001_10009");
    ASSERT_FALSE(asking.isCurrent());
    ASSERT_TRUE(pump([&] { return !got.empty(); }));
    RunLoop::main()->drain();
    ASSERT_EQ(got.size(), 1u);
    // The withdrawn clip answers with the cancelled code and no data, and it is stored under
    // neither the id nor the URL.
    EXPECT_EQ(got.front()->code(), THMessageSoundDataService::kCancelledCode);
    EXPECT_TRUE(got.front()->data().empty());
    auto cache = SLResourceManager::sharedManager();
    EXPECT_FALSE(cache->cachedDataWithUrl(id));
    EXPECT_FALSE(cache->cachedDataWithUrl(url));
  }
}

}  // namespace

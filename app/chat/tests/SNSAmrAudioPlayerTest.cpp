// The voice player: numbered sounds from bytes and from addresses (through the resource cache, on
// loopback), their states, the delegate's calls in order, repeat and volume, stopping, and sounds
// that cannot start, all on the manual clock into the media layer's test sink.

#include "app/chat/tests/VoicePlaybackTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"

namespace {

using namespace voicetest;
using platform::RunLoop;
using Events = std::vector<std::string>;

// The manual clock means time moves only through advanceSeconds. The sink is installed before the
// shared player is fetched, and it collects every sample played.
class SNSAmrAudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink = std::make_shared<platform::CapturingAudioSink>();
    platform::AudioOutput::setSink(sink);
    player = SNSAmrAudioPlayer::sharedPlayer();
  }
  platform::ManualClockScope clock;
  std::shared_ptr<platform::CapturingAudioSink> sink;
  std::shared_ptr<SNSAmrAudioPlayer> player;
};

TEST_F(SNSAmrAudioPlayerTest, BytesPlayIntoTheSinkAndTheEndIsReported) {
  auto log = std::make_shared<SoundLog>();
  // Identifiers count up from 0. playerIndex is the next one to hand out, so it reads 1 after the
  // first sound.
  const int32_t n = player->playSoundWithData(toneAmr(0.5), false, 0.5f, log);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(player->playerIndex(), 1);
  EXPECT_EQ(log->events, Events{"start:0"});
  // Sounds played from bytes have no address, so the delegate's URL is empty.
  EXPECT_EQ(log->urls.front(), std::nullopt);
  EXPECT_EQ(log->stateAtStart, SNSSoundPlayItem::kStatePlaying);
  EXPECT_EQ(player->audioStateWithIdentifier(n), SNSSoundPlayItem::kStatePlaying);
  ASSERT_EQ(player->playItems().size(), 1u);
  EXPECT_FLOAT_EQ(player->playItems()[0]->player()->volume(), 0.5f);
  // A non-repeating sound plays with 0 loops. The repeating test shows -1 for endless play.
  EXPECT_EQ(player->playItems()[0]->player()->numberOfLoops(), 0);

  clock->advanceSeconds(1);
  // The finish is reported on the main run loop, so it appears only after the loop is drained.
  RunLoop::main()->drain();
  EXPECT_EQ(log->events, (Events{"start:0", "finish:0"}));
  // 0.5 s of tone at 8000 Hz gives 4000 samples.
  EXPECT_EQ(sink->samples().size(), 4000u);
  EXPECT_EQ(sink->sampleRate(), 8000);
  // A finished sound is gone.
  EXPECT_EQ(player->audioStateWithIdentifier(n), 0);
  EXPECT_FALSE(player->hasSoundWithIdentifier(n));
}

TEST_F(SNSAmrAudioPlayerTest, TwoSoundsPlayAtOnceAndStopAllTellsBothDelegates) {
  auto first = std::make_shared<SoundLog>("a.");
  auto second = std::make_shared<SoundLog>("b.");
  const platform::Data clip = toneAmr(1);
  const int32_t n = player->playSoundWithData(clip, false, 1, first);
  const int32_t m = player->playSoundWithData(clip, false, 1, second);
  // The second sound gets the next identifier.
  EXPECT_EQ(m, n + 1);
  clock->advanceSeconds(0.5);
  RunLoop::main()->drain();
  // Both sounds gave their samples in the same half second.
  EXPECT_EQ(sink->samples().size(), 2u * 4000u);
  EXPECT_EQ(player->audioStateWithIdentifier(n), SNSSoundPlayItem::kStatePlaying);
  EXPECT_EQ(player->audioStateWithIdentifier(m), SNSSoundPlayItem::kStatePlaying);

  // stopAllSound tells each delegate "stopall" at once, with no finish. The clock advance after it
  // adds no samples and no further events.
  player->stopAllSound();
  EXPECT_EQ(first->events, (Events{"a.start:0", "a.stopall"}));
  EXPECT_EQ(second->events, (Events{"b.start:1", "b.stopall"}));
  EXPECT_TRUE(player->playItems().empty());
  const size_t played = sink->samples().size();
  clock->advanceSeconds(2);
  RunLoop::main()->drain();
  EXPECT_EQ(sink->samples().size(), played);
  EXPECT_EQ(first->events.size(), 2u);
  EXPECT_EQ(second->events.size(), 2u);
}

// One delegate with two sounds hears "stopall" once per sound.
TEST_F(SNSAmrAudioPlayerTest, ADelegateWithSeveralSoundsHearsStopAllForEach) {
  auto log = std::make_shared<SoundLog>();
  player->playSoundWithData(toneAmr(1), false, 1, log);
  player->playSoundWithData(toneAmr(1), true, 1, log);
  player->stopAllSound();
  EXPECT_EQ(log->events, (Events{"start:0", "start:1", "stopall", "stopall"}));
}

TEST_F(SNSAmrAudioPlayerTest, ARepeatingSoundNeverEndsByItself) {
  auto log = std::make_shared<SoundLog>();
  const int32_t n = player->playSoundWithData(toneAmr(0.2), true, 1, log);
  EXPECT_EQ(player->playItems()[0]->player()->numberOfLoops(), -1);
  clock->advanceSeconds(3);
  RunLoop::main()->drain();
  EXPECT_EQ(log->events, Events{"start:0"});
  // The 0.2 s clip keeps looping: 3 s at 8000 Hz gives 24000 samples, and no finish is reported.
  EXPECT_EQ(sink->samples().size(), 24000u);
  EXPECT_TRUE(player->stopSoundWithIdentifier(n));
  // A second stop of the same identifier returns false, because the first stop already removed the
  // sound.
  EXPECT_FALSE(player->stopSoundWithIdentifier(n));
  // Stopping one sound tells nobody.
  EXPECT_EQ(log->events, Events{"start:0"});
}

TEST_F(SNSAmrAudioPlayerTest, AnInterruptionPausesAndItsEndResumes) {
  auto log = std::make_shared<SoundLog>();
  const int32_t n = player->playSoundWithData(toneAmr(0.5), false, 1, log);
  // 0.2 s of playing gives 1600 samples before the interruption.
  clock->advanceSeconds(0.2);
  RunLoop::main()->drain();
  platform::AudioSession::sharedInstance().beginInterruption();
  RunLoop::main()->drain();
  const size_t paused = sink->samples().size();
  clock->advanceSeconds(2);
  RunLoop::main()->drain();
  // During the interruption no samples are produced, yet the sound still reports the playing
  // state.
  EXPECT_EQ(sink->samples().size(), paused);
  EXPECT_EQ(player->audioStateWithIdentifier(n), SNSSoundPlayItem::kStatePlaying);
  platform::AudioSession::sharedInstance().endInterruption();
  RunLoop::main()->drain();
  clock->advanceSeconds(1);
  RunLoop::main()->drain();
  // The total equals one whole clip (4000 samples, not 1600 plus 4000), so playback resumes where
  // it paused rather than restarting.
  EXPECT_EQ(sink->samples().size(), 4000u);
  EXPECT_EQ(log->events, (Events{"start:0", "finish:0"}));
}

TEST_F(SNSAmrAudioPlayerTest, StoppingOneSoundByAddressLeavesTheOthers) {
  auto log = std::make_shared<SoundLog>();
  // A loading sound (its download never answered here) and a playing one.
  const int32_t loading = player->playSoundWithURL("http://127.0.0.1:9/a.amr", false, 1, log);
  const int32_t playing = player->playSoundWithData(toneAmr(1), false, 1, log);
  EXPECT_EQ(player->audioStateWithUrl("http://127.0.0.1:9/a.amr"), SNSSoundPlayItem::kStateLoading);
  // A stop by address removes the sound; a repeat returns false. The loading sound never started,
  // and stopping it reports nothing.
  EXPECT_TRUE(player->stopSoundWithUrl("http://127.0.0.1:9/a.amr"));
  EXPECT_FALSE(player->stopSoundWithUrl("http://127.0.0.1:9/a.amr"));
  EXPECT_FALSE(player->hasSoundWithIdentifier(loading));
  EXPECT_TRUE(player->hasSoundWithIdentifier(playing));
  EXPECT_EQ(log->events, Events{"start:1"});
}

// Text bytes, an AMR header with no frames, and empty data each fail to start.
TEST_F(SNSAmrAudioPlayerTest, BytesThatDoNotPlayEndTheirSoundAndReportIt) {
  const std::vector<platform::Data> bad{
      platform::dataFromString("not a voice clip"),
      platform::dataFromString("#!AMR\n"),
      platform::Data(),
  };
  for (const auto& bytes : bad) {
    auto log = std::make_shared<SoundLog>();
    const int32_t n = player->playSoundWithData(bytes, false, 1, log);
    // Ended at once; the delegate hears it on the main queue, after the number was answered.
    EXPECT_EQ(player->audioStateWithIdentifier(n), 0);
    EXPECT_TRUE(log->events.empty());
    RunLoop::main()->drain();
    EXPECT_EQ(log->events, Events{"finish:" + std::to_string(n)});
  }
  EXPECT_TRUE(player->playItems().empty());
}

TEST_F(SNSAmrAudioPlayerTest, OnlyHttpAddressesAreFetched) {
  auto log = std::make_shared<SoundLog>();
  // Any address that is not http ends at once, with a finish after draining. No delegate is left
  // waiting on the resource cache for it.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.amr", "not a url"}) {
    const int32_t n = player->playSoundWithURL(url, false, 1, log);
    EXPECT_EQ(player->audioStateWithUrl(url), 0) << url;
    RunLoop::main()->drain();
    EXPECT_EQ(log->events.back(), "finish:" + std::to_string(n)) << url;
    EXPECT_TRUE(SLResourceManager::sharedManager()->waitingDelegates(url).empty()) << url;
  }
}

class SNSAmrAudioPlayerLoopbackTest : public VoiceLoopbackTest {};

TEST_F(SNSAmrAudioPlayerLoopbackTest, AnAddressLoadsThenPlaysThenEnds) {
  auto player = SNSAmrAudioPlayer::sharedPlayer();
  // The same flow is run for an .amr clip and a .3gp clip, each half a second long (4000 samples
  // at 8000 Hz).
  for (const char* path : {"/voice/a.amr", "/voice/b.3gp"}) {
    SCOPED_TRACE(path);
    auto log = std::make_shared<SoundLog>();
    const std::string url = resources.urlFor(path);
    const size_t before = sink->samples().size();
    const int32_t n = player->playSoundWithURL(url, false, 1, log);
    EXPECT_EQ(player->audioStateWithUrl(url), SNSSoundPlayItem::kStateLoading);
    EXPECT_TRUE(player->hasSoundWithUrl(url));
    // pump waits for the download, after which "loaded" and "start" arrive together.
    ASSERT_TRUE(pump([&] { return !log->events.empty(); }));
    const std::string id = std::to_string(n);
    EXPECT_EQ(log->events, (Events{"loaded:" + id, "start:" + id}));
    EXPECT_EQ(log->urls.back(), url);
    EXPECT_EQ(player->audioStateWithIdentifier(n), SNSSoundPlayItem::kStatePlaying);
    advance(1);
    RunLoop::main()->drain();
    EXPECT_EQ(log->events.back(), "finish:" + id);
    EXPECT_EQ(sink->samples().size() - before, 4000u);
  }
  // Cached now: a second play of the address starts without a download.
  auto again = std::make_shared<SoundLog>();
  // The clip is already in the cache, so "loaded" and "start" arrive without pumping, and the
  // server counts only the first download.
  player->playSoundWithURL(resources.urlFor("/voice/a.amr"), false, 1, again);
  EXPECT_EQ(again->events.size(), 2u);
  EXPECT_EQ(served("/voice/a.amr"), 1u);
}

TEST_F(SNSAmrAudioPlayerLoopbackTest, TwoSoundsOfOneAddressEachPlay) {
  auto player = SNSAmrAudioPlayer::sharedPlayer();
  auto log = std::make_shared<SoundLog>();
  const std::string url = resources.urlFor("/voice/a.amr");
  player->playSoundWithURL(url, false, 1, log);
  player->playSoundWithURL(url, false, 1, log);
  // Two requests for one address share a single download, and each sound is loaded and started in
  // the order it was requested.
  ASSERT_TRUE(pump([&] { return log->events.size() >= 4; }));
  EXPECT_EQ(log->events, (Events{"loaded:0", "start:0", "loaded:1", "start:1"}));
  EXPECT_EQ(served("/voice/a.amr"), 1u);
}

TEST_F(SNSAmrAudioPlayerLoopbackTest, AFailedDownloadEndsTheSound) {
  auto player = SNSAmrAudioPlayer::sharedPlayer();
  auto log = std::make_shared<SoundLog>();
  resources.failNext("/voice/a.amr", HttpResourceServer::Failure::NotFound);
  const std::string url = resources.urlFor("/voice/a.amr");
  const int32_t n = player->playSoundWithURL(url, false, 1, log);
  ASSERT_TRUE(pump([&] { return !log->events.empty(); }));
  // A download that fails with not-found ends the sound with only a finish; no "loaded" is
  // reported.
  EXPECT_EQ(log->events, Events{"finish:" + std::to_string(n)});
  EXPECT_EQ(log->urls.back(), url);
  EXPECT_EQ(player->audioStateWithIdentifier(n), 0);
  // The same for a download that is no voice clip.
  resources.put("/voice/junk.amr", platform::dataFromString("<html>no</html>"));
  const int32_t m = player->playSoundWithURL(resources.urlFor("/voice/junk.amr"), false, 1, log);
  // A download that succeeds but holds no voice clip reports "loaded", then ends with a finish.
  ASSERT_TRUE(pump([&] { return log->events.size() >= 3; }));
  EXPECT_EQ(log->events, (Events{"finish:" + std::to_string(n), "loaded:" + std::to_string(m),
                                 "finish:" + std::to_string(m)}));
}

TEST_F(SNSAmrAudioPlayerLoopbackTest, TheDevserverVoiceFixturesPlay) {
  // Serves the devserver's own voice fixtures from disk under "/fixtures/".
  resources.mount("/fixtures/", TWYN_DEVSERVER_FIXTURES);
  auto player = SNSAmrAudioPlayer::sharedPlayer();
  for (const char* path : {"/fixtures/voice/tone.amr", "/fixtures/voice/tone-android.3gp"}) {
    SCOPED_TRACE(path);
    auto log = std::make_shared<SoundLog>();
    const size_t before = sink->samples().size();
    const int32_t n = player->playSoundWithURL(resources.urlFor(path), false, 1, log);
    ASSERT_TRUE(pump([&] { return !log->events.empty(); }));
    advance(1);
    RunLoop::main()->drain();
    const std::string id = std::to_string(n);
    EXPECT_EQ(log->events, (Events{"loaded:" + id, "start:" + id, "finish:" + id}));
    // Both fixture formats decode to the same 4000 samples.
    EXPECT_EQ(sink->samples().size() - before, 4000u);
  }
}

}  // namespace

/*
 * Builds the shared pieces of the voice playback tests. toneAmr encodes a sine tone to AMR, and
 * threeGpOf rewraps that file's frames in a minimal 3GP box layout. SoundLog turns each player
 * delegate call into a string event. VoiceLoopbackTest installs the manual clock and a capturing
 * audio sink, runs the loopback base set-up, then starts a resource server that holds both clips.
 * Tests call addClip to map a clip id to a URL in the backend's world and served to count
 * downloads of a path.
 */
#pragma once
// Voice clips for the playback tests (a tone encoded to AMR, the same clip in an Android 3GP
// wrapping), a delegate that records what the voice player tells, and the loopback set-up: the
// CGI backend behind the long connection, the resource server serving the clips, the manual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/voice/AmrVoiceFile.h"
#include "app/chat/voice/SNSAmrAudioPlayer.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/Clock.h"
#include "platform/media/AudioOutput.h"

namespace voicetest {

// A 440 Hz tone of the given length as an AMR file.
inline platform::Data toneAmr(double seconds) {
  // At 8000 samples per second, the 0.5 s tone used by the fixture gives 4000 samples, or 8000
  // bytes of 16-bit PCM.
  const size_t samples = static_cast<size_t>(seconds * 8000);
  platform::Data pcm(samples * 2);
  for (size_t i = 0; i < samples; ++i) {
    // The amplitude of 8000 stays well inside the int16 range. 440 Hz at 8000 Hz is about 18.2
    // samples per cycle.
    const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 8000));
    // Samples are stored little-endian, low byte first. The high byte is shifted from a uint16_t
    // so that negative samples keep their two's-complement bits.
    pcm[2 * i] = static_cast<uint8_t>(v & 0xff);
    pcm[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff);
  }
  // The encoder is called with one channel and 16 bits per sample, matching the buffer built
  // above.
  return *amrDataFromPcmData(pcm, 1, 16);
}

inline void appendBigEndian32(platform::Data& to, uint32_t v) {
  // Writes the most significant byte first, so 28 becomes 00 00 00 1C.
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<uint8_t>(v >> shift));
}

// The AMR file's frames in a 3GP clip as Android phones send them: a 28-byte "ftyp", then "mdat".
inline platform::Data threeGpOf(const platform::Data& amr) {
  platform::Data clip;
  // The ftyp box is 28 bytes: 4 for the size, 4 for "ftyp", 4 for the major brand, 4 for the minor
  // version of 0, and 3 × 4 for the compatible brands.
  appendBigEndian32(clip, 28);
  for (const char* s : {"ftyp", "3gp4"}) clip.insert(clip.end(), s, s + 4);
  appendBigEndian32(clip, 0);
  for (const char* s : {"isom", "3gp4", "3gp5"}) clip.insert(clip.end(), s, s + 4);
  // The AMR magic header is dropped, and only the frames go into mdat. The mdat size counts its
  // own 8 header bytes plus those frames.
  const size_t frames = amr.size() - kAmrMagicSize;
  appendBigEndian32(clip, static_cast<uint32_t>(8 + frames));
  clip.insert(clip.end(), {'m', 'd', 'a', 't'});
  clip.insert(clip.end(), amr.begin() + kAmrMagicSize, amr.end());
  return clip;
}

class SoundLog : public SNSAmrAudioPlayerDelegate {
 public:
  explicit SoundLog(std::string name = "") : name_(std::move(name)) {}
  void playerDidFinishLoadingAudioDataWithIdentifier(SNSAmrAudioPlayer&, int32_t id,
                                                     const std::optional<std::string>& url) override {
    add("loaded", id, url);
  }
  void playerWillStartPlayWithAudioIdentifier(SNSAmrAudioPlayer& player, int32_t id,
                                              const std::optional<std::string>& url) override {
    add("start", id, url);
    // Captures the player's state for this id at the moment the start callback runs, for tests
    // that check it.
    stateAtStart = player.audioStateWithIdentifier(id);
  }
  void playerDidFinishPlayWithAudioIdentifier(SNSAmrAudioPlayer&, int32_t id,
                                              const std::optional<std::string>& url) override {
    add("finish", id, url);
  }
  void playerDidStopAllSound(SNSAmrAudioPlayer&) override { events.push_back(name_ + "stopall"); }

  std::vector<std::string> events;
  std::vector<std::optional<std::string>> urls;
  int32_t stateAtStart = -1;

 private:
  // Each event is the name prefix, the kind, ":" and the id, for example "start:0". urls grows in
  // step for every event except stopall.
  void add(const char* what, int32_t id, const std::optional<std::string>& url) {
    events.push_back(name_ + what + ":" + std::to_string(id));
    urls.push_back(url);
  }
  std::string name_;
};

class VoiceLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The manual clock and the capturing sink are installed before the base loopback set-up runs.
    // The clock is an optional so that it is made here rather than when the fixture is
    // constructed.
    clock.emplace();
    sink = std::make_shared<platform::CapturingAudioSink>();
    platform::AudioOutput::setSink(sink);
    cgitest::CgiLoopbackTest::SetUp();
    ASSERT_TRUE(resources.start());
    amr = toneAmr(0.5);
    resources.put("/voice/a.amr", amr);
    resources.put("/voice/b.3gp", threeGpOf(amr));
  }
  void TearDown() override {
    // The player is reset before the base tear-down, and the resource server stops after it. The
    // final drain runs any callbacks still queued.
    SNSAmrAudioPlayer::resetForTesting();
    cgitest::CgiLoopbackTest::TearDown();
    resources.stop();
    platform::RunLoop::main()->drain();
  }
  void addClip(const std::string& id, const std::string& url) {
    // Adds or replaces the URL for this id in the backend's clip table. Each later voice-address
    // request for the id answers with it.
    backend->withWorld([&](CgiCoupleWorld& w) {
      w.voiceClips[id] = url;
      return 0;
    });
  }
  // Only moves the manual clock. Callers drain the run loop themselves so that timed callbacks
  // fire.
  void advance(double seconds) { clock->clock().advanceSeconds(seconds); }
  size_t served(const std::string& path) const {
    auto all = resources.servedPaths();
    // Counts exact matches of the path among every request the resource server answered.
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }

  std::optional<platform::ManualClockScope> clock;
  std::shared_ptr<platform::CapturingAudioSink> sink;
  HttpResourceServer resources;
  platform::Data amr;
};

}  // namespace voicetest

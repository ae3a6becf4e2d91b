/*
 * Tests the audio file decoder, the player, the shared audio session and the recorder, using a
 * manual clock and a capturing output sink. Time moves only when a test advances the
 * ManualClockScope, so playback and recording progress by exact amounts. Some delegate calls and
 * session changes arrive on the main run loop and appear only after it is drained. The recorder's
 * CAF output is checked by an independent chunk reader, and also by the sox tools when they are
 * installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioInput.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

PcmBuffer ramp(int frames, double rate = 8000, int channels = 1) {
  PcmBuffer pcm;
  pcm.sampleRate = rate;
  pcm.channels = channels;
  // Produces frames × channels interleaved samples, rising by 10 from -10000 and restarting every
  // 2000 samples. Sample 0 is -10000, sample 1999 is 9990, and sample 2000 is -10000 again.
  for (int i = 0; i < frames * channels; i++) pcm.samples.push_back(static_cast<int16_t>((i % 2000) * 10 - 10000));
  return pcm;
}

// Counts delegate calls and records whether the finish call came on the main thread.
struct PlayerEvents : AudioPlayerDelegate {
  int finished = 0;
  bool success = false;
  bool onMain = false;
  int began = 0, ended = 0;
  void audioPlayerDidFinishPlaying(AudioPlayer&, bool ok) override {
    finished++;
    success = ok;
    onMain = RunLoop::isMainThread();
  }
  void audioPlayerBeginInterruption(AudioPlayer&) override { began++; }
  void audioPlayerEndInterruption(AudioPlayer&) override { ended++; }
};

struct RecorderEvents : AudioRecorderDelegate {
  int finished = 0;
  bool success = false;
  void audioRecorderDidFinishRecording(AudioRecorder&, bool ok) override {
    finished++;
    success = ok;
  }
};

// A reader written apart from the recorder's writer: walks the CAF chunks and returns their types
// and the 16-bit samples after the data chunk's edit count.
struct CafChunks {
  std::vector<std::string> types;
  std::vector<int16_t> samples;
  double rate = 0;
  uint32_t channels = 0, bits = 0, flags = 0;
};

uint64_t readBe(const Data& d, size_t at, int n) {
  uint64_t v = 0;
  // Reads n bytes big-endian, as CAF stores its header fields: bytes 00 00 1F 40 read with n = 4
  // give 8000.
  for (int i = 0; i < n; i++) v = v << 8 | d.at(at + i);
  return v;
}

CafChunks readCaf(const Data& d) {
  CafChunks out;
  // A CAF file starts with a 4-byte type followed by its version and flags, so the first chunk is
  // at offset 8.
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "caff");
  size_t at = 8;
  while (at + 12 <= d.size()) {
    // Each chunk header is a 4-byte type and an 8-byte size; the size counts only the body after
    // those 12 bytes.
    std::string type(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at) + 4);
    const uint64_t size = readBe(d, at + 4, 8);
    out.types.push_back(type);
    if (type == "desc") {
      // In the desc body, the rate is a big-endian double at +12 and the format id is at +20.
      // Flags are at +24, then bytes per packet and frames per packet, with channels at +36 and
      // bits per channel at +40.
      uint64_t bits = readBe(d, at + 12, 8);
      std::memcpy(&out.rate, &bits, 8);
      out.flags = static_cast<uint32_t>(readBe(d, at + 24, 4));
      out.channels = static_cast<uint32_t>(readBe(d, at + 36, 4));
      out.bits = static_cast<uint32_t>(readBe(d, at + 40, 4));
    } else if (type == "data") {
      // The data body starts with a 4-byte edit count, so samples begin at +16. They are read
      // little-endian to match the flags value 2 the test expects.
      for (size_t i = at + 16; i + 1 < at + 12 + size; i += 2)
        out.samples.push_back(static_cast<int16_t>(d.at(i) | d.at(i + 1) << 8));
    }
    at += 12 + size;
  }
  return out;
}

std::string run(const std::string& command) {
  std::string out;
  // Returns the command's standard output, or an empty string when the shell cannot be started.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

}  // namespace

TEST(AudioFileTest, DecodesWavAndCafAndRefusesOtherBytes) {
  const PcmBuffer pcm = ramp(1000, 8000, 2);
  // Both containers must decode back to the same 8 kHz stereo samples.
  for (const Data& file : {AudioFile::wavData(pcm), AudioFile::cafData(pcm)}) {
    auto back = AudioFile::decode(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 8000);
    EXPECT_EQ(back->channels, 2);
    EXPECT_EQ(back->samples, pcm.samples);
  }
  struct Case {
    const char* name;
    Data bytes;
  };
  Data cafHuge = AudioFile::cafData(ramp(10));
  {
    const std::string tag = "data";
    // The byte 8 past the "data" tag is the fifth byte of the 8-byte size field. Setting it to
    // 0x7F adds 0x7F000000, so the chunk claims about 2 GB.
    auto at = std::search(cafHuge.begin(), cafHuge.end(), tag.begin(), tag.end()) - cafHuge.begin();
    cafHuge[static_cast<size_t>(at) + 8] = 0x7F;  // data chunk size beyond the file
  }
  Data wavFloat = AudioFile::wavData(ramp(10));
  wavFloat[20] = 3;  // IEEE float
  Data amr = {'#', '!', 'A', 'M', 'R', '\n', 0x3c, 0, 0, 0};
  // The bytes begin like a CAF file, so only the size limit can refuse them: the data is one byte
  // over kMaxFileBytes.
  Data tooBig(AudioFile::kMaxFileBytes + 1, 0);
  std::memcpy(tooBig.data(), "caff\0\1\0\0", 8);
  for (const Case& c : {Case{"amr", amr}, Case{"text", Data{'h', 'i'}}, Case{"cut caf", cafHuge},
                        Case{"float wav", wavFloat}, Case{"too big", tooBig}}) {
    std::string why;
    EXPECT_FALSE(AudioFile::decode(c.bytes, &why)) << c.name;
    // Each refusal must also give a reason.
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(AudioPlayerTest, PlaysWavIntoTheSinkAndFinishesOnTheClock) {
  ManualClockScope clock;
  auto sink = std::make_shared<CapturingAudioSink>();
  AudioOutput::setSink(sink);
  const PcmBuffer pcm = ramp(4000);  // half a second
  auto player = AudioPlayer::createWithData(AudioFile::wavData(pcm));
  auto events = std::make_shared<PlayerEvents>();
  player->setDelegate(events);
  EXPECT_DOUBLE_EQ(player->duration(), 0.5);
  ASSERT_TRUE(player->prepareToPlay());
  ASSERT_TRUE(player->play());

  // Halfway through, the player is still running, and its position follows the manual clock.
  clock.clock().advanceSeconds(0.25);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_NEAR(player->currentTime(), 0.25, 1e-3);
  EXPECT_EQ(events->finished, 0);

  // The second quarter second reaches the end. The player must report one successful finish on the
  // main thread, and the sink must hold exactly the file's samples.
  clock.clock().advanceSeconds(0.25);
  EXPECT_EQ(events->finished, 1);
  EXPECT_TRUE(events->success);
  EXPECT_TRUE(events->onMain);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(sink->samples(), pcm.samples);
  EXPECT_EQ(sink->sampleRate(), 8000);

  // More time passing brings no second finish call.
  clock.clock().advanceSeconds(1);
  EXPECT_EQ(events->finished, 1);
}

TEST(AudioPlayerTest, LoopsPausesAndScalesByVolume) {
  ManualClockScope clock;
  auto sink = std::make_shared<CapturingAudioSink>();
  AudioOutput::setSink(sink);
  const PcmBuffer pcm = ramp(800);  // 0.1 s
  auto player = AudioPlayer::createWithData(AudioFile::cafData(pcm));
  auto events = std::make_shared<PlayerEvents>();
  player->setDelegate(events);
  // Two extra loops mean three passes of 0.1 s, which is 2400 samples in all.
  player->setNumberOfLoops(2);
  player->setVolume(0.5f);
  player->play();
  clock.clock().advanceSeconds(0.15);
  player->pause();
  clock.clock().advanceSeconds(1);
  // 0.15 s at 8000 Hz is 1200 samples, and the second of paused time adds none.
  EXPECT_EQ(sink->samples().size(), 1200u);
  EXPECT_EQ(events->finished, 0);
  player->play();
  clock.clock().advanceSeconds(0.15);
  EXPECT_EQ(events->finished, 1);
  const auto out = sink->samples();
  ASSERT_EQ(out.size(), 2400u);
  // Every 97th output sample is compared with the source at half volume, wrapping every 800
  // samples, within one step of rounding.
  for (size_t i = 0; i < out.size(); i += 97) EXPECT_NEAR(out[i], pcm.samples[i % 800] * 0.5, 1) << i;

  // Looping for ever never finishes.
  player->setNumberOfLoops(-1);
  // Five simulated seconds later, the player is still playing and the finish count has not
  // changed.
  player->play();
  clock.clock().advanceSeconds(5);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(events->finished, 1);
  player->stop();
}

TEST(AudioPlayerTest, OtherBytesFailToPrepare) {
  ErrorInfo error;
  // Unknown bytes still produce a player object, with the unsupported-format code in the error.
  // That player refuses to prepare or play and has zero duration.
  auto player = AudioPlayer::createWithData(Data{'#', '!', 'A', 'M', 'R', '\n'}, &error);
  ASSERT_TRUE(player);
  EXPECT_EQ(error.code, AudioPlayer::kUnsupportedFormatError);
  EXPECT_FALSE(player->prepareToPlay());
  EXPECT_FALSE(player->play());
  EXPECT_EQ(player->duration(), 0);

  ErrorInfo missing;
  // A missing file also yields an object that cannot prepare, with a description in the error.
  auto none = AudioPlayer::createWithContentsOfFile((platform::testing::tempDir() / "nope.caf").string(), &missing);
  EXPECT_FALSE(none->prepareToPlay());
  EXPECT_FALSE(missing.localizedDescription.empty());
}

TEST(AudioPlayerTest, InterruptionPausesAndTellsTheDelegate) {
  ManualClockScope clock;
  // 8000 frames is one second of sound, so 0.2 s falls well inside it.
  auto player = AudioPlayer::createWithData(AudioFile::wavData(ramp(8000)));
  auto events = std::make_shared<PlayerEvents>();
  player->setDelegate(events);
  player->play();
  clock.clock().advanceSeconds(0.2);
  AudioSession::sharedInstance().beginInterruption();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(events->began, 1);
  // The host ends it from its own thread: the player hears of it on the main thread.
  std::thread([] { AudioSession::sharedInstance().endInterruption(); }).join();
  // An interruption ended from another thread is not seen until the main run loop is drained.
  EXPECT_EQ(events->ended, 0);
  RunLoop::main()->drain();
  EXPECT_EQ(events->ended, 1);
  player->play();
  // Playing again resumes at the paused position, 0.2 s.
  EXPECT_NEAR(player->currentTime(), 0.2, 1e-3);
}

TEST(AudioSessionTest, InterruptionsFromManyThreadsMakeOneSessionAndOneChangeEach) {
  // The reset makes the first sharedInstance call happen inside the threads.
  AudioSession::resetForTesting();
  std::atomic<int> ready{0};
  std::vector<AudioSession*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      ready++;
      while (ready.load() < static_cast<int>(seen.size())) std::this_thread::yield();
      seen[i] = &AudioSession::sharedInstance();
      seen[i]->beginInterruption();
    });
  }
  for (auto& t : threads) t.join();
  // All eight threads must have received the same session.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), seen[0]), static_cast<long>(seen.size()));
  EXPECT_EQ(&AudioSession::sharedInstance(), seen[0]);
  std::vector<bool> heard;
  // The listener is added after the threads finish and hears the change on drain: exactly one
  // beginning for eight calls.
  AudioSession::sharedInstance().addInterruptionListener([&](bool began) { heard.push_back(began); });
  RunLoop::main()->drain();
  EXPECT_EQ(heard, std::vector<bool>{true});  // one beginning, whichever thread won
  EXPECT_TRUE(AudioSession::sharedInstance().isInterrupted());
}

TEST(AudioSessionTest, CategoryRouteAndRefusal) {
  auto& session = AudioSession::sharedInstance();
  // Playback routes to the loudspeaker, and play-and-record routes to the earpiece.
  EXPECT_TRUE(session.setCategory(AudioSession::kCategoryPlayback));
  EXPECT_EQ(session.route(), AudioSession::Route::Loudspeaker);
  EXPECT_TRUE(session.setCategory(AudioSession::kCategoryPlayAndRecord));
  EXPECT_EQ(session.route(), AudioSession::Route::Earpiece);
  // The next change fails with this error and leaves the category as it was. An unknown category
  // name also fails.
  session.refuseNextChange(ErrorInfo{"NSOSStatusErrorDomain", 560030580, "busy"});
  ErrorInfo error;
  EXPECT_FALSE(session.setCategory(AudioSession::kCategoryAmbient, &error));
  EXPECT_EQ(error.localizedDescription, "busy");
  EXPECT_EQ(session.category(), AudioSession::kCategoryPlayAndRecord);
  EXPECT_FALSE(session.setCategory("bogus", &error));
  EXPECT_TRUE(session.setActive(true));
  EXPECT_TRUE(session.isActive());
}

class RecorderTest : public ::testing::Test {
 protected:
  std::string path = (platform::testing::tempDir() / "Caches" / "th_msg_audio_file.caf").string();
  // The accepted settings are linear PCM, 8000 Hz, mono and 16-bit. The refusal test copies them
  // and changes one key at a time.
  Value settings = Value(Value::Dictionary{
      {Value(AudioRecorder::kFormatIDKey), Value(AudioRecorder::kAudioFormatLinearPCM)},
      {Value(AudioRecorder::kSampleRateKey), Value(8000.0)},
      {Value(AudioRecorder::kNumberOfChannelsKey), Value(1)},
      {Value(AudioRecorder::kLinearPCMBitDepthKey), Value(16)},
  });
};

TEST_F(RecorderTest, OneSecondOfToneIsAValidCafFile) {
  ManualClockScope clock;
  // A 440 Hz sine with amplitude 16384, about half of full scale.
  AudioInput::setSource(AudioInputSource::tone(440, 16384));
  ErrorInfo error;
  auto recorder = AudioRecorder::create(path, settings, &error);
  ASSERT_TRUE(recorder) << error.localizedDescription;
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  ASSERT_TRUE(recorder->prepareToRecord());
  ASSERT_TRUE(recorder->record());
  // One simulated second at 8000 Hz, so the file must hold 8000 samples.
  clock.clock().advanceSeconds(1);
  recorder->stop();
  // The finish is posted to the main queue, so it arrives only on the drain below.
  EXPECT_EQ(events->finished, 0);  // told on the main queue, after the caller
  RunLoop::main()->drain();
  EXPECT_EQ(events->finished, 1);
  EXPECT_TRUE(events->success);

  auto bytes = FileManager::contentsAtPath(path);
  ASSERT_TRUE(bytes);
  const CafChunks caf = readCaf(*bytes);
  // The recorder must write desc, free and data chunks, in that order.
  EXPECT_EQ(caf.types, (std::vector<std::string>{"desc", "free", "data"}));
  EXPECT_EQ(caf.rate, 8000);
  EXPECT_EQ(caf.channels, 1u);
  EXPECT_EQ(caf.bits, 16u);
  EXPECT_EQ(caf.flags, 2u);
  ASSERT_EQ(caf.samples.size(), 8000u);
  // Sample 10 is 16384·sin(2π·440·10/8000) = 16384·sin(1.1π) ≈ -5063.
  EXPECT_NEAR(caf.samples[10], 16384 * std::sin(2 * M_PI * 440 * 10 / 8000.0), 1);

  // These checks run only where sox is installed; soxi prints the rate, the channel count and the
  // sample count.
  if (run("command -v sox").empty()) GTEST_SKIP() << "sox is not installed";
  EXPECT_EQ(run("soxi -r '" + path + "'"), "8000\n");
  EXPECT_EQ(run("soxi -c '" + path + "'"), "1\n");
  EXPECT_EQ(run("soxi -s '" + path + "'"), "8000\n");
  const std::string wav = (platform::testing::tempDir() / "out.wav").string();
  // sox must convert the file without error, and the WAV it writes must decode to the same
  // samples.
  EXPECT_EQ(std::system(("sox -q '" + path + "' '" + wav + "'").c_str()), 0);
  auto converted = AudioFile::decode(*FileManager::contentsAtPath(wav));
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->samples, caf.samples);
}

TEST_F(RecorderTest, MetersAKnownToneAndStopsAtTheMaximumDuration) {
  ManualClockScope clock;
  AudioInput::setSource(AudioInputSource::tone(400, 16384));
  auto recorder = AudioRecorder::create(path, settings);
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  recorder->setMeteringEnabled(true);
  // The recorder stops itself after 0.5 s, which the 0.1 + 0.1 + 0.3 s of clock below reaches.
  ASSERT_TRUE(recorder->recordForDuration(0.5));
  clock.clock().advanceSeconds(0.1);
  recorder->updateMeters();
  // The peak of amplitude 16384 is 20·log10(16384/32767) ≈ -6.02 dB. The average is the sine's
  // RMS, amplitude/√2, which is about -9.03 dB.
  EXPECT_NEAR(recorder->peakPowerForChannel(0), 20 * std::log10(16384 / 32767.0), 0.05);
  EXPECT_NEAR(recorder->averagePowerForChannel(0), 20 * std::log10(16384 / 32767.0 / std::sqrt(2.0)), 0.05);
  AudioInput::setSource(AudioInputSource::silence());
  clock.clock().advanceSeconds(0.1);
  recorder->updateMeters();
  // After 0.1 s of silence, the peak falls to the floor kMinPower.
  EXPECT_EQ(recorder->peakPowerForChannel(0), AudioRecorder::kMinPower);

  // Reaching 0.5 s finishes once and stops without a stop call. 0.5 s at 8000 Hz is 4000 frames.
  clock.clock().advanceSeconds(0.3);
  EXPECT_EQ(events->finished, 1);
  EXPECT_FALSE(recorder->isRecording());
  auto pcm = AudioFile::decode(*FileManager::contentsAtPath(path));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->frameCount(), 4000);
}

TEST_F(RecorderTest, RecordsFromAWavFileAndRefusesOtherFormats) {
  ManualClockScope clock;
  const PcmBuffer source = ramp(16000, 16000);  // 1 s at 16 kHz, taken at every other sample
  AudioInput::setSource(AudioInputSource::fromFileData(AudioFile::wavData(source)));
  auto recorder = AudioRecorder::create(path, settings);
  recorder->record();
  // 0.5 s at the recorder's 8000 Hz is 4000 frames. From a 16 kHz source, frame i must be source
  // sample 2i, checked every 333rd frame.
  clock.clock().advanceSeconds(0.5);
  recorder->stop();
  auto pcm = AudioFile::decode(*FileManager::contentsAtPath(path));
  ASSERT_TRUE(pcm);
  ASSERT_EQ(pcm->frameCount(), 4000);
  for (int i = 0; i < 4000; i += 333) EXPECT_EQ(pcm->samples[static_cast<size_t>(i)], source.samples[static_cast<size_t>(2 * i)]);

  // Each case changes one key of the accepted settings: the format id, a 24-bit depth, or six
  // channels. Each must make create fail with a description.
  for (auto [key, value] : {std::pair{AudioRecorder::kFormatIDKey, Value(1633772320)},
                            std::pair{AudioRecorder::kLinearPCMBitDepthKey, Value(24)},
                            std::pair{AudioRecorder::kNumberOfChannelsKey, Value(6)}}) {
    Value s = settings;
    s.mutableDictionary()[Value(key)] = value;
    ErrorInfo error;
    EXPECT_FALSE(AudioRecorder::create(path, s, &error)) << key;
    EXPECT_FALSE(error.localizedDescription.empty());
  }
}

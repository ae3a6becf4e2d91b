// Every chat test starts with no voice player and no audio sink.
#include "app/chat/voice/SNSAmrAudioPlayer.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/testing/TestSupport.h"

namespace {
[[maybe_unused]] const bool kVoiceTestResetRegistered = [] {
  platform::testing::addResetHook([] {
    SNSAmrAudioPlayer::resetForTesting();
    platform::AudioOutput::resetForTesting();
    platform::AudioSession::resetForTesting();
  });
  return true;
}();
}  // namespace

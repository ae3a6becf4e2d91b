// Every media test starts with no sink, a silent microphone and a fresh audio session.
#include "platform/media/AudioInput.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioServices.h"
#include "platform/media/AudioSession.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/MessageComposeViewController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/MotionManager.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"

namespace {
// Runs once during static initialization, before any test, to register the reset hook. The bool
// exists only so the lambda is called.
[[maybe_unused]] const bool kRegistered = [] {
  // The hook resets each media service's test state in turn.
  platform::testing::addResetHook([] {
    platform::Application::resetForTesting();
    platform::AudioSession::resetForTesting();
    platform::AudioOutput::resetForTesting();
    platform::AudioInput::resetForTesting();
    platform::AudioServices::resetForTesting();
    platform::MotionFeed::resetForTesting();
    platform::MessageComposeViewController::resetForTesting();
    platform::CaptureDevice::resetForTesting();
    platform::CaptureDeviceInput::resetForTesting();
    platform::ImagePickerController::resetForTesting();
    // Puts the photo library under the temp directory every time, so saves and albums never leak
    // between tests.
    platform::PhotoLibrary::setRootPath((platform::testing::tempDir() / "PhotoLibrary").string());
  });
  return true;
}();
}  // namespace

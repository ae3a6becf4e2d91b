// Every test starts without the shell's singletons and without the emoji packages' (the download
// manager waits for an installation still running on its queue).

#include "app/shell/tests/ShellResetHooks.cpp"

#include "app/richtext/SNSEmojiSelectControl.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/THEmojiService.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/ui/AlertView.h"

namespace {
const bool kEmojiResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    THEmojiDownloadManager::resetForTesting();
    THEmojiDataBase::resetForTesting();
    THEmojiService::resetForTesting();
    SNSEmojiButtion::setResourceSource(nullptr);
    platform::AlertView::resetForTesting();
    // Pictures and emoji tables of the app's bundle, wherever the test runs from.
    platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
    SNSLumoEmojiUtil::resetForTesting();
  });
  return true;
}();
}  // namespace

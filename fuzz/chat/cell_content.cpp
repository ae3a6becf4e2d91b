// What the chat rows read from the partner's messages: a poke's fields, a quick reply's status
// number, a picture's or big emoji's size from its richval, and an animated picture decoded within
// a row's bound of frames. Nothing crashes, sizes stay finite and the frames stay within the bound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THInteractCellFactories.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/plugins/THQuickReplyConfigs.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"

namespace {
constexpr size_t kCellContentFuzzMaxBytes = 256 * 1024;
constexpr int64_t kCellContentFuzzFrameBound = 1024 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::setLogLevel(platform::LogLevel::Error);
    return true;
  }();
  (void)quiet;
  if (size > kCellContentFuzzMaxBytes) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto fields = THPokeMessageCellFactory::pokeFields(text);
  if (fields.empty()) __builtin_trap();
  (void)THQuickReplyConfigs::textWithQuickReplyIdentifier(text);
  (void)THQuickReplyConfigs::imageNameWithQuickReplyIdentifier(text);

  THImageAttachment picture(std::string("http://127.0.0.1/f/p"), text);
  const auto box = THImageMessageCellFactory::contentSizeForPictureSize(picture.size.width, picture.size.height);
  if (!std::isfinite(box.width) || !std::isfinite(box.height) || box.width < 0 || box.height < 0) __builtin_trap();
  THEmojiAttachment emoji(std::string("http://127.0.0.1/e.gif"), text);
  (void)emoji;

  const auto frames = THMessageImageView::framesWithData(platform::Data(data, data + size), kCellContentFuzzFrameBound);
  if (frames.images.size() > 1) {
    const auto& first = frames.images.front();
    const int64_t frameBytes = static_cast<int64_t>(first->pixelWidth()) * first->pixelHeight() * 4;
    if (static_cast<int64_t>(frames.images.size()) * frameBytes > kCellContentFuzzFrameBound) __builtin_trap();
  }
  return 0;
}

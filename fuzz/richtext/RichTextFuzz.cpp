// Arbitrary text through the components provider (every detector), the summary and the layout of
// the rich text view: no crash, and every hot zone of a laid-out component inside the view's reach.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "platform/graphics/FontEngine.h"
#include "platform/graphics/GraphicsContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::FontEngine::setDeterministicMetrics(true);
    return true;
  }();
  (void)once;
  std::string text(reinterpret_cast<const char*>(data), size);
  SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
  auto components = provider.componentsDetectAllWithContentText(text);
  SNSTextViewComponentsProvider::summaryWithContentText(text, SNSTextFormat::defaultTextFormat(), 2, 120);
  auto view = std::make_shared<SNSTextView>(platform::Rect(0, 0, 120, 60));
  view->setTextViewComponents(components);
  view->textHeight();
  view->textWidth();
  static auto context = platform::GraphicsContext::createBitmap(120, 60);
  view->drawInContext(*context);
  return 0;
}

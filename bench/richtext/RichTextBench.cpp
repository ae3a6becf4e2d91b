// Measuring a chat list: 400 chat texts of mixed length (emoji codes, links, Chinese) detected
// into components and laid out to their heights with the real font, as the chat list measures
// its rows. The target is the 400 within one 16 ms frame; the time is also reported per text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "platform/graphics/GraphicsSettings.h"

namespace {

std::vector<std::string> chatTexts() {
  const std::vector<std::string> pieces = {
      "好的", "[em]e100[/em]", "今天晚上一起吃饭吧", "ok see you", "[em]s1[/em][em]s2[/em]",
      "看这个 http://twyn.example.com/love/2026?id=12345 ", "哈哈哈哈哈哈", "[微笑]", "记得带伞，外面下雨了",
      "I miss you so much", "[em]e8001[/em]", "电话 13800138000 ",
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string t;
    int n = 1 + (i * 7) % 9;  // 1 to 9 pieces: short replies to long messages
    for (int k = 0; k < n; ++k) t += pieces[(i + k * 5) % pieces.size()];
    texts.push_back(std::move(t));
  }
  return texts;
}

void BM_ChatListRowHeights(benchmark::State& state) {
  platform::GraphicsSettings::setBundleDirectory(std::string(TWYN_SOURCE_DIR) + "/resources");
  const auto texts = chatTexts();
  SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
  double total = 0;
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto view = std::make_shared<SNSTextView>();
      view->setTextViewComponents(provider.componentsDetectDefaultWithContentText(text));
      view->maxTextWidth = 200;
      total += view->textWidth() + view->textHeight();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  // Seconds per text (shown with an SI prefix: "u" is microseconds).
  state.counters["per_text"] = benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChatListRowHeights)->Unit(benchmark::kMillisecond);

// One long text of N emoji codes (16,000 codes is 208 KB), detected and laid out: the time per
// code should stay flat from 1,000 to 16,000 codes (a pass over the matches is linear).
void BM_LongTextOfEmojiCodes(benchmark::State& state) {
  platform::GraphicsSettings::setBundleDirectory(std::string(TWYN_SOURCE_DIR) + "/resources");
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "[em]e100[/em]";
  SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
  double total = 0;
  for (auto _ : state) {
    auto view = std::make_shared<SNSTextView>();
    view->setTextViewComponents(provider.componentsDetectDefaultWithContentText(text));
    view->maxTextWidth = 200;
    total += view->textWidth() + view->textHeight();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_code"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LongTextOfEmojiCodes)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

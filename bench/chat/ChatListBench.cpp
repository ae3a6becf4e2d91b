// The chat list against one 16 ms frame, with 10,000 messages paged in (and their time points):
//   BM_ScrollFrame      one frame of scrolling: the offset moves by 16 points and the list lays out
//                       the cells now visible (made or reused by the chat's cell factories);
//   BM_AllRowHeights    every row's height from the sizes the messages cached when first measured
//                       (what a reload asks of the list's delegate);
//   BM_PrependPage      a new page of ten older messages measured (sizes not yet cached), put in
//                       front of the rows with the offset kept, and the list reloaded.
// Prints each figure against the frame at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/THChatModule.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THInteractCellFactories.h"
#include "app/chat/cells/THListCellFactory.h"
#include "app/chat/cells/THLoadingCellFactory.h"
#include "app/chat/cells/THTimePointCellFactory.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/parser/THMessageListParser.h"
#include "bench/chat/FrameReporter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"

namespace {

// Number of messages built and parsed at setup. The rows counter in BM_ScrollFrame reports the
// parsed row count, not this constant.
constexpr int kPagedIn = 10000;
// Messages per page in BM_PrependPage. Each iteration lowers nextOlder by this amount.
constexpr int kPage = 10;

// Acts as both the table's data source and its delegate. Every answer comes from
// THListCellFactory's static helpers, given the factory list and the current rows. Replacing rows
// and calling reloadData is therefore all it takes to change what the table shows.
class ChatListBenchList : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  ChatListBenchList() {
    // This one vector is passed to every height and cell query, including the measuring loops that
    // call the helpers directly.
    factories = {std::make_shared<THEmojiMessageCellFactory>(), std::make_shared<THTextMessageCellFactory>(),
                 std::make_shared<THImageMessageCellFactory>(), std::make_shared<THAudioMessageCellFactory>(),
                 std::make_shared<THTimePointCellFactory>(),    std::make_shared<THInteractMessageCellFactory>(),
                 std::make_shared<THPokeMessageCellFactory>(),  std::make_shared<THQuickReplyMessageCellFactory>(),
                 std::make_shared<THLoadingCellFactory>()};
  }
  // The section argument is ignored, so the single section's count is simply the size of rows.
  int64_t tableViewNumberOfRowsInSection(platform::TableView&, int64_t) override {
    return static_cast<int64_t>(rows.size());
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                         const platform::IndexPath& path) override {
    return THListCellFactory::heightWithFactories(factories, path, rows);
  }
  // The table is passed through so the helper can hand out a cell from it for this row.
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override {
    return THListCellFactory::cellWithFactories(factories, table, rows, path);
  }

  std::vector<std::shared_ptr<THListCellFactory>> factories;
  THListRows rows;
};

// Builds message n, dated 60 s per step of n, so a larger n is later and a negative n (used by
// BM_PrependPage) is earlier than message 0. Odd n is an owner message from "10001"; even n comes
// from "10002". For example, n = 5 gives date base + 300, id "S5", owner, and the long text
// because 5 % 3 == 2.
std::shared_ptr<THMessage> chatListBenchMessage(int n) {
  auto m = THMessageDataBase::sharedDataBase()->newMessage();
  m->setDate(platform::Date(1700000000.0 + 60.0 * n));
  m->setIdentifier("S" + std::to_string(n));
  // Texts of one to three lines, some with an emoji.
  std::string text = "message " + std::to_string(n);
  // n % 3 picks the length: 0 leaves the plain text, 1 adds emoji markup and a short phrase, 2
  // adds a long sentence.
  if (n % 3 == 1) text += " [em]e100[/em] 晚上一起吃饭吗";
  if (n % 3 == 2) text += " 今天下班早点回来，我们去看电影，然后在楼下那家店吃宵夜好不好";
  m->setContent(text);
  m->setUin(n % 2 ? "10001" : "10002");
  m->isOwnerMessage = n % 2 != 0;
  m->setType(1);
  m->setState(2);
  return m;
}

// The default member initializers below run before this body, so the table, screen and list
// already exist when the body wires them together.
struct ChatListBenchScreen {
  ChatListBenchScreen() {
    // The process id in the directory name keeps concurrent runs from sharing a sandbox or
    // database file.
    auto root = std::filesystem::temp_directory_path() / ("twyn-bench-chat-list-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THChatModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    // Aborts rather than run the benchmarks without an open store.
    if (!SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite")) std::abort();
    std::vector<std::shared_ptr<THMessage>> messages;
    for (int i = 0; i < kPagedIn; ++i) messages.push_back(chatListBenchMessage(i));
    // Replaces whatever rows the list started with by the rows parsed from the messages in date
    // order.
    list->rows = THMessageListParser::messageListWithMessages(messages);
    // The table goes into the view and the controller becomes root before the data source and
    // delegate are set, and those two are set before reloadData so the reload can query them.
    screen->view()->addSubview(table);
    tester.setRootViewController(screen);
    table->setDataSource(list);
    table->setDelegate(list);
    table->reloadData();
    // Every row measured once, as scrolling through the history would have done.
    for (size_t i = 0; i < list->rows.size(); ++i)
      THListCellFactory::heightWithFactories(list->factories, platform::IndexPath::forRow(static_cast<int64_t>(i), 0),
                                             list->rows);
    // Laid out after the heights so that the first visible cells exist before any timing starts.
    table->layoutIfNeeded();
  }

  platform::UITester tester{platform::UITester::ClockMode::Manual};
  std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
  // The 392-point bounds height is what BM_ScrollFrame subtracts to find its scroll limit.
  std::shared_ptr<platform::TableView> table = std::make_shared<platform::TableView>(platform::Rect(0, 44, 320, 392));
  std::shared_ptr<ChatListBenchList> list = std::make_shared<ChatListBenchList>();
  // Index of the newest message not yet prepended. The first page is therefore n = -10..-1, after
  // which this becomes -11 and the next page is -20..-11.
  int nextOlder = -1;
};

// Built on first use and never destroyed, so all three benchmarks share one screen. Rows added by
// BM_PrependPage stay for any benchmark run after it.
ChatListBenchScreen& chatListBench() {
  static ChatListBenchScreen* screen = new ChatListBenchScreen();
  return *screen;
}

void BM_ScrollFrame(benchmark::State& state) {
  auto& bench = chatListBench();
  // Largest offset that still shows the last row, taken once before the loop. For example, a
  // content height of 50,000 gives 49,608.
  const double limit = bench.table->contentSize().height - bench.table->bounds().height();
  double y = 0;
  for (auto _ : state) {
    y += 16;
    // Past the limit the offset wraps to the top, so that one frame jumps instead of moving 16
    // points.
    if (y > limit) y = 0;
    bench.table->setContentOffset({0, y});
    bench.table->layoutIfNeeded();
    benchmark::DoNotOptimize(bench.table->visibleCells().size());
  }
  // Read after the loop, so these counters describe the last frame laid out.
  state.counters["visible_cells"] = static_cast<double>(bench.table->visibleCells().size());
  state.counters["rows"] = static_cast<double>(bench.list->rows.size());
}

// Asks every row's height through the helper directly, bypassing the table. The running total is
// kept alive so the calls cannot be dropped.
void BM_AllRowHeights(benchmark::State& state) {
  auto& bench = chatListBench();
  for (auto _ : state) {
    double total = 0;
    for (size_t i = 0; i < bench.list->rows.size(); ++i)
      total += THListCellFactory::heightWithFactories(
          bench.list->factories, platform::IndexPath::forRow(static_cast<int64_t>(i), 0), bench.list->rows);
    benchmark::DoNotOptimize(total);
  }
}

void BM_PrependPage(benchmark::State& state) {
  auto& bench = chatListBench();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::shared_ptr<THMessage>> page;
    // Building the page is untimed. The timed part is parsing, measuring, merging, reloading and
    // restoring the offset.
    for (int i = 0; i < kPage; ++i) page.push_back(chatListBenchMessage(bench.nextOlder - kPage + 1 + i));
    bench.nextOlder -= kPage;
    state.ResumeTiming();
    THListRows front = THMessageListParser::messageListWithMessages(page);
    double grown = 0;
    // Measured before the merge, while index i in front is still the new row's own index.
    for (size_t i = 0; i < front.size(); ++i)
      grown += THListCellFactory::heightWithFactories(bench.list->factories,
                                                      platform::IndexPath::forRow(static_cast<int64_t>(i), 0), front);
    // Read before the reload, while the old rows are still shown.
    platform::Point offset = bench.table->contentOffset();
    // Copies every existing row behind the new ones, so the copy grows with each of the 50
    // iterations.
    front.insert(front.end(), bench.list->rows.begin(), bench.list->rows.end());
    bench.list->rows = std::move(front);
    // Shifting by the new rows' total height keeps the same rows on screen. For example, offset
    // 1,000 plus 640 points of new rows gives 1,640.
    offset.y += grown;
    bench.table->reloadData();
    // Set after reloadData so that the offset applies to the grown content.
    bench.table->setContentOffset(offset);
    bench.table->layoutIfNeeded();
  }
}

BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllRowHeights)->Unit(benchmark::kMillisecond);
// A fixed 50 iterations, so the history grows by a known 500 messages in all.
BENCHMARK(BM_PrependPage)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // After Google Benchmark's table, this reporter prints each figure against a 16 ms frame.
  ChatFrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

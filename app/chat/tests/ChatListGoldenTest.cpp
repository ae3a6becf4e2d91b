// A sample chat list drawn by the factories in the chat screen's order: the loading row, time
// headers, both sides, every kind of row, and the sending, failed and unread marks. Its pictures
// and portraits are in the resource cache already, as after an earlier visit.

#include <gtest/gtest.h>

#include <fstream>

#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THLoadingCellFactory.h"
#include "app/chat/cells/THInteractCellFactories.h"
#include "app/chat/cells/THTimePointCellFactory.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/plugins/THQuickReplyConfigs.h"
#include "app/chat/tests/CellTestSupport.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::IndexPath;
using platform::Rect;

// Reads the whole file as bytes, with the path taken from the source tree; a file that fails to
// open gives empty data, not an error.
platform::Data chatListGoldenFile(const std::string& path) {
  std::ifstream in((platform::testing::sourceDir() / path).string(), std::ios::binary);
  return platform::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The chat screen's part that matters here: rows measured and drawn by the first factory that
// accepts them.
class ChatListGoldenSource : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  // The table has one section, so the section argument is ignored and every row of `rows` is in
  // it.
  int64_t tableViewNumberOfRowsInSection(platform::TableView&, int64_t) override {
    return static_cast<int64_t>(rows.size());
  }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const IndexPath& path) override {
    // Cells and heights both go through the same factory list and rows, so each row is drawn by
    // the factory that measured it.
    return THListCellFactory::cellWithFactories(factories, table, rows, path);
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const IndexPath& path) override {
    return THListCellFactory::heightWithFactories(factories, path, rows);
  }
  // When more than one factory accepts a row, this order decides which one draws it, so reordering
  // the list can change the golden image.
  std::vector<std::shared_ptr<THListCellFactory>> factories = {
      std::make_shared<THEmojiMessageCellFactory>(),    std::make_shared<THTextMessageCellFactory>(),
      std::make_shared<THImageMessageCellFactory>(),    std::make_shared<THAudioMessageCellFactory>(),
      std::make_shared<THTimePointCellFactory>(),       std::make_shared<THInteractMessageCellFactory>(),
      std::make_shared<THPokeMessageCellFactory>(),     std::make_shared<THQuickReplyMessageCellFactory>(),
      std::make_shared<THLoadingCellFactory>(),
  };
  // Filled by the test before `reloadData`; the table reads it only through the calls above.
  THListRows rows;
};

TEST(ChatListGoldenTest, ASampleListOfEveryKindOnBothSides) {
  // A fixed time zone and clock make the time headers come out the same on every machine; the time
  // zone is reset at the end.
  platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
  platform::ManualClockScope clock(1797127200);  // 2026-12-13 10:00 in Shanghai
  // The owner is sex 2, so `setUpCouple` gives the partner sex 1.
  celltest::setUpCouple(2);
  // Clears quick-reply settings that earlier tests may have left, since they can change how
  // quick-reply rows draw.
  THQuickReplyConfigs::resetForTesting();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // These addresses serve only as keys into the resource cache seeded below, so each row's picture
  // address must match one of them exactly.
  const std::string base = "http://127.0.0.1:9/";
  home->userInfo->setPortraitUrl(base + "head/10001");
  home->pairInfo->setPortraitUrl(base + "head/10002");
  auto cache = SLResourceManager::sharedManager();
  cache->cacheData(chatListGoldenFile("devserver/fixtures/album/head.png"), base + "head/10001");
  cache->cacheData(chatListGoldenFile("devserver/fixtures/chat/poke.png"), base + "head/10002");
  // The picture row's address is base + "f/abc/p"; its bytes are cached under that address with
  // "200" appended.
  cache->cacheData(chatListGoldenFile("devserver/fixtures/chat/photo200"), base + "f/abc/p200");
  cache->cacheData(chatListGoldenFile("devserver/fixtures/chat/emoji.gif"), base + "e/1.gif");

  // Replaces the fixed date that `celltest::message` sets, so rows sort under the right time
  // headers.
  auto at = [](std::shared_ptr<THMessage> m, double seconds) {
    m->setDate(platform::Date(seconds));
    return m;
  };
  // Must equal the manual clock's time, so every offset below counts back from the clock's now.
  const double now = 1797127200;
  auto source = std::make_shared<ChatListGoldenSource>();
  // First header: now − 10·3600 − 1200 = 1797090000, which is 00:20 in Shanghai on the same day.
  // The second header is ten minutes before now. States 3 and 1 on the last two rows differ from
  // the default of 2.
  source->rows = {
      THLoadingPlaceHolder::sharedPlaceHolder(),
      std::make_shared<THMessageTimePoint>(platform::Date(now - 10 * 3600 - 1200)),
      at(celltest::message(1, "10002", 2, std::nullopt, "晚安[em]e100[/em] 明天见"), now - 10 * 3600 - 1200),
      at(celltest::message(1, "10002", 2, 1, "", "", R"([{"duration":6,"id":"v1"}])"), now - 10 * 3600 - 1100),
      at(celltest::message(4, "10002", 2, std::nullopt, "3|想你了"), now - 10 * 3600 - 1000),
      std::make_shared<THMessageTimePoint>(platform::Date(now - 600)),
      at(celltest::message(2, "10002", 2, std::nullopt, "你们已经在一起 100 天了"), now - 600),
      at(celltest::message(1, "10001", 2, 0, "", base + "f/abc/p", R"([{"width":120,"height":80}])"), now - 590),
      at(celltest::message(7, "10001", 2, 2, "emoji://send/1,2", base + "e/1.gif",
                           R"([{"width":64,"height":64,"emojitype":2}])"),
         now - 580),
      at(celltest::message(5, "10001", 2, std::nullopt, "3"), now - 570),
      at(celltest::message(1, "10001", 3, 1, "", "", R"([{"duration":2,"id":"v2"}])"), now - 560),
      at(celltest::message(1, "10001", 1, std::nullopt, "马上到家，等我一起吃饭"), now - 550),
  };
  // The table is made as tall as all rows together, so no row is scrolled out of view.
  double height = 0;
  for (size_t i = 0; i < source->rows.size(); ++i) {
    height += THListCellFactory::heightWithFactories(source->factories, IndexPath::forRow(static_cast<int64_t>(i), 0),
                                                     source->rows);
  }
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, 320, height));
  table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(platform::Color::hex(0xfbf4f1));
  table->setDataSource(source);
  table->setDelegate(source);
  table->reloadData();
  table->layoutIfNeeded();
  // Every row got a visible cell; a row short of height would fail here, before the image is
  // compared.
  ASSERT_EQ(table->visibleCells().size(), source->rows.size());
  // Renders at scale 2, so the image is 640 pixels wide.
  auto shot = platform::ViewRenderer::imageOfView(*table, 2);
  ASSERT_TRUE(shot);
  platform::testing::expectMatchesGolden(*shot, platform::testing::sourceDir() / "app/chat/tests/goldens/chatlist.png");
  // Restores the default calendar settings so that later tests don't inherit the Shanghai time
  // zone.
  platform::Calendar::resetDefaults();
}

}  // namespace

/*
 * Tests the paged emoji keyboard, built from bundle config files written for each test. It checks
 * how many pages each tab gets and how many emoji and delete buttons land on each page, when the
 * page control turns over, and which text, type and action each button press and the send button
 * pass to the delegate. Each config is generated with a chosen number of entries, so page
 * boundaries can be hit exactly.
 */
#include "app/richtext/SNSEmSelectView.h"

#include <gtest/gtest.h>

#include "app/richtext/tests/RichTextTestSupport.h"

using platform::Rect;
using richtext_test::BundleFixture;

namespace {

// Writes an emConfig with lumo entries named n0, n1… with codes e0, e1…, empty lover lists and one
// other emoji. A comma goes before every entry but the first, so a lumo of 0 gives an empty array.
std::string emConfigWith(int lumo) {
  std::string em;
  for (int i = 0; i < lumo; ++i) em += std::string(i ? "," : "") + "[\"n" + std::to_string(i) + "\", \"e" + std::to_string(i) + "\"]";
  return "{\"em\": [" + em + "], \"loverem\": [], \"boy\": [], \"girl\": [], \"doodle\": [], \"otherEm\": [[\"晴\", \"o1\"]]}";
}

std::string gifConfigWith(int gifs) {
  std::string list;
  for (int i = 0; i < gifs; ++i) list += std::string(i ? "," : "") + "[\"g" + std::to_string(i) + "\", \"c" + std::to_string(i) + "\"]";
  return "{\"gif_cartoon\": [" + list + "]}";
}

// Pages and, per page, the emoji and delete buttons on it.
std::vector<std::pair<int, int>> pagesOf(const platform::ScrollView& scroll) {
  // The page count is the content width divided by the 320-point page. A button whose x falls past
  // the last page makes the whole result empty. Type 1 buttons count as delete keys and all others
  // as emoji.
  std::vector<std::pair<int, int>> pages(static_cast<size_t>(scroll.contentSize().width / 320));
  for (const auto& v : scroll.subviews()) {
    auto b = std::dynamic_pointer_cast<SNSEmBtn>(v);
    if (!b) continue;
    auto page = static_cast<size_t>(b->frame().origin.x / 320);
    if (page >= pages.size()) return {};
    (b->mEmBtnType == 1 ? pages[page].second : pages[page].first)++;
  }
  return pages;
}

struct Recorder : SNSEmSelectViewDelegate {
  std::vector<std::string> events;
  void emSelectViewDidSelectedEmoji(SNSEmSelectView&, const std::optional<std::string>& text, int32_t type,
                                    int32_t action) override {
    events.push_back(text.value_or("(none)") + " " + std::to_string(type) + " " + std::to_string(action));
  }
};

}  // namespace

class PagedKeyboard : public BundleFixture {};

TEST_F(PagedKeyboard, PagesOfEachTab) {
  using Pages = std::vector<std::pair<int, int>>;
  // A lumo page holds 23 emoji and its delete key, so 24 emoji spill one onto a second page that
  // also gets a delete key. Gif pages hold eight and have no delete key.
  struct Case {
    int lumo, gifs;
    Pages lumoPages, gifPages;
  } cases[] = {
      {23, 8, Pages{{23, 1}}, Pages{{8, 0}}},
      {24, 9, Pages{{23, 1}, {1, 1}}, Pages{{8, 0}, {1, 0}}},
      {0, 0, Pages{}, Pages{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lumo);
    write("emConfig.txt", emConfigWith(c.lumo));
    write("gifConfig.txt", gifConfigWith(c.gifs));
    auto keyboard = std::make_shared<SNSEmSelectView>(Rect(0, 0, 320, 216));
    keyboard->mLumoEmBtn = std::make_shared<platform::Button>();
    keyboard->mCartoonBtn = std::make_shared<platform::Button>();
    keyboard->loadSelectView();
    EXPECT_EQ(pagesOf(*keyboard->tab(0).scrollView), c.lumoPages);
    keyboard->changeSelectView(*keyboard->mCartoonBtn);
    EXPECT_TRUE(keyboard->tab(0).container->isHidden());
    EXPECT_EQ(pagesOf(*keyboard->tab(2).scrollView), c.gifPages);
  }
}

TEST_F(PagedKeyboard, ChoicesPagesAndSend) {
  write("emConfig.txt", emConfigWith(24));
  write("gifConfig.txt", gifConfigWith(1));
  auto keyboard = std::make_shared<SNSEmSelectView>(Rect(0, 0, 320, 216));
  auto recorder = std::make_shared<Recorder>();
  keyboard->mSelectDelegate = recorder;
  keyboard->loadSelectView();
  auto& scroll = *keyboard->tab(0).scrollView;
  // The page control turns over at half a page: offset 159 still reads page 0, and 160 reads page
  // 1.
  scroll.setContentOffset({159, 0});
  EXPECT_EQ(keyboard->tab(0).pageControl->currentPage(), 0);
  scroll.setContentOffset({160, 0});
  EXPECT_EQ(keyboard->tab(0).pageControl->currentPage(), 1);

  SNSEmBtn pastTheEnd(Rect{});
  pastTheEnd.mEmIndex = 99;
  SNSEmBtn first(Rect{});
  first.mEmIndex = 1;
  SNSEmBtn del(Rect{});
  del.mEmBtnType = 1;
  SNSEmBtn gif(Rect{});
  gif.mEmType = 2;
  gif.mEmIndex = 1;
  // Indexes are 1-based: index 1 gives n0, and gif index 1 gives g0. Index 99 yields no text, the
  // delete key reports action 1, and send reports action 2 with empty text.
  for (const SNSEmBtn* b : {&first, &pastTheEnd, &del, &gif}) keyboard->clickEmBtn(*b);
  keyboard->handleSendBtnTapped();
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"[n0] 0 0", "(none) 0 0", "(none) 0 1", "[gif:g0] 2 0", " 0 2"}));
}

// The rank lists: which parts a row shows for its record (medals, numbers, the zero picture, the
// unpaired mark, the own-row highlight, the both-played badge, the marker row), records left
// out, the global list's pinned own row, and avatars of recycled rows.

#include "Game/moatkeep/Classes/RankListView.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/tests/SceneTestSupport.h"

namespace {

using namespace cocos2d;
using Cell = CustomTableViewCell;

class RankListTest : public gametest::SceneTest {
 protected:
  // An empty scene is run so that cells and views added later sit on a running scene and can
  // request avatars.
  void SetUp() override {
    SceneTest::SetUp();
    scene = CCScene::create();
    CCDirector::sharedDirector()->runWithScene(scene);
    pass(0);
  }
  // add makes the view visible, since the tests read its parts.
  template <typename View>
  View* add(View* view) {
    scene->addChild(view);
    view->setVisible(true);
    return view;
  }
  // Collects which of the listed tags are visible; the avatar sprites are left out and checked by
  // their picture instead.
  static std::set<int> shownParts(Cell* cell) {
    std::set<int> tags;
    for (int tag : {Cell::kRankTag, Cell::kNickTag, Cell::kScoreTag, Cell::kAvatarGroupTag, Cell::kHighlightTag,
                    Cell::kGoldTag, Cell::kSilverTag, Cell::kCopperTag, Cell::kPeerNickTag, Cell::kAndTag,
                    Cell::kZeroTag, Cell::kUnbindTag, Cell::kTipsTag, Cell::kDoubleTag}) {
      if (cell->part(tag)->isVisible()) tags.insert(tag);
    }
    return tags;
  }
  CCScene* scene = nullptr;
};

TEST_F(RankListTest, EachRecordShowsItsParts) {
  // A record whose rank equals ownRank, 4 here, is the own row and gets the highlight.
  const int ownRank = 4;
  // These are the parts every paired record shows; with adds them to each case's extras.
  const std::set<int> paired = {Cell::kAvatarGroupTag, Cell::kNickTag, Cell::kAndTag, Cell::kPeerNickTag};
  auto with = [&](std::set<int> extra) {
    extra.insert(paired.begin(), paired.end());
    return extra;
  };
  const struct {
    RankInfo record;
    std::set<int> parts;
    std::string number;
  } cases[] = {
      {gametest::rankRow(1, 300, "a"), with({Cell::kGoldTag, Cell::kScoreTag, Cell::kDoubleTag}), "1"},
      {gametest::rankRow(2, 200, "b"), with({Cell::kSilverTag, Cell::kScoreTag, Cell::kDoubleTag}), "2"},
      {gametest::rankRow(3, 100, "c", 3, 10, 0), with({Cell::kCopperTag, Cell::kScoreTag}), "3"},
      {gametest::rankRow(4, 90, "d"), with({Cell::kRankTag, Cell::kScoreTag, Cell::kHighlightTag, Cell::kDoubleTag}),
       "4"},
      // A score of 0 shows the zero picture and neither medal nor number, even at rank 1.
      {gametest::rankRow(1, 0, "e", 3, 0, 0), with({Cell::kZeroTag}), "1"},
      // Not paired: the mark after the nickname, no "&" and no partner.
      {gametest::rankRow(12, 50, "f", 1),
       {Cell::kAvatarGroupTag, Cell::kNickTag, Cell::kUnbindTag, Cell::kRankTag, Cell::kScoreTag},
       "12"},
  };
  // Each case is expected to look the same in both lists, and one cell serves every case, so each
  // setUp must hide what the previous record showed.
  for (bool global : {false, true}) {
    Cell* cell = Cell::create();
    scene->addChild(cell);
    for (const auto& c : cases) {
      cell->setUp(c.record, ownRank, global);
      EXPECT_EQ(shownParts(cell), c.parts) << c.record.uinnick << " global " << global;
      // The rank text is written even where a medal or the zero picture hides it, so "1" still
      // reads for the row with score 0.
      EXPECT_EQ(textOf(cell->part(Cell::kRankTag)), c.number);
      // Scores of 0 are skipped because the zero picture replaces the number.
      if (c.record.loverscore) {
        EXPECT_EQ(textOf(cell->part(Cell::kScoreTag)), std::to_string(c.record.loverscore));
      }
      EXPECT_EQ(textOf(cell->part(Cell::kNickTag)), c.record.uinnick);
    }
    // The marker: the tips picture in the friend list, an empty row in the global one.
    cell->setUp(gametest::rankMarker(4), ownRank, global);
    EXPECT_EQ(shownParts(cell), global ? std::set<int>{} : std::set<int>{Cell::kTipsTag});
  }
}

TEST_F(RankListTest, ListsLeaveOutRecordsWithMissingFieldsAndShowTheMarkerLast) {
  auto* friends = add(FriendRankListView::create());
  // The records with score -1 and rank -1 are left out, so five records make three rows: a, c and
  // the marker.
  std::list<RankInfo> ranks = {gametest::rankRow(1, 90, "a"), gametest::rankRow(2, -1, "missing"),
                               gametest::rankRow(-1, 50, "norank"), gametest::rankRow(3, 40, "c"),
                               gametest::rankMarker(3)};
  friends->setData(ranks, 3, 3);
  ASSERT_EQ(friends->numberOfCellsInTableView(friends->table()), 3u);
  std::vector<std::string> nicks;
  for (unsigned i = 0; i < 3; ++i) {
    auto* cell = dynamic_cast<Cell*>(friends->table()->cellAtIndex(i));
    ASSERT_NE(cell, nullptr) << i;
    // The marker row reads as "<tips>" because it shows the tips picture instead of a nickname.
    nicks.push_back(cell->part(Cell::kTipsTag)->isVisible() ? "<tips>" : textOf(cell->part(Cell::kNickTag)));
  }
  EXPECT_EQ(nicks, (std::vector<std::string>{"a", "c", "<tips>"}));
  EXPECT_EQ(friends->getChildByTag(FriendRankListView::kBindTipsTag), nullptr) << "paired: no pairing tips";

  // Only the marker: one row, the tips picture; unpaired: the pairing tips and the invite button.
  auto* lonely = add(FriendRankListView::create());
  // A last argument of 1 here, against 3 above, decides whether the pairing tips and the invite
  // menu are added.
  lonely->setData({gametest::rankMarker(0)}, 0, 1);
  ASSERT_EQ(lonely->numberOfCellsInTableView(lonely->table()), 1u);
  EXPECT_EQ(shownParts(dynamic_cast<Cell*>(lonely->table()->cellAtIndex(0))), std::set<int>{Cell::kTipsTag});
  EXPECT_NE(lonely->getChildByTag(FriendRankListView::kBindTipsTag), nullptr);
  EXPECT_NE(lonely->getChildByTag(FriendRankListView::kInviteMenuTag), nullptr);
}

TEST_F(RankListTest, TheGlobalOwnRowIsPinnedOnlyWhenTheCoupleIsNotListed) {
  const struct {
    int ownRank;
    int status;
    bool pinned;
  } cases[] = {{0, 3, true}, {0, 1, true}, {2, 3, false}, {150, 3, false}};
  for (const auto& c : cases) {
    auto* global = add(GlobalRankListView::create());
    global->setData(gametest::rankList(3, c.ownRank), c.ownRank, "Ann", "Bo", 0, "http://res/head/a",
                    "http://res/head/b", 30, 20, c.status);
    EXPECT_EQ(global->header()->isVisible(), c.pinned) << c.ownRank;
    // The header cell is filled in every case, pinned or not.
    Cell* own = global->headerCell();
    EXPECT_EQ(textOf(own->part(Cell::kNickTag)), "Ann");
    EXPECT_TRUE(own->part(Cell::kZeroTag)->isVisible()) << "week maximum 0";
    EXPECT_FALSE(own->part(Cell::kRankTag)->isVisible());
    EXPECT_NE(own->getChildByTag(GlobalRankListView::kUnrankedTag), nullptr);
    // Status 3 is paired, with "&" and the both-played badge; any other status shows the unpaired
    // mark and the single-avatar picture for the partner.
    EXPECT_EQ(own->part(Cell::kUnbindTag)->isVisible(), c.status != 3);
    EXPECT_EQ(own->part(Cell::kAndTag)->isVisible(), c.status == 3);
    EXPECT_EQ(own->part(Cell::kDoubleTag)->isVisible(), c.status == 3);
    if (c.status != 3) {
      EXPECT_TRUE(shows(own->part(Cell::kPeerAvatarTag), "img_single_avatar"));
    }
    // The view is removed so the next case starts from a fresh one.
    global->removeFromParent();
  }
}

TEST_F(RankListTest, ARecycledRowShowsItsOwnRecordsPlaceholdersAndNeverAForeignPicture) {
  Cell* cell = Cell::create();
  RankInfo first = gametest::rankRow(1, 90, "a");
  cell->setUp(first, 0, false);
  scene->addChild(cell);
  // Setting up a row on a running scene requests both heads, the own head first.
  EXPECT_EQ(images.requested, (std::vector<std::string>{first.uinhead, first.peerhead}));
  // finish returns how many listeners it answered.
  ASSERT_EQ(images.finish(first.uinhead, gametest::avatarFile()), 1);
  EXPECT_FALSE(shows(cell->part(Cell::kMyAvatarTag), "myAvatar")) << "the downloaded picture";

  // Recycled for an unpaired couple: its own placeholders at once, whatever the earlier row showed.
  cell->removeFromParentAndCleanup(false);
  RankInfo second = gametest::rankRow(7, 20, "b", 1);
  cell->setUp(second, 0, false);
  EXPECT_TRUE(shows(cell->part(Cell::kMyAvatarTag), "myAvatar"));
  EXPECT_TRUE(shows(cell->part(Cell::kPeerAvatarTag), "img_single_avatar"));
  scene->addChild(cell);
  // The earlier record's late answer is kept out; the new record's failure restores its own slot.
  ASSERT_EQ(images.finish(first.peerhead, gametest::avatarFile()), 1);
  EXPECT_TRUE(shows(cell->part(Cell::kPeerAvatarTag), "img_single_avatar"));
  // A failed download for the new record restores that record's own placeholder, the single-avatar
  // picture for an unpaired partner.
  ASSERT_EQ(images.fail(second.uinhead), 1);
  EXPECT_TRUE(shows(cell->part(Cell::kMyAvatarTag), "myAvatar"));
  EXPECT_TRUE(shows(cell->part(Cell::kPeerAvatarTag), "img_single_avatar")) << "not the paired placeholder";

  // A row that goes away while its downloads are under way: they answer nobody.
  Cell* gone = Cell::create();
  gone->setUp(gametest::rankRow(2, 80, "c"), 0, true);
  scene->addChild(gone);
  gone->removeFromParent();
  // The removed row's own-head download answers one loader, which then goes, while the partner's
  // loader stays alive until cancelled.
  EXPECT_EQ(images.finish(gametest::rankRow(2, 80, "c").uinhead, gametest::avatarFile()), 1);
  EXPECT_EQ(PhotoLoader::liveCount(), 1) << "only the partner's download of the removed row is left";
  ImageDownloadNativeProxy::cancelAll();
  EXPECT_EQ(PhotoLoader::liveCount(), 0);
}

}  // namespace

namespace {

// Every frame and font the loading, guide, home and rank screens name is shipped.
TEST_F(RankListTest, TheScreenSheetsHoldEveryNamedFrame) {
  // Every name here must be found in the frame cache once the sheets are loaded.
  const char* frames[] = {"star01",
                          "star02",
                          "star03",
                          "star04",
                          "star05",
                          "star06",
                          "star07",
                          "label_loading",
                          "title",
                          "label_hint_for_boy",
                          "label_hint_for_girl",
                          "cap_start",
                          "bg_red",
                          "cap_retry",
                          "cap_cancel",
                          "cap_ok",
                          "bg_yellow",
                          "bg_dialog",
                          "btn_back",
                          "btn_invitepair",
                          "tog_sound_on",
                          "tog_sound_off",
                          "rank_of_friend1",
                          "rank_of_friend2",
                          "rank_of_us1",
                          "rank_of_us2",
                          "rank_of_all1",
                          "rank_of_all2",
                          "ic_power",
                          "ic_power_slot",
                          "bg_ranklist",
                          "bg_ranklist2",
                          "bg_head",
                          "bg_head2",
                          "img_vs",
                          "myAvatar",
                          "pairAvatar",
                          "img_single_avatar",
                          "number_zero",
                          "label_week_highest",
                          "label_week_score",
                          "label_history_highest",
                          "rankTips",
                          "gold",
                          "silver",
                          "copper",
                          "ic_heart",
                          "label_unbind",
                          "label_double",
                          "img_friendrank_tips",
                          "img_bind_tips"};
  auto* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  for (const char* name : frames) EXPECT_NE(cache->spriteFrameByName(name), nullptr) << name;
  // CCLabelAtlas maps each character to a cell counted from the start character: with '0' as
  // start, ':' is cell 10, right after '9'; with '.' as start, '0' is cell 2.
  EXPECT_NE(CCLabelAtlas::create("12:34", "bmp_font_count_time.png", 42, 60, '0'), nullptr);
  EXPECT_NE(CCLabelAtlas::create("0", "number_rank.png", 30, 40, '.'), nullptr);
  // Both resource strings carry a %s for the count to be filled in.
  EXPECT_EQ(StringUtils::getResString("updataTimeHour"), "%s小时后更新");
  EXPECT_EQ(StringUtils::getResString("updataTimeDay"), "%s天后更新");
}

}  // namespace

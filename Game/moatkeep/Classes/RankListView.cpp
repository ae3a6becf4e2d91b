/*
 * Builds the two rank tables of the home scene on cocos2d-x CCTableView, with each view acting as
 * its own data source and delegate. setData keeps only the records that have both a rank and a
 * score, stores them in rows_ and indexes them in index_, then reloads the table. The reload makes
 * the table ask numberOfCellsInTableView and tableCellAtIndex for the visible rows, which are
 * filled into recycled CustomTableViewCell rows. FriendRankListView adds the pairing tips and
 * invite button once, for a couple that is not paired. GlobalRankListView also fills a header cell
 * for the couple itself, shown only when ownRank is 0, and updates its avatars as PhotoLoader
 * reports pictures.
 */
#include "Game/moatkeep/Classes/RankListView.h"

#include <cmath>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Each row is the window width less 34 points, at the cell's fixed row height; a 640-wide window
// gives 606 x kRowHeight.
CCSize rankListRowSize() {
  return CCSize(CCDirector::sharedDirector()->getWinSize().width - 34, CustomTableViewCell::kRowHeight);
}

// The table of a view: its rows top-down under the tabs.
CCTableView* rankListMakeTable(CCLayer* view, CCTableViewDataSource* source, CCTableViewDelegate* delegate) {
  // The table is sized and placed from the visible origin l. With a 640x960 window and l = 0 the
  // table is 599 x 540 at (17, 210), leaving 420 points of height for the tabs and the bottom.
  // This first reloadData runs before any setData, while index_ is still empty, so the table
  // starts with no rows.
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  const float l = VisibleRect::leftBottom().x;
  CCTableView* table = CCTableView::create(source, CCSize(win.width - 41 - 2 * l, win.height - 420));
  table->setDirection(kCCScrollViewDirectionVertical);
  table->setDelegate(delegate);
  // Top-down fill puts index 0, the first kept record, at the top of the table.
  table->setVerticalFillOrder(kCCTableViewFillTopDown);
  table->setPosition(ccp(l + 17, 210));
  view->addChild(table);
  table->reloadData();
  return table;
}

// Every record but those with a missing rank or score, and the index of the rows.
void rankListKeep(const std::list<RankInfo>& ranks, std::list<RankInfo>& rows, std::vector<const RankInfo*>& index) {
  // A -1 in rankno or loverscore marks a missing value, and such records are not appended.
  for (const RankInfo& r : ranks) {
    if (r.rankno != -1 && r.loverscore != -1) rows.push_back(r);
  }
  // The index is rebuilt over all of rows. Pointers into a std::list stay valid while elements are
  // appended, so index[i] points at the i-th row until rows is cleared.
  index.clear();
  for (const RankInfo& r : rows) index.push_back(&r);
}

// An out-of-range idx gives nullptr, and the callers then return the cell without calling setUp.
const RankInfo* rankListAt(const std::vector<const RankInfo*>& index, unsigned int idx) {
  return idx < index.size() ? index[idx] : nullptr;
}

// Reuses a cell the table has recycled when it is a CustomTableViewCell; otherwise it makes a new
// one.
CustomTableViewCell* rankListCell(CCTableView* table) {
  auto* cell = dynamic_cast<CustomTableViewCell*>(table->dequeueCell());
  return cell ? cell : CustomTableViewCell::create();
}

}  // namespace

// ---- friends ----

FriendRankListView* FriendRankListView::create() {
  auto* view = new FriendRankListView();
  return finishCreate(view, view->init());
}

FriendRankListView::~FriendRankListView() {
  // The target was retained in setData. Its callback is cleared before that retain is dropped.
  if (inviteTarget_) {
    inviteTarget_->clear();
    inviteTarget_->release();
  }
}

bool FriendRankListView::init() {
  if (!CCLayer::init()) return false;
  // The view is its own data source and delegate. It stays hidden until a caller shows it.
  table_ = rankListMakeTable(this, this, this);
  setVisible(false);
  return true;
}

void FriendRankListView::setData(const std::list<RankInfo>& ranks, int ownRank, int status) {
  rankListKeep(ranks, rows_, index_);
  ownRank_ = ownRank;
  status_ = status;
  // The kBindTipsTag check adds the tips and invite button only once, so a second setData does not
  // stack them. A paired couple does not get them.
  if (status_ != CustomTableViewCell::kPaired && !getChildByTag(kBindTipsTag)) {
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float l = VisibleRect::leftBottom().x;
    // c scales the button to the visible width: l = 0 gives 1, and l = 20 gives 600 / 640 =
    // 0.9375. The tips use the floored width for the same ratio.
    const float c = (640 - 2 * l) / 640;
    if (CCSprite* tips = CCSprite::createWithSpriteFrameName("img_bind_tips")) {
      tips->setAnchorPoint(ccp(0, 0));
      tips->setPosition(ccp(l + 23, 191));
      tips->setScale(std::floor(640 - 2 * l) / 640);
      addChild(tips, 1, kBindTipsTag);
      CCMenuItemSprite* invite = MenuItemFactory::createZoomMenu(
          CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("btn_invitepair"), 1.1f);
      if (invite) {
        // The invite button plays the tap sound and leaves through exitGame. CCMenuItem does not
        // retain its target, so the view holds a retain on it until the destructor.
        inviteTarget_ = MenuTarget::create([](CCObject*) {
          GameSound::playTapEffect();
          exitGame();
        });
        inviteTarget_->retain();
        invite->setTarget(inviteTarget_, menu_selector(MenuTarget::invoke));
        invite->setAnchorPoint(ccp(1, 0.5f));
        invite->setScale(c);
        // Right-anchored 51 points from the visible right edge, and centred vertically on the
        // scaled tips image.
        invite->setPosition(
            ccp(win.width - 51 - l, tips->getPositionY() + tips->getContentSize().height * 0.5f * tips->getScale()));
        CCMenu* menu = CCMenu::createWithItem(invite);
        menu->setPosition(ccp(0, 0));
        addChild(menu, 2, kInviteMenuTag);
      }
    }
  }
  // Reloading makes the table ask for the new row count and rebuild the visible cells from index_.
  table_->reloadData();
}

CCSize FriendRankListView::cellSizeForTable(CCTableView*) {
  return rankListRowSize();
}

unsigned int FriendRankListView::numberOfCellsInTableView(CCTableView*) {
  return static_cast<unsigned int>(index_.size());
}

CCTableViewCell* FriendRankListView::tableCellAtIndex(CCTableView* table, unsigned int idx) {
  CustomTableViewCell* cell = rankListCell(table);
  // The friend table passes false here, where GlobalRankListView passes true; that flag is the
  // only difference between the two tables' rows.
  if (const RankInfo* record = rankListAt(index_, idx)) cell->setUp(*record, ownRank_, false);
  return cell;
}

// ---- all couples ----

GlobalRankListView* GlobalRankListView::create() {
  auto* view = new GlobalRankListView();
  return finishCreate(view, view->init());
}

GlobalRankListView::~GlobalRankListView() {
  // Pairs with fillHeader, which starts PhotoLoader instances with this view as their listener.
  PhotoLoader::detachListener(this);
}

bool GlobalRankListView::init() {
  if (!CCLayer::init()) return false;
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  const float l = VisibleRect::leftBottom().x;
  // The header holds one CustomTableViewCell under kHeaderCellTag. It is 200 points tall at y 202,
  // just under the table's 210, and drawn above the table at z 10. It stays hidden until
  // fillHeader decides.
  header_ = CCLayer::create();
  header_->setPosition(ccp(l + 17, 202));
  header_->setAnchorPoint(ccp(0, 0));
  header_->setContentSize(CCSize(win.width - 41 - 2 * l, 200));
  header_->addChild(CustomTableViewCell::create(), 0, CustomTableViewCell::kHeaderCellTag);
  header_->setVisible(false);
  addChild(header_, 10);
  table_ = rankListMakeTable(this, this, this);
  setVisible(false);
  return true;
}

CustomTableViewCell* GlobalRankListView::headerCell() const {
  return dynamic_cast<CustomTableViewCell*>(header_->getChildByTag(CustomTableViewCell::kHeaderCellTag));
}

void GlobalRankListView::setData(const std::list<RankInfo>& ranks, int ownRank, const std::string& ownNick,
                                 const std::string& peerNick, int weekMax, const std::string& ownHead,
                                 const std::string& peerHead, int ownWeekScore, int peerWeekScore, int status) {
  // Clearing first leaves only this call's records in rows_ and index_.
  rows_.clear();
  rankListKeep(ranks, rows_, index_);
  ownRank_ = ownRank;
  ownNick_ = ownNick;
  peerNick_ = peerNick;
  weekMax_ = weekMax;
  ownHead_ = ownHead;
  peerHead_ = peerHead;
  ownWeekScore_ = ownWeekScore;
  peerWeekScore_ = peerWeekScore;
  status_ = status;
  fillHeader();
  table_->reloadData();
}

void GlobalRankListView::fillHeader() {
  using Cell = CustomTableViewCell;
  // Without the header cell nothing is changed, and the header keeps its previous content and
  // visibility.
  Cell* cell = headerCell();
  if (!cell) return;
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  const float rowWidth = win.width - 41 - 2 * VisibleRect::leftBottom().x;
  cell->cellData()->status = status_;

  // The rank atlas is reset to "0" and then hidden by the loop below. The kUnrankedTag atlas is
  // added only once, at the same position and at z 10, and stays shown in its place.
  auto* rank = dynamic_cast<CCLabelAtlas*>(cell->part(Cell::kRankTag));
  rank->setString("0");
  rank->setVisible(true);
  if (!cell->getChildByTag(kUnrankedTag)) {
    if (CCLabelAtlas* unranked = CCLabelAtlas::create("0", "number_rank.png", 30, 40, '.')) {
      unranked->setAnchorPoint(ccp(0.5f, 0.5f));
      unranked->setPosition(rank->getPosition());
      cell->addChild(unranked, 10, kUnrankedTag);
    }
  }
  // The header never shows tips, the double mark, the medals or the rank number. Of these, only
  // the unbind mark is shown again below, for a couple that is not paired.
  for (int tag : {Cell::kTipsTag, Cell::kUnbindTag, Cell::kDoubleTag, Cell::kGoldTag, Cell::kSilverTag,
                  Cell::kCopperTag, Cell::kRankTag}) {
    cell->part(tag)->setVisible(false);
  }

  auto* nick = dynamic_cast<CCLabelTTF*>(cell->part(Cell::kNickTag));
  auto* amp = cell->part(Cell::kAndTag);
  auto* peer = dynamic_cast<CCLabelTTF*>(cell->part(Cell::kPeerNickTag));
  nick->setString(StringUtils::shortenName(ownNick_, Cell::kNickBytes).c_str());
  peer->setString(StringUtils::shortenName(peerNick_, Cell::kNickBytes).c_str());
  cell->placeNicknames();
  peer->setHorizontalAlignment(kCCTextAlignmentLeft);

  auto* score = dynamic_cast<CCLabelAtlas*>(cell->part(Cell::kScoreTag));
  // A zero weekly best shows the kZeroTag part instead of a number; for example, weekMax 1350
  // shows "1350".
  if (weekMax_ != 0) {
    score->setString(std::to_string(weekMax_).c_str());
    score->setVisible(true);
    cell->part(Cell::kZeroTag)->setVisible(false);
  } else {
    for (int tag : {Cell::kGoldTag, Cell::kSilverTag, Cell::kCopperTag, Cell::kRankTag}) {
      cell->part(tag)->setVisible(false);
    }
    cell->part(Cell::kZeroTag)->setVisible(true);
    score->setVisible(false);
  }

  // Avatars arrive later through onPhotoLoaded. An empty head URL starts no load and keeps the
  // current picture.
  if (!ownHead_.empty()) (new PhotoLoader(this))->load(ownHead_);
  CCNode* unbind = cell->part(Cell::kUnbindTag);
  if (status_ == Cell::kPaired) {
    // The partner's placeholder until the picture comes (the row came on screen before its data).
    cell->setAvatar(Cell::kPeerAvatarTag, CCSprite::createWithSpriteFrameName("pairAvatar"), 0.66f, CCSize(66, 106),
                    ccp(210, 55));
    if (!peerHead_.empty()) (new PhotoLoader(this))->load(peerHead_);
    unbind->setVisible(false);
    amp->setVisible(true);
    peer->setVisible(true);
  } else {
    // after() puts the unbind mark at the right end of the own nickname, half the name's height
    // below its y. It runs again once the nickname has been narrowed.
    auto after = [&] {
      unbind->setPosition(ccp(nick->getPositionX() + nick->getContentSize().width,
                              nick->getPositionY() - nick->getContentSize().height / 2));
    };
    after();
    unbind->setVisible(true);
    amp->setVisible(false);
    peer->setVisible(false);
    // When the mark would pass three quarters of the row while the name starts before that point,
    // the name is clipped to end there. For example, rowWidth 599 gives a limit of 449.25, so a
    // name at x 120 gets width 329.25 before after() moves the mark again.
    const float limit = rowWidth * 3 / 4;
    if (unbind->getPositionX() > limit && nick->getPositionX() < limit) {
      nick->setDimensions(CCSize(limit - nick->getPositionX(), nick->getContentSize().height));
      after();
    }
    cell->setAvatar(Cell::kPeerAvatarTag, CCSprite::createWithSpriteFrameName("img_single_avatar"), 0.66f,
                    CCSize(66, 106), ccp(210, 55));
  }

  // room is the width left to the right of the "&" part. Under 30 points the partner's name cannot
  // fit, so the own name takes the rest of the row and the "&" and partner name are hidden. For
  // example, rowWidth 599 with "&" at x 500 and 80 wide gives room 19.
  const float room = rowWidth - amp->getPositionX() - amp->getContentSize().width;
  if (room < 30) {
    nick->setDimensions(CCSize(rowWidth - nick->getPositionX(), nick->getContentSize().height));
    nick->setHorizontalAlignment(kCCTextAlignmentLeft);
    peer->setVisible(false);
    amp->setVisible(false);
  } else {
    peer->setDimensions(CCSize(room, 40));
  }
  cell->placeBothPlayed(ownWeekScore_, peerWeekScore_, status_);
  // The own-couple header is shown only when ownRank_ is 0.
  header_->setVisible(ownRank_ == 0);
}

void GlobalRankListView::onPhotoLoaded(const std::string& url, const std::string& path) {
  using Cell = CustomTableViewCell;
  Cell* cell = headerCell();
  // An empty URL is ignored because it would match an empty ownHead_ or peerHead_. A single URL
  // may set both avatars.
  if (!cell || url.empty()) return;
  if (url == ownHead_) {
    cell->setAvatar(Cell::kMyAvatarTag, Cell::pictureOf(path, "myAvatar"), 0.66f, CCSize(66, 106), ccp(96, 55));
  }
  // The partner picture is applied only for a paired couple, so a late answer cannot replace the
  // single avatar set by fillHeader.
  if (url == peerHead_ && status_ == Cell::kPaired) {
    cell->setAvatar(Cell::kPeerAvatarTag, Cell::pictureOf(path, "pairAvatar"), 0.66f, CCSize(66, 106), ccp(210, 55));
  }
}

CCSize GlobalRankListView::cellSizeForTable(CCTableView*) {
  return rankListRowSize();
}

unsigned int GlobalRankListView::numberOfCellsInTableView(CCTableView*) {
  return static_cast<unsigned int>(index_.size());
}

CCTableViewCell* GlobalRankListView::tableCellAtIndex(CCTableView* table, unsigned int idx) {
  CustomTableViewCell* cell = rankListCell(table);
  if (const RankInfo* record = rankListAt(index_, idx)) cell->setUp(*record, ownRank_, true);
  return cell;
}

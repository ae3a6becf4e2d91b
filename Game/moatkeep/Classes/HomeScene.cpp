/*
 * The home screen layer, which holds the power board with its recharge countdown, the three tabs,
 * and the sound, back and start buttons. The couple view is built at once; the friend and global
 * rank lists are built on their first tap. Starting runs tapStart, then sendGameStart, then the
 * starter_ reply: onResponseFinished spends one power and replaces the scene after 0.7 s, while
 * onResponseFailed maps the error code to the alert or retry dialog. While a dialog is shown, the
 * menu and the rank tables stop taking touches. Menu callbacks go through MenuTarget objects that
 * the layer retains, and downloaded photos replace the placeholder avatars.
 */
#include "Game/moatkeep/Classes/HomeScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/CustomDialogFactory.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"
#include "Game/moatkeep/Classes/kyn/CgiTaskNativeProxy.h"
#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Falls back to an empty sprite, so callers never receive null.
CCSprite* homeSceneFrame(const char* name) {
  CCSprite* sprite = CCSprite::createWithSpriteFrameName(name);
  return sprite ? sprite : CCSprite::create();
}

// May return null when the frame is not in the cache.
CCSpriteFrame* homeSceneSpriteFrame(const char* name) {
  return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
}

CCLabelAtlas* homeSceneAtlas(const char* text) {
  CCLabelAtlas* label = CCLabelAtlas::create(text, "bmp_font_passmark.plist");
  // Falls back to an atlas with no font file, so callers never receive null.
  return label ? label : CCLabelAtlas::create(text, "", 1, 1, 0);
}

// The game's bridge, or one without a screen (tracking works without it).
std::shared_ptr<GameHostBridge> homeSceneBridge() {
  // Uses the app's shared bridge when there is one; otherwise each call makes a new bridge with an
  // empty screen.
  AppDelegate* app = AppDelegate::shared();
  if (app && app->hostBridge) return app->hostBridge;
  return std::make_shared<GameHostBridge>(std::weak_ptr<GameHostScreen>());
}

// The text with its first "%s" replaced by the value (the resource text is never a format).
std::string homeSceneFill(const std::string& text, const std::string& value) {
  // Only the first "%s" is replaced: "ab%scd" with "7" gives "ab7cd".
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

}  // namespace

HomeScene::HomeScene(const BasicInfo& info, const std::list<RankInfo>& friendRanks,
                     const std::list<RankInfo>& globalRanks)
    : friendRanks_(friendRanks), globalRanks_(globalRanks), info_(info), starter_("twyn_hm_set", "gamestart") {
  starter_.setListener(this);
}

HomeScene::~HomeScene() {
  PhotoLoader::detachListener(this);
  for (MenuTarget* t : targets_) {
    // Each target was retained in target(), so it is cleared and then released here.
    t->clear();
    t->release();
  }
}

CCScene* HomeScene::scene(const BasicInfo& info, const std::list<RankInfo>& friendRanks,
                          const std::list<RankInfo>& globalRanks) {
  CCScene* scene = CCScene::create();
  // The layer is tagged kLayerTag inside its scene.
  if (HomeScene* layer = create(info, friendRanks, globalRanks)) scene->addChild(layer, 0, kLayerTag);
  return scene;
}

HomeScene* HomeScene::create(const BasicInfo& info, const std::list<RankInfo>& friendRanks,
                             const std::list<RankInfo>& globalRanks) {
  auto* layer = new HomeScene(info, friendRanks, globalRanks);
  return finishCreate(layer, layer->init());
}

MenuTarget* HomeScene::target(std::function<void(CCObject*)> handler) {
  MenuTarget* t = MenuTarget::create(std::move(handler));
  // The targets_ list owns one reference to each target until the destructor.
  t->retain();
  targets_.push_back(t);
  return t;
}

CCNode* HomeScene::inContainer(int tag) const {
  return container_ ? container_->getChildByTag(tag) : nullptr;
}

int HomeScene::ownRankOf(const std::list<RankInfo>& ranks) {
  // A list whose last entry carries the marker rank holds the player's own rank in that entry's
  // uinscore; any other list gives 0.
  if (ranks.empty() || ranks.back().rankno != CustomTableViewCell::kMarkerRank) return 0;
  return ranks.back().uinscore;
}

std::string HomeScene::resetText(int secondsToReset) {
  const int s = std::max(0, secondsToReset);
  // Up to a day counts in hours, rounded up with one added: 3599 s gives 1, 3600 s gives 2 and
  // 86400 s gives 25. From 86401 s it counts in days: 86401 s gives 2.
  std::string text = s < 86401
                         ? homeSceneFill(StringUtils::getResString("updataTimeHour"), std::to_string(s / 3600 + 1))
                         : homeSceneFill(StringUtils::getResString("updataTimeDay"), std::to_string(s / 86400 + 1));
  if (text.size() > kResetTextBytes) {
    // Cut on a character boundary.
    size_t cut = kResetTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

bool HomeScene::init() {
  if (!CCLayer::init()) return false;
  // Lets the device back key reach keyBackClicked.
  setKeypadEnabled(true);
  CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
  frames->addSpriteFramesWithFile("game_ui.plist");
  frames->addSpriteFramesWithFile("home_ui.plist", "home_ui.png");

  // This order matters: refresh reads board_, countdown_, inviteMenu_ and the container nodes made
  // by these builders.
  buildBoardAndBackground();
  buildMainMenu();
  buildCoupleView();

  LabelDialog* retry = CustomDialogFactory::createRetryDialog(this, StringUtils::getResString("server_error"));
  LabelDialog* alert = CustomDialogFactory::createAlertDialog(this, StringUtils::getResString("network_error"));
  // The layer handles the clicks, shows and dismissals of both dialogs.
  for (LabelDialog* d : {retry, alert}) {
    d->clickListener = this;
    d->showListener = this;
    d->dismissListener = this;
  }
  addChild(retry, 1000, kRetryDialogTag);
  addChild(alert, 1000, kAlertDialogTag);

  refresh();
  GameSound::preloadMusic();
  return true;
}

void HomeScene::buildBoardAndBackground() {
  const CCPoint l = VisibleRect::leftBottom();
  const CCPoint t = VisibleRect::top();
  const CCPoint r = VisibleRect::right();
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  const CCRect vis = VisibleRect::getVisibleRect();

  board_ =
      LifeBoard::createWithFrames(kMaxPower, homeSceneSpriteFrame("ic_power"), homeSceneSpriteFrame("ic_power_slot"));
  board_->setLifeNum(info_.power);
  const CCSize boardSize = board_->getContentSize();
  board_->setPosition(ccp(l.x + 17, t.y - 63 - boardSize.height / 2 + 5));
  addChild(board_, 100, kPowerBoardTag);
  board_->addStateListener(this);

  // The digit atlas uses 42x60 cells starting at '0' and is drawn at half size.
  countdown_ = CCLabelAtlas::create("00:00", "bmp_font_count_time.png", 42, 60, '0');
  if (!countdown_) countdown_ = CCLabelAtlas::create("00:00", "", 1, 1, 0);
  countdown_->setPosition(ccp(l.x + boardSize.width + 24, board_->getPositionY() + 10));
  countdown_->setScale(0.5f);
  addChild(countdown_, 100);
  // Ticks once a second until power is full or the layer leaves.
  schedule(schedule_selector(HomeScene::powerTick), 1.0f);
  ticking_ = true;

  if (CCSprite* bg = CCSprite::create("bg.jpg")) {
    bg->setAnchorPoint(ccp(0, 0));
    bg->setPosition(ccp(0, 0));
    addChild(bg, -2);
  }
  CCLayer* veil = CCLayer::create();
  // A color layer at alpha 204 of 255 covers the background; both sit at z -2, and the later one
  // draws on top.
  veil->addChild(CCLayerColor::create(ccc4(156, 215, 231, 204), win.width, win.height));
  addChild(veil, -2);

  CCLabelTTF* reset = CCLabelTTF::create("", "Helvetica", 15);
  reset->setColor(ccc3(64, 34, 32));
  reset->setAnchorPoint(ccp(1, 1));
  reset->setPosition(ccp(r.x - 15, t.y - 15));
  addChild(reset, 0, kResetLabelTag);

  if (CCScale9Sprite* panel = CCScale9Sprite::createWithSpriteFrameName("bg_ranklist")) {
    panel->setPreferredSize(CCSize(vis.size.width - 34, vis.size.height - 370));
    panel->setPosition(VisibleRect::center());
    addChild(panel);
  }
  if (CCScale9Sprite* frame = CCScale9Sprite::createWithSpriteFrameName("bg_ranklist2")) {
    // The frame is sized from the window height while the panel uses the visible height, and the
    // frame draws above everything at z 1000.
    frame->setPreferredSize(CCSize(vis.size.width - 34, win.height - 370));
    frame->setPosition(VisibleRect::center());
    addChild(frame, 1000);
  }
}

void HomeScene::buildMainMenu() {
  const CCPoint l = VisibleRect::leftBottom();
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  // Scale for a 640-wide design: a left inset of 20 gives c = 600/640 = 0.9375.
  const float c = (640 - 2 * l.x) / 640;

  CCMenuItemSprite* start =
      MenuItemFactory::createZoomMenu(makeButtonImage("cap_start", "bg_red", CCSize(245, 100)),
                                      makeButtonImage("cap_start", "bg_red", CCSize(245, 100)), 1.1f);
  start->setTarget(target([this](CCObject*) { tapStart(); }), menu_selector(MenuTarget::invoke));
  start->setAnchorPoint(ccp(0.5f, 0.5f));
  start->setPosition(ccp(win.width / 2, 90));
  start->setTag(kStartButtonTag);

  auto tab = [&](const char* frame, std::function<void(CCObject*)> handler) {
    CCMenuItemSprite* item = CCMenuItemSprite::create(homeSceneFrame(frame), homeSceneFrame(frame));
    item->setTarget(target(std::move(handler)), menu_selector(MenuTarget::invoke));
    item->setAnchorPoint(ccp(0.5f, 0.5f));
    // The content size is shrunk to match the scale, so the position math below uses the scaled
    // size.
    item->setScale(c);
    const CCSize size = item->getContentSize();
    item->setContentSize(CCSize(size.width * c, size.height * c));
    return item;
  };
  friendsItem_ = tab("rank_of_friend2", [this](CCObject*) { showFriendsTab(); });
  coupleItem_ = tab("rank_of_us1", [this](CCObject*) { showCoupleTab(); });
  allItem_ = tab("rank_of_all2", [this](CCObject*) { showAllTab(); });
  // Each tab's center sits half its height above the line at win.height - 180.
  auto tabY = [&](CCMenuItemSprite* item) { return win.height - 180 + item->getContentSize().height / 2; };
  friendsItem_->setPosition(ccp(l.x + 46 + friendsItem_->getContentSize().width / 2, tabY(friendsItem_)));
  coupleItem_->setPosition(ccp(VisibleRect::center().x + 3, tabY(coupleItem_)));
  allItem_->setPosition(ccp(VisibleRect::rightBottom().x - 40 - allItem_->getContentSize().width / 2, tabY(allItem_)));

  CCMenuItemSprite* on = MenuItemFactory::createZoomMenu(homeSceneSpriteFrame("tog_sound_on"), 1.1f);
  CCMenuItemSprite* off = MenuItemFactory::createZoomMenu(homeSceneSpriteFrame("tog_sound_off"), 1.1f);
  soundItem_ = CCMenuItemToggle::createWithTarget(target([this](CCObject*) { tapSound(); }),
                                                  menu_selector(MenuTarget::invoke), on, off, nullptr);
  soundItem_->setAnchorPoint(ccp(1, 0.5f));
  soundItem_->setPosition(ccp(VisibleRect::rightBottom().x - 17, start->getPositionY()));
  // Index 0 is the on picture and index 1 the off picture; the toggle flips its own index when
  // tapped.
  soundItem_->setSelectedIndex(GameSound::isSoundOn() ? 0 : 1);

  backItem_ = MenuItemFactory::createZoomMenu(homeSceneSpriteFrame("btn_back"), 1.2f);
  backItem_->setTarget(target([this](CCObject*) {
                         GameSound::playTapEffect();
                         leave();
                       }),
                       menu_selector(MenuTarget::invoke));
  backItem_->setAnchorPoint(ccp(0, 0.5f));
  backItem_->setPosition(ccp(l.x + 17, start->getPositionY()));

  mainMenu_ = CCMenu::create();
  for (CCMenuItem* item :
       std::initializer_list<CCMenuItem*>{friendsItem_, allItem_, coupleItem_, soundItem_, start, backItem_}) {
    mainMenu_->addChild(item);
  }
  mainMenu_->setPosition(ccp(0, 0));
  addChild(mainMenu_, 10);
  // The couple tab starts selected, matching the visible couple view.
  currentTab_ = kCoupleTab;
  setTabPictures(kCoupleTab);
}

void HomeScene::buildCoupleView() {
  const CCPoint l = VisibleRect::leftBottom();
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  const float c = (640 - 2 * l.x) / 640;
  const int vw = static_cast<int>(win.width - 44 - 2 * l.x);
  const int vh = static_cast<int>(win.height - 370);

  container_ = CCLayer::create();
  coupleView_ = CCScrollView::create(CCSize(static_cast<float>(vw), static_cast<float>(vh)), container_);
  coupleView_->setDirection(kCCScrollViewDirectionVertical);
  coupleView_->setPosition(ccp(l.x + 22, 180));
  // The content is wider than the view, which scrolls vertically only.
  coupleView_->setContentSize(CCSize(win.width + 2, static_cast<float>(vh)));
  coupleView_->setContentOffset(ccp(0, 0));
  addChild(coupleView_, 1);

  CCSprite* own = homeSceneFrame("bg_head");
  CCSprite* peer = homeSceneFrame("bg_head");
  own->setAnchorPoint(ccp(0.5f, 0));
  peer->setAnchorPoint(ccp(0.5f, 0));
  // Integer division puts the own frame near a quarter of the view width and the peer frame near
  // three quarters.
  own->setPosition(ccp(static_cast<float>(vw / 4 - 10), static_cast<float>(vh / 2 - 10)));
  peer->setPosition(ccp(static_cast<float>(3 * (vw / 4) + 10), own->getPositionY()));
  container_->addChild(own, 2, kOwnFrameTag);
  container_->addChild(peer, 2, kPeerFrameTag);
  CCSprite* vs = homeSceneFrame("img_vs");
  vs->setAnchorPoint(ccp(0.5f, 0.5f));
  vs->setPosition(
      ccp((own->getPositionX() + peer->getPositionX()) / 2, own->getPositionY() + own->getContentSize().height / 2));
  container_->addChild(vs, 2);

  CCSprite* ownAvatar = homeSceneFrame("myAvatar");
  ownAvatar->setAnchorPoint(ccp(0.5f, 0));
  ownAvatar->setPosition(ccp(own->getPositionX(), own->getPositionY() + 3));
  container_->addChild(ownAvatar, -1, kOwnAvatarTag);
  // Downloads the own head picture; onPhotoLoaded swaps out the placeholder.
  if (!info_.myhead.empty()) (new PhotoLoader(this))->load(info_.myhead);
  const bool paired = info_.status == CustomTableViewCell::kPaired;
  CCSprite* peerAvatar = homeSceneFrame(paired ? "pairAvatar" : "img_single_avatar");
  peerAvatar->setAnchorPoint(ccp(0.5f, 0));
  peerAvatar->setPosition(ccp(peer->getPositionX(), peer->getPositionY() + 3));
  container_->addChild(peerAvatar, -1, kPeerAvatarTag);
  if (paired && !info_.peerhead.empty()) (new PhotoLoader(this))->load(info_.peerhead);

  // Same scale as c except that the width is floored first; it sets the width of the nickname
  // boxes.
  const float s = std::floor(640 - 2 * l.x) / 640;
  auto nickname = [&](const std::string& text, CCSprite* frame) {
    CCLabelTTF* label = CCLabelTTF::create(text.c_str(), "Helvetica", 30, CCSize(s * 250, 40), kCCTextAlignmentCenter);
    label->setColor(ccc3(0, 101, 198));
    label->setAnchorPoint(ccp(0.5f, 1));
    label->setPosition(ccp(frame->getPositionX(), own->getPositionY() - 5));
    return label;
  };
  CCLabelTTF* ownNick = nickname(info_.mynick, own);
  CCLabelTTF* peerNick = nickname(info_.peernick, peer);
  container_->addChild(ownNick);
  container_->addChild(peerNick, 0, kPeerNickTag);

  CCMenuItemSprite* invite = MenuItemFactory::createZoomMenu(homeSceneSpriteFrame("btn_invitepair"), 1.2f);
  // The invite button leaves the game, just as the back button does.
  invite->setTarget(target([this](CCObject*) {
                      GameSound::playTapEffect();
                      leave();
                    }),
                    menu_selector(MenuTarget::invoke));
  invite->setAnchorPoint(ccp(0.5f, 1));
  invite->setTag(kInviteButtonTag);
  invite->setPosition(ccp(peer->getPositionX(), peerNick->getPositionY()));
  inviteMenu_ = CCMenu::createWithItem(invite);
  // Placed at the scroll view's origin, so the invite button's container coordinates land over the
  // peer frame while the view is unscrolled.
  inviteMenu_->setPosition(coupleView_->getPosition());
  addChild(inviteMenu_, 11);

  const float scoreY = ownNick->getPositionY() - ownNick->getContentSize().height - 20;
  // Each score has a number atlas and a "zero" picture; refresh shows exactly one of each pair.
  const float zeroY = ownNick->getPositionY() - ownNick->getContentSize().height - 18;
  CCLabelAtlas* ownWeek = homeSceneAtlas("");
  CCLabelAtlas* peerWeek = homeSceneAtlas("");
  for (CCLabelAtlas* a : {ownWeek, peerWeek}) {
    a->setAnchorPoint(ccp(0.5f, 1));
    a->setScale(0.75f);
  }
  ownWeek->setPosition(ccp(ownNick->getPositionX() - 10, scoreY));
  peerWeek->setPosition(ccp(peerNick->getPositionX() + 10, scoreY));
  container_->addChild(ownWeek, 1, kOwnWeekTag);
  container_->addChild(peerWeek, 1, kPeerWeekTag);
  CCSprite* ownZero = homeSceneFrame("number_zero");
  CCSprite* peerZero = homeSceneFrame("number_zero");
  for (CCSprite* z : {ownZero, peerZero}) {
    z->setAnchorPoint(ccp(0.5f, 1));
    z->setScale(0.6f);
  }
  ownZero->setPosition(ccp(ownNick->getPositionX(), zeroY));
  peerZero->setPosition(ccp(peerNick->getPositionX(), zeroY));
  container_->addChild(ownZero, 0, kOwnWeekZeroTag);
  container_->addChild(peerZero, 0, kPeerWeekZeroTag);

  CCSprite* weekHighest = homeSceneFrame("label_week_highest");
  weekHighest->setAnchorPoint(ccp(0.5f, 0.5f));
  weekHighest->setPosition(ccp((ownWeek->getPositionX() + peerWeek->getPositionX()) / 2,
                               ownWeek->getPositionY() - ownWeek->getContentSize().height / 2 + 5));
  container_->addChild(weekHighest, 2);
  CCSprite* tips = homeSceneFrame("rankTips");
  tips->setAnchorPoint(ccp(0.5f, 1));
  tips->setScale(c);
  tips->setPosition(
      ccp(weekHighest->getPositionX(), weekHighest->getPositionY() - weekHighest->getContentSize().height / 2 - 80));
  container_->addChild(tips);

  CCLabelAtlas* weekMax = homeSceneAtlas("");
  weekMax->setAnchorPoint(ccp(0, 0));
  weekMax->setScale(1.1f);
  weekMax->setPosition(ccp(static_cast<float>(vw / 2 + 25), static_cast<float>(3 * (vh / 4) + 55)));
  container_->addChild(weekMax, 1, kWeekMaxTag);
  CCSprite* weekCaption = homeSceneFrame("label_week_score");
  weekCaption->setAnchorPoint(ccp(1, 0));
  weekCaption->setPosition(ccp(weekMax->getPositionX() + 3, weekMax->getPositionY() - 3));
  container_->addChild(weekCaption, 2);
  CCSprite* weekZero = homeSceneFrame("number_zero");
  weekZero->setAnchorPoint(ccp(0, 0));
  weekZero->setScale(0.7f);
  weekZero->setPosition(weekMax->getPosition());
  container_->addChild(weekZero, 0, kWeekMaxZeroTag);

  CCLabelAtlas* history = homeSceneAtlas("");
  history->setAnchorPoint(ccp(0, 1));
  history->setScale(0.65f);
  history->setPosition(ccp(weekMax->getPositionX(), weekMax->getPositionY() - 5));
  container_->addChild(history, 1, kHistoryMaxTag);
  CCLayerColor* strip = CCLayerColor::create(ccc4(0, 100, 198, 140), static_cast<float>(vw - 90), 5);
  strip->setPosition(ccp(45, history->getPositionY() - 60));
  container_->addChild(strip);
  CCSprite* historyCaption = homeSceneFrame("label_history_highest");
  historyCaption->setAnchorPoint(ccp(1, 1));
  historyCaption->setPosition(ccp(history->getPositionX() + 3, history->getPositionY() + 5));
  container_->addChild(historyCaption, 2);
  CCSprite* historyZero = homeSceneFrame("number_zero");
  historyZero->setAnchorPoint(ccp(0, 1));
  historyZero->setScale(0.6f);
  historyZero->setPosition(historyCaption->getPosition());
  container_->addChild(historyZero, 0, kHistoryMaxZeroTag);

  CCSprite* gold = homeSceneFrame("gold");
  gold->setAnchorPoint(ccp(0.5f, 0.5f));
  gold->setRotation(-45);
  // refresh positions the gold sprite and sets whether it is shown.
  container_->addChild(gold, 10, kGoldTag);
}

void HomeScene::refresh() {
  if (auto* reset = dynamic_cast<CCLabelTTF*>(getChildByTag(kResetLabelTag))) {
    reset->setString(resetText(info_.nextclean).c_str());
  }
  board_->setLifeNum(info_.power);
  // The countdown is hidden while power is full.
  countdown_->setVisible(board_->lifeNum() != kMaxPower);
  // Seconds to the next unit: a whole period (600) is a whole period, not a unit due now.
  unitSecondsLeft_ = info_.recovertime > 0 ? (info_.recovertime - 1) % kUnitSeconds + 1 : 0;

  const std::pair<int, std::pair<int, int>> scores[] = {
      {info_.myweekscore, {kOwnWeekTag, kOwnWeekZeroTag}},
      {info_.peerweekscore, {kPeerWeekTag, kPeerWeekZeroTag}},
      {info_.historymaxscore, {kHistoryMaxTag, kHistoryMaxZeroTag}},
      {info_.weekmaxscore, {kWeekMaxTag, kWeekMaxZeroTag}},
  };
  for (const auto& [value, tags] : scores) {
    // No score yet (a negative value) reads as 0.
    const bool zero = value <= 0;
    if (auto* atlas = dynamic_cast<CCLabelAtlas*>(inContainer(tags.first))) {
      atlas->setString(std::to_string(std::max(0, value)).c_str());
      atlas->setVisible(!zero);
    }
    if (CCNode* picture = inContainer(tags.second)) picture->setVisible(zero);
  }

  if (info_.status == CustomTableViewCell::kPaired) {
    // Unpaired: the invite button shows in place of the peer's nickname, and the peer's score
    // reads as zero.
    inviteMenu_->getChildByTag(kInviteButtonTag)->setVisible(false);
    inContainer(kPeerNickTag)->setVisible(true);
  } else {
    inviteMenu_->getChildByTag(kInviteButtonTag)->setVisible(true);
    inContainer(kPeerNickTag)->setVisible(false);
    inContainer(kPeerWeekTag)->setVisible(false);
    inContainer(kPeerWeekZeroTag)->setVisible(true);
  }

  CCNode* gold = inContainer(kGoldTag);
  // The gold sprite marks the higher weekly score at its frame's top-left corner and is hidden on
  // a tie.
  if (info_.myweekscore == info_.peerweekscore) {
    gold->setVisible(false);
  } else {
    CCNode* frame = inContainer(info_.myweekscore > info_.peerweekscore ? kOwnFrameTag : kPeerFrameTag);
    gold->setPosition(ccp(frame->getPositionX() - frame->getContentSize().width / 2 + 6,
                          frame->getPositionY() + frame->getContentSize().height - 6));
    gold->setVisible(true);
  }
}

void HomeScene::powerTick(float) {
  // Counts down once a second; the tick after 0 adds a power unit and reloads a full period.
  if (unitSecondsLeft_ >= 1) {
    --unitSecondsLeft_;
  } else {
    unitSecondsLeft_ = kUnitSeconds;
    board_->setLifeNum(board_->lifeNum() + 1);
    // At full power the countdown hides and ticking stops.
    if (board_->lifeNum() == kMaxPower) {
      countdown_->setVisible(false);
      stopTick();
    }
  }
  char text[16];
  // 125 seconds shows as "02:05".
  std::snprintf(text, sizeof text, "%02d:%02d", unitSecondsLeft_ / 60, unitSecondsLeft_ % 60);
  countdown_->setString(text);
}

void HomeScene::stopTick() {
  unschedule(schedule_selector(HomeScene::powerTick));
  ticking_ = false;
}

void HomeScene::tapStart() {
  GameSound::playTapEffect();
  // The tap sound plays even when a start is already under way.
  if (startUnderWay_) return;
  // The menu is disabled only when there is power to spend; the request goes out either way.
  if (board_->lifeNum() >= 1) mainMenu_->setEnabled(false);
  CustomDialogFactory::showWaitingDialog(this, nullptr, nullptr);
  sendGameStart();
}

void HomeScene::sendGameStart() {
  // Cleared only by onResponseFailed; on success the scene is replaced instead.
  startUnderWay_ = true;
  starter_.uploadData(nullptr);
}

void HomeScene::onResponseFinished(const std::string& op, GameStartInfo* data) {
  if (op != "gamestart") return;
  // An answer without its game cannot start one: it counts as a server failure, which frees the
  // start button and offers a retry.
  if (!data) {
    // Routed as code 0, which leads to the retry dialog with the server error text.
    onResponseFailed(0, op, nullptr, std::string());
    return;
  }
  CustomDialogFactory::dismissWaitingDialog(this);
  gameId_ = data->gameid;
  // Spends the power on the board and shows the countdown, but stops ticking because the scene is
  // about to change.
  board_->lifeDecrease();
  countdown_->setVisible(true);
  stopTick();
  // The 0.7 s equals the 0.45 s flight plus the 0.25 s fade in beforeDecrease.
  scheduleOnce(schedule_selector(HomeScene::startGame), 0.7f);
}

void HomeScene::startGame(float) {
  mainMenu_->setEnabled(true);
  CCDirector::sharedDirector()->replaceScene(GameScene::scene(gameId_));
}

void HomeScene::onResponseFailed(int code, const std::string& op, GameStartInfo*, const std::string& message) {
  if (op != "gamestart") return;
  startUnderWay_ = false;
  CustomDialogFactory::dismissWaitingDialog(this);
  // Withdrawn by the app: no dialog; the start button takes a tap again.
  if (code == CgiTaskNativeProxy::kCancelledCode) {
    mainMenu_->setEnabled(true);
    return;
  }
  LabelDialog* dialog = nullptr;
  std::string text;
  // For these codes the alert shows the server's own message; 519 shows the network error text;
  // any other code offers a retry.
  if (code == -82001 || code == -61300 || code == -61033 || code == -61011) {
    dialog = dynamic_cast<LabelDialog*>(getChildByTag(kAlertDialogTag));
    text = message;
  } else if (code == 519) {
    dialog = dynamic_cast<LabelDialog*>(getChildByTag(kAlertDialogTag));
    text = StringUtils::getResString("network_error");
  } else {
    dialog = dynamic_cast<LabelDialog*>(getChildByTag(kRetryDialogTag));
    text = StringUtils::getResString("server_error");
  }
  if (!dialog) return;
  dialog->setMessage(text.c_str());
  dialog->show();
}

bool HomeScene::onClick(Dialog* dialog, int slot) {
  // Only the first slot of the retry dialog resends the request; every click returns true.
  if (dialog && dialog->getTag() == kRetryDialogTag && slot == 0) sendGameStart();
  return true;
}

void HomeScene::setTablesTouch(bool on) {
  if (friendView_) friendView_->table()->setTouchEnabled(on);
  if (globalView_) globalView_->table()->setTouchEnabled(on);
}

void HomeScene::onShow(Dialog*) {
  mainMenu_->setEnabled(false);
  setTablesTouch(false);
}

void HomeScene::onDismiss(Dialog*) {
  mainMenu_->setEnabled(true);
  setTablesTouch(true);
}

bool HomeScene::beforeDecrease(CCSprite* unit) {
  // The unit must be in the tree to find its world position.
  if (!unit || !unit->getParent()) return false;
  CCSprite* flying = homeSceneFrame("ic_power");
  // Converts the unit's position from its parent's space to this layer's space through world
  // space.
  flying->setPosition(convertToNodeSpace(unit->getParent()->convertToWorldSpace(unit->getPosition())));
  addChild(flying, 1000);
  // The real unit is hidden while a copy flies to the start button, spins once, fades out and
  // removes itself.
  unit->setVisible(false);
  if (CCNode* start = mainMenu_->getChildByTag(kStartButtonTag)) {
    const CCPoint to = convertToNodeSpace(mainMenu_->convertToWorldSpace(start->getPosition()));
    flying->runAction(
        CCSequence::create(CCSpawn::create(CCMoveTo::create(0.45f, to), CCRotateBy::create(0.45f, 360), nullptr),
                           CCFadeOut::create(0.25f), CCRemoveSelf::create(), nullptr));
  }
  return true;
}

CCMenuItemSprite* HomeScene::tabItem(int tab) const {
  return tab == kFriendsTab ? friendsItem_ : tab == kAllTab ? allItem_ : coupleItem_;
}

void HomeScene::setTabPictures(int selected) {
  const struct {
    CCMenuItemSprite* item;
    const char* stem;
    int tab;
  } tabs[] = {{friendsItem_, "rank_of_friend", kFriendsTab},
              {coupleItem_, "rank_of_us", kCoupleTab},
              {allItem_, "rank_of_all", kAllTab}};
  for (const auto& t : tabs) {
    // The selected tab uses suffix "1" and the others "2", for example "rank_of_us1".
    const std::string frame = std::string(t.stem) + (t.tab == selected ? "1" : "2");
    t.item->setNormalImage(homeSceneFrame(frame.c_str()));
    t.item->setSelectedImage(homeSceneFrame(frame.c_str()));
    // The selected tab is moved above the others (z 3 against 1), so an overlapping tab draws on
    // top.
    mainMenu_->reorderChild(t.item, t.tab == selected ? 3 : 1);
  }
}

void HomeScene::showCoupleTab() {
  GameSound::playTapEffect();
  currentTab_ = kCoupleTab;
  for (CCLayer* view : {static_cast<CCLayer*>(globalView_), static_cast<CCLayer*>(friendView_)}) {
    if (view) view->setVisible(false);
  }
  // Rank tables stop taking touches while the couple view is showing.
  setTablesTouch(false);
  inviteMenu_->setVisible(true);
  coupleView_->setVisible(true);
  setTabPictures(kCoupleTab);
}

void HomeScene::showFriendsTab() {
  GameSound::playTapEffect();
  currentTab_ = kFriendsTab;
  if (!friendView_) {
    friendView_ = FriendRankListView::create();
    addChild(friendView_, 2);
    // Built once from the ranks given at construction; later taps reuse the same view.
    friendView_->setData(friendRanks_, ownRankOf(friendRanks_), info_.status);
    homeSceneBridge()->trackEvent("play.beat.fRank", nullptr, nullptr);
  }
  if (globalView_) {
    globalView_->setVisible(false);
    globalView_->table()->setTouchEnabled(false);
  }
  inviteMenu_->setVisible(false);
  coupleView_->setVisible(false);
  friendView_->setVisible(true);
  friendView_->table()->setTouchEnabled(true);
  friendView_->table()->reloadData();
  const int ownRank = friendView_->ownRank();
  const float winHeight = CCDirector::sharedDirector()->getWinSize().height;
  // Scrolls only for ranks up to 99 that fall below the rows that fit: a height of 1136 fits
  // (1136-410)/106 ≈ 6.85 rows of 106, so ranks 7 to 99 scroll. With 50 rows and rank 20 the
  // offset is -30x106+106 = -3074.
  if (ownRank <= 99 && ownRank > (winHeight - 410) / 106.0f) {
    const int n = static_cast<int>(friendView_->rows().size());
    friendView_->table()->setContentOffset(ccp(0, static_cast<float>((ownRank - n) * 106 + 106)));
  }
  setTabPictures(kFriendsTab);
}

void HomeScene::showAllTab() {
  GameSound::playTapEffect();
  currentTab_ = kAllTab;
  if (!globalView_) {
    globalView_ = GlobalRankListView::create();
    addChild(globalView_, 2);
    globalView_->setData(globalRanks_, ownRankOf(globalRanks_), info_.mynick, info_.peernick, info_.weekmaxscore,
                         info_.myhead, info_.peerhead, info_.myweekscore, info_.peerweekscore, info_.status);
    homeSceneBridge()->trackEvent("play.beat.gRank", nullptr, nullptr);
  }
  if (friendView_) {
    friendView_->setVisible(false);
    friendView_->table()->setTouchEnabled(false);
  }
  inviteMenu_->setVisible(false);
  coupleView_->setVisible(false);
  globalView_->setVisible(true);
  globalView_->table()->setTouchEnabled(true);
  globalView_->table()->reloadData();
  // Unlike the friends tab, the rank comes from the list itself and the offset has no extra 106.
  const int ownRank = ownRankOf(globalRanks_);
  const float winHeight = CCDirector::sharedDirector()->getWinSize().height;
  if (ownRank <= 99 && ownRank > (winHeight - 410) / 106.0f) {
    const int n = static_cast<int>(globalView_->rows().size());
    globalView_->table()->setContentOffset(ccp(0, static_cast<float>((ownRank - n) * 106)));
  }
  setTabPictures(kAllTab);
}

void HomeScene::tapSound() {
  GameSound::playTapEffect();
  // The toggle item has already flipped its own picture; this switches the saved setting and the
  // audio.
  GameSound::toggleSound();
}

void HomeScene::leave() {
  // Ticking stops before leaving, so powerTick cannot run again.
  stopTick();
  exitGame();
}

void HomeScene::keyBackClicked() {
  leave();
}

void HomeScene::onPhotoLoaded(const std::string& url, const std::string& path) {
  // A url that matches both heads replaces both avatars; the peer slot is replaced only when
  // paired.
  if (url.empty()) return;
  const struct {
    const std::string& head;
    int avatarTag;
    int frameTag;
    const char* placeholder;
  } slots[] = {{info_.myhead, kOwnAvatarTag, kOwnFrameTag, "myAvatar"},
               {info_.peerhead, kPeerAvatarTag, kPeerFrameTag, "pairAvatar"}};
  for (const auto& slot : slots) {
    if (url != slot.head) continue;
    if (slot.avatarTag == kPeerAvatarTag && info_.status != CustomTableViewCell::kPaired) continue;
    CCNode* frame = inContainer(slot.frameTag);
    CCSprite* picture = CustomTableViewCell::pictureOf(path, slot.placeholder);
    // The old avatar is removed with cleanup before the new picture takes its tag.
    container_->removeChildByTag(slot.avatarTag, true);
    picture->setAnchorPoint(ccp(0.5f, 0));
    picture->setPosition(ccp(frame->getPositionX(), frame->getPositionY() + 3));
    container_->addChild(picture, -1, slot.avatarTag);
  }
}

void HomeScene::onEnter() {
  CCLayer::onEnter();
  // Home music starts each time the layer enters the stage.
  GameSound::playHomeMusic();
}

void HomeScene::onExit() {
  // Pending image downloads are cancelled and the music stops, keeping its data, before the base
  // onExit runs.
  ImageDownloadNativeProxy::cancelAll();
  GameSound::stopMusic(false);
  CCLayer::onExit();
}

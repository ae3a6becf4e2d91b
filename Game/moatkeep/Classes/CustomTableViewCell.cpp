/*
 * Builds and fills one row of a rank list. initCell creates every part once and tags it, either as
 * a direct child of the row or inside the avatar group layer; part looks a tag up in both places,
 * so later code never keeps pointers to parts. setUp copies a RankInfo into the CellData user
 * object and switches parts on and off. Each time the row enters the screen, onEnter starts one
 * PhotoLoader per avatar address. onPhotoLoaded and onPhotoFailed then compare the answered
 * address with CellData to choose the slot it fills.
 */
#include "Game/moatkeep/Classes/CustomTableViewCell.h"

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/Classes/VisibleRect.h"

using namespace cocos2d;

namespace {

// Placement used by the placeholder avatars and by a photo that serves both partners. A single
// loaded photo uses its own size (66 x 100) and a y of 53 in onPhotoLoaded.
constexpr float kCustomCellAvatarScale = 0.66f;
const CCPoint kCustomCellMyAvatarAt(97, 55);
const CCPoint kCustomCellPeerAvatarAt(211.2f, 55);
const CCSize kCustomCellAvatarSize(66, 106);

// Falls back to an empty sprite when the name is not in the sprite frame cache, so callers can set
// position and anchor without a null check.
CCSprite* customCellFrame(const char* name) {
  CCSprite* sprite = CCSprite::createWithSpriteFrameName(name);
  return sprite ? sprite : CCSprite::create();
}

// The top-left anchor makes a label's x its left edge, so x plus width is its right end;
// placeNicknames and the unbind placement in setUp rely on this.
CCLabelTTF* customCellLabel(const char* text, float size, const ccColor3B& color) {
  CCLabelTTF* label = CCLabelTTF::create(text, "Helvetica", size);
  label->setColor(color);
  label->setAnchorPoint(ccp(0, 1));
  return label;
}

// When the font cannot be loaded, an atlas with 1 x 1 glyphs is tried, so the row still gets a
// node to tag.
CCLabelAtlas* customCellAtlas(const char* text, const char* font) {
  CCLabelAtlas* label = CCLabelAtlas::create(text, font);
  return label ? label : CCLabelAtlas::create(text, "", 1, 1, 0);
}

// Tolerates null so that setUp can switch parts that part() did not find.
void customCellShow(CCNode* node, bool shown) {
  if (node) node->setVisible(shown);
}

}  // namespace

CellData* CellData::create() {
  auto* data = new CellData();
  data->autorelease();
  return data;
}

CustomTableViewCell* CustomTableViewCell::create() {
  auto* cell = new CustomTableViewCell();
  return finishCreate(cell, cell->initCell());
}

CustomTableViewCell::~CustomTableViewCell() {
  // Downloads still under way answer nobody.
  PhotoLoader::detachListener(this);
}

// The factor c scales the tips picture to the visible width: with a left inset l of 20, c = (640 -
// 40) / 640 = 0.9375. The user object retains the new CellData, and cellData() reads it back from
// there.
bool CustomTableViewCell::initCell() {
  const CCSize win = CCDirector::sharedDirector()->getWinSize();
  const float l = VisibleRect::leftBottom().x;
  const float c = (640 - 2 * l) / 640;
  setContentSize(CCSize(win.width - 34, kRowHeight));
  CellData* data = CellData::create();
  setUserObject(data);
  setUserData(data);

  // The highlight is 2*l + 16 narrower than the row and starts 8 px in; setUp shows it only on the
  // player's own rank.
  CCLayerColor* highlight = CCLayerColor::create(ccc4(202, 235, 226, 255), win.width - 50 - 2 * l, kRowHeight);
  highlight->setPosition(ccp(8, 0));
  addChild(highlight, 0, kHighlightTag);

  // The two avatar frames sit left to right from x 95 with the heart between them and 8 px gaps.
  // Each x comes from the previous sprite's width, so the real frame sizes decide the layout. The
  // frames are at z 2, above the avatars that are later added at z 0.
  CCLayer* group = CCLayer::create();
  CCSprite* first = customCellFrame("bg_head2");
  CCSprite* heart = customCellFrame("ic_heart");
  CCSprite* second = customCellFrame("bg_head2");
  for (CCSprite* s : {first, heart, second}) s->setAnchorPoint(ccp(0, 0.5f));
  first->setPosition(ccp(95, 53));
  heart->setPosition(ccp(first->getPositionX() + first->getContentSize().width + 8, 53));
  second->setPosition(ccp(heart->getPositionX() + heart->getContentSize().width + 8, 53));
  group->addChild(first, 2);
  group->addChild(heart);
  group->addChild(second, 2);
  addChild(group, 0, kAvatarGroupTag);

  // Digit glyphs are 30 x 40, and the atlas map starts at ','. If the atlas cannot be created, an
  // atlas with 1 x 1 glyphs is tried.
  CCLabelAtlas* rank = CCLabelAtlas::create("", "number_rank.png", 30, 40, ',');
  if (!rank) rank = CCLabelAtlas::create("", "", 1, 1, 0);
  rank->setAnchorPoint(ccp(0.5f, 0.5f));
  rank->setPosition(ccp(53, 53));
  addChild(rank, 1, kRankTag);

  // The medals sit on the rank number's spot, inside the group at z 3. For ranks 1 to 3, setUp
  // shows one medal in place of the number.
  const std::pair<int, const char*> medals[] = {{kGoldTag, "gold"}, {kSilverTag, "silver"}, {kCopperTag, "copper"}};
  for (const auto& [tag, name] : medals) {
    CCSprite* medal = customCellFrame(name);
    medal->setAnchorPoint(ccp(0.5f, 0.5f));
    medal->setPosition(rank->getPosition());
    group->addChild(medal, 3, tag);
  }
  // CellData's status is still 0 here, so the partner slot gets the single-avatar placeholder.
  putPlaceholder(kMyAvatarTag);
  putPlaceholder(kPeerAvatarTag);

  // The nickname, the score and the zero picture all start 10 px right of the second avatar frame.
  const float nickX = second->getPositionX() + second->getContentSize().width + 10;
  CCLabelTTF* nick = customCellLabel("", 26, ccc3(0, 101, 195));
  nick->setPosition(ccp(nickX, 93));
  addChild(nick, 1, kNickTag);
  // "&" and the partner's nickname get their positions only in placeNicknames, once the texts are
  // known.
  addChild(customCellLabel("&", 28, ccc3(69, 47, 10)), 1, kAndTag);
  addChild(customCellLabel("", 26, ccc3(0, 101, 195)), 1, kPeerNickTag);

  CCSprite* unbind = customCellFrame("label_unbind");
  unbind->setAnchorPoint(ccp(0, 0.5f));
  addChild(unbind, 1, kUnbindTag);

  CCLabelAtlas* score = customCellAtlas("", "bmp_font_passmark.plist");
  score->setAnchorPoint(ccp(0, 0));
  score->setPosition(ccp(nickX, 17));
  score->setScale(0.8f);
  addChild(score, 1, kScoreTag);

  CCSprite* zero = customCellFrame("number_zero");
  zero->setAnchorPoint(ccp(0, 0));
  zero->setPosition(ccp(nickX, 10));
  zero->setScale(0.62f);
  addChild(zero, 1, kZeroTag);

  CCSprite* both = customCellFrame("label_double");
  addChild(both, 2, kDoubleTag);

  CCSprite* tips = customCellFrame("img_friendrank_tips");
  tips->setPosition(ccp((win.width - 41 - 2 * l) / 2, 53));
  tips->setScale(c);
  addChild(tips, 1, kTipsTag);
  return true;
}

// Direct children are searched first, then the avatar group, where the medal and avatar tags live.
// Returns null when neither holds the tag.
CCNode* CustomTableViewCell::part(int tag) const {
  if (CCNode* node = getChildByTag(tag)) return node;
  CCNode* group = getChildByTag(kAvatarGroupTag);
  return group ? group->getChildByTag(tag) : nullptr;
}

// Only status kPaired (3) gets the pair placeholder; every other status gets the single one.
const char* CustomTableViewCell::peerPlaceholder() const {
  CellData* data = cellData();
  return data && data->status == kPaired ? "pairAvatar" : "img_single_avatar";
}

// Only kMyAvatarTag counts as the own slot; any other tag is placed as the partner slot.
void CustomTableViewCell::putPlaceholder(int tag) {
  const bool mine = tag == kMyAvatarTag;
  setAvatar(tag, customCellFrame(mine ? "myAvatar" : peerPlaceholder()), kCustomCellAvatarScale, kCustomCellAvatarSize,
            mine ? kCustomCellMyAvatarAt : kCustomCellPeerAvatarAt);
}

// The slot's old sprite is removed with cleanup before the new one is added, so a slot never
// stacks two pictures. Does nothing when the group or the sprite is null.
void CustomTableViewCell::setAvatar(int tag, CCSprite* sprite, float scale, const CCSize& size, const CCPoint& at) {
  CCNode* group = getChildByTag(kAvatarGroupTag);
  if (!group || !sprite) return;
  group->removeChildByTag(tag, true);
  sprite->setScale(scale);
  sprite->setContentSize(size);
  sprite->setAnchorPoint(ccp(0, 0.5f));
  sprite->setPosition(at);
  group->addChild(sprite, 0, tag);
}

// An empty path skips the file read. A file that cannot be read also yields the placeholder frame.
CCSprite* CustomTableViewCell::pictureOf(const std::string& path, const char* placeholder) {
  CCSprite* sprite = path.empty() ? nullptr : CCSprite::create(path.c_str());
  return sprite ? sprite : customCellFrame(placeholder);
}

// Each label's x is the previous label's x plus its width plus 5. For example, a nickname at 240
// that is 120 wide puts "&" at 365. The texts must be set before this is called.
void CustomTableViewCell::placeNicknames() {
  CCNode* nick = part(kNickTag);
  CCNode* amp = part(kAndTag);
  CCNode* peer = part(kPeerNickTag);
  amp->setPosition(ccp(nick->getPositionX() + nick->getContentSize().width + 5, nick->getPositionY()));
  peer->setPosition(ccp(amp->getPositionX() + amp->getContentSize().width + 5, nick->getPositionY()));
}

// The badge overlaps the score's right end by 15 px. It is visible only when both scores are
// non-zero and the status is paired.
void CustomTableViewCell::placeBothPlayed(int ownScore, int peerScore, int status) {
  CCNode* score = part(kScoreTag);
  CCNode* both = part(kDoubleTag);
  both->setPosition(ccp(score->getPositionX() + score->getContentSize().width - 15, 22));
  both->setVisible(ownScore != 0 && peerScore != 0 && status == kPaired);
}

void CustomTableViewCell::setUp(const RankInfo& record, int ownRank, bool global) {
  CellData* data = cellData();
  data->myHead = record.uinhead;
  data->peerHead = record.peerhead;
  data->status = record.status;
  // A recycled row never shows the couple it showed before.
  putPlaceholder(kMyAvatarTag);
  putPlaceholder(kPeerAvatarTag);

  customCellShow(part(kUnbindTag), false);
  customCellShow(part(kTipsTag), false);
  customCellShow(part(kDoubleTag), false);
  // The marker row (rank -2) hides every regular part. Only the friend list (global false) shows
  // the tips picture on it.
  const bool marker = record.rankno == kMarkerRank;
  for (int tag : {kAvatarGroupTag, kRankTag, kNickTag, kScoreTag, kHighlightTag, kPeerNickTag, kAndTag, kZeroTag,
                  kGoldTag, kSilverTag, kCopperTag}) {
    customCellShow(part(tag), !marker);
  }
  if (marker) {
    customCellShow(part(kTipsTag), !global);
    return;
  }

  dynamic_cast<CCLabelProtocol*>(part(kRankTag))->setString(std::to_string(record.rankno).c_str());
  // Ranks 1 to 3 show a medal in place of the number. For example, rank 2 shows only the silver
  // one.
  const bool medal = record.rankno >= 1 && record.rankno <= 3;
  customCellShow(part(kRankTag), !medal);
  customCellShow(part(kGoldTag), record.rankno == 1);
  customCellShow(part(kSilverTag), record.rankno == 2);
  customCellShow(part(kCopperTag), record.rankno == 3);

  // Nicknames are cut to kNickBytes (15) before placeNicknames measures their widths.
  dynamic_cast<CCLabelProtocol*>(part(kNickTag))
      ->setString(StringUtils::shortenName(record.uinnick, kNickBytes).c_str());
  dynamic_cast<CCLabelProtocol*>(part(kPeerNickTag))
      ->setString(StringUtils::shortenName(record.peernick, kNickBytes).c_str());
  placeNicknames();

  // A couple score of 0 shows the zero picture and hides the rank number and all medals, even for
  // ranks 1 to 3.
  if (record.loverscore != 0) {
    dynamic_cast<CCLabelProtocol*>(part(kScoreTag))->setString(std::to_string(record.loverscore).c_str());
    customCellShow(part(kZeroTag), false);
  } else {
    customCellShow(part(kScoreTag), false);
    customCellShow(part(kZeroTag), true);
    for (int tag : {kGoldTag, kSilverTag, kCopperTag, kRankTag}) customCellShow(part(tag), false);
  }
  customCellShow(part(kHighlightTag), record.rankno == ownRank);

  // For any status other than paired, the unbind label goes to the nickname's right end. Its y is
  // the nickname's vertical middle, because the nickname is anchored at its top.
  CCNode* nick = part(kNickTag);
  if (record.status == kPaired) {
    customCellShow(part(kUnbindTag), false);
    customCellShow(part(kAndTag), true);
    customCellShow(part(kPeerNickTag), true);
  } else {
    part(kUnbindTag)
        ->setPosition(ccp(nick->getPositionX() + nick->getContentSize().width,
                          nick->getPositionY() - nick->getContentSize().height / 2));
    customCellShow(part(kUnbindTag), true);
    customCellShow(part(kAndTag), false);
    customCellShow(part(kPeerNickTag), false);
  }
  // This runs after the score text is set, because the badge's x depends on the score label's
  // width.
  placeBothPlayed(record.uinscore, record.peerscore, record.status);
}

// bothLoaded_ is reset so that a row coming back on screen can take a shared photo again. The
// partner's photo is fetched only for paired rows.
void CustomTableViewCell::onEnter() {
  CCTableViewCell::onEnter();
  bothLoaded_ = false;
  CellData* data = cellData();
  if (!data) return;
  if (!data->myHead.empty()) {
    (new PhotoLoader(this))->load(data->myHead);
  } else {
    putPlaceholder(kMyAvatarTag);
  }
  if (data->status == kPaired && !data->peerHead.empty()) {
    (new PhotoLoader(this))->load(data->peerHead);
  } else {
    putPlaceholder(kPeerAvatarTag);
  }
}

// When one address is both the own and the partner's (paired), the photo fills both slots, at most
// once per onEnter. Otherwise it fills the matching slot with a size of 66 x 100 at y 53, and the
// own photo at scale 0.65. A partner photo is ignored unless the row is paired.
void CustomTableViewCell::onPhotoLoaded(const std::string& url, const std::string& path) {
  CellData* data = cellData();
  if (!data || url.empty()) return;
  const bool mine = url == data->myHead;
  const bool peer = url == data->peerHead && data->status == kPaired;
  if (mine && peer) {
    if (bothLoaded_) return;
    bothLoaded_ = true;
    setAvatar(kMyAvatarTag, pictureOf(path, "myAvatar"), kCustomCellAvatarScale, kCustomCellAvatarSize,
              kCustomCellMyAvatarAt);
    setAvatar(kPeerAvatarTag, pictureOf(path, "pairAvatar"), kCustomCellAvatarScale, kCustomCellAvatarSize,
              kCustomCellPeerAvatarAt);
  } else if (peer) {
    setAvatar(kPeerAvatarTag, pictureOf(path, "pairAvatar"), kCustomCellAvatarScale, CCSize(66, 100), ccp(211.2f, 53));
  } else if (mine) {
    setAvatar(kMyAvatarTag, pictureOf(path, "myAvatar"), 0.65f, CCSize(66, 100), ccp(97, 53));
  }
}

void CustomTableViewCell::onPhotoFailed(const std::string& url, int) {
  // Each slot whose current address failed gets its own placeholder back.
  CellData* data = cellData();
  if (!data || url.empty()) return;
  if (url == data->myHead) putPlaceholder(kMyAvatarTag);
  // Unlike onPhotoLoaded, this resets the partner slot without checking the status. An address
  // that is both the own and the partner's resets both slots.
  if (url == data->peerHead) putPlaceholder(kPeerAvatarTag);
}

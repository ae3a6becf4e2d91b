#pragma once
// A row of the rank lists: rank number or medal, the two partners' avatars, their nicknames, the
// couple's score and its badges. CellData keeps what the row needs to fetch its avatars, which it
// does each time it comes on screen.

#include <string>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"
#include "Game/moatkeep/Classes/kyn/PhotoLoader.h"

class CellData : public cocos2d::CCObject {
 public:
  static CellData* create();
  std::string myHead;
  std::string peerHead;
  int status = 0;
};

class CustomTableViewCell : public cocos2d::extension::CCTableViewCell, public PhotoLoadListener {
 public:
  enum Tag {
    kRankTag = 100,
    kNickTag = 101,
    kMyAvatarTag = 102,
    kPeerAvatarTag = 103,
    kScoreTag = 104,
    kAvatarGroupTag = 105,
    kHighlightTag = 106,
    kGoldTag = 108,
    kSilverTag = 109,
    kCopperTag = 110,
    kPeerNickTag = 111,
    kAndTag = 112,
    kZeroTag = 113,
    kUnbindTag = 114,
    kTipsTag = 115,
    kHeaderCellTag = 116,
    kDoubleTag = 118,
  };
  static constexpr float kRowHeight = 106;
  static constexpr int kPaired = 3;
  static constexpr int kNickBytes = 15;
  // The own-rank marker closing every list.
  static constexpr int kMarkerRank = -2;

  static CustomTableViewCell* create();
  ~CustomTableViewCell() override;

  void onEnter() override;
  void draw(platform::GraphicsContext& context) override { CCTableViewCell::draw(context); }
  void onPhotoLoaded(const std::string& url, const std::string& path) override;
  void onPhotoFailed(const std::string& url, int code) override;

  CellData* cellData() const { return static_cast<CellData*>(getUserObject()); }
  // Sets the row up for a record: the friend list shows its marker as the tips picture, the
  // global list as an empty row. Both avatar slots start from the record's placeholders.
  void setUp(const RankInfo& record, int ownRank, bool global);

  // A node in the row (or in its avatar group).
  cocos2d::CCNode* part(int tag) const;
  // Fills an avatar slot of the group with a new sprite.
  void setAvatar(int tag, cocos2d::CCSprite* sprite, float scale, const cocos2d::CCSize& size,
                 const cocos2d::CCPoint& at);
  // The picture of a downloaded file, or the placeholder frame when it cannot be read.
  static cocos2d::CCSprite* pictureOf(const std::string& path, const char* placeholder);
  // Places "&" and the partner's nickname after the own nickname.
  void placeNicknames();
  // The badge of a couple whose two partners both played.
  void placeBothPlayed(int ownScore, int peerScore, int status);
  const char* peerPlaceholder() const;

 private:
  bool initCell();
  void putPlaceholder(int tag);

  bool bothLoaded_ = false;
};

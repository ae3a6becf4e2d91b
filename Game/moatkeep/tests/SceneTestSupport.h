#pragma once
// Records for the home scene and the rank lists, and the sheets the loading scene loads.

#include <list>
#include <string>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace gametest {

// A paired couple with some scores; power 2, a unit in 1500 s, the reset in a day.
inline BasicInfo sampleInfo() {
  BasicInfo info;
  info.power = 2;
  info.recovertime = 1500;
  info.nextclean = 86400;
  info.myweekscore = 120;
  info.peerweekscore = 80;
  info.weekmaxscore = 120;
  info.historymaxscore = 300;
  info.status = 3;
  info.uingender = 1;
  info.peergender = 2;
  info.mynick = "Ann";
  info.peernick = "Bo";
  info.myhead = "http://res/head/a";
  info.peerhead = "http://res/head/b";
  return info;
}

inline RankInfo rankRow(int rankno, int score, const std::string& nick, int status = 3, int uinscore = 10,
                        int peerscore = 10) {
  RankInfo r;
  r.rankno = rankno;
  r.loverscore = score;
  r.uinnick = nick;
  r.peernick = nick + "'s love";
  r.uinhead = "http://res/head/" + nick;
  r.peerhead = status == 3 ? "http://res/head/" + nick + "-love" : "";
  r.uinscore = uinscore;
  r.peerscore = peerscore;
  r.status = status;
  return r;
}

// The end marker carrying the couple's own rank.
inline RankInfo rankMarker(int ownRank) {
  RankInfo r;
  r.rankno = -2;
  r.loverscore = 0;
  r.uinscore = ownRank;
  r.peerscore = 0;
  r.status = 0;
  return r;
}

// n couples ranked 1..n with falling scores, then the marker.
inline std::list<RankInfo> rankList(int n, int ownRank) {
  std::list<RankInfo> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(rankRow(i, 1000 - i * 5, "p" + std::to_string(i)));
  rows.push_back(rankMarker(ownRank));
  return rows;
}

inline std::string avatarFile() {
  return (platform::testing::sourceDir() / "devserver/fixtures/album/head.png").string();
}

class SceneTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    auto* frames = cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("preload.plist", "preload.png"));
    ASSERT_TRUE(frames->addSpriteFramesWithFile("button.plist", "button.png"));
    ASSERT_TRUE(frames->addSpriteFramesWithFile("home_ui.plist", "home_ui.png"));
  }
  static bool shows(cocos2d::CCNode* sprite, const char* frame) {
    auto* s = dynamic_cast<cocos2d::CCSprite*>(sprite);
    return s && s->isFrameDisplayed(cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame));
  }
  static std::string textOf(cocos2d::CCNode* node) {
    auto* label = dynamic_cast<cocos2d::CCLabelProtocol*>(node);
    return label ? label->getString() : "<not a label>";
  }
};

}  // namespace gametest

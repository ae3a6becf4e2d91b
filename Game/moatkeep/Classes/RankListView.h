#pragma once
// The two rank tables of the home scene: the friends' couples (FriendRankListView, with the pairing
// tips and invite button for a player without a partner) and all couples (GlobalRankListView,
// with the couple's own row pinned under the table when it is not in the list). Rows are
// CustomTableViewCell; the last record of each list is the own-rank marker.

#include <list>
#include <string>
#include <vector>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/CustomTableViewCell.h"
#include "Game/moatkeep/Classes/component/MenuItemFactory.h"

class FriendRankListView : public cocos2d::CCLayer,
                           public cocos2d::extension::CCTableViewDataSource,
                           public cocos2d::extension::CCTableViewDelegate {
 public:
  static constexpr int kBindTipsTag = 120;
  static constexpr int kInviteMenuTag = 121;

  static FriendRankListView* create();
  ~FriendRankListView() override;

  void setData(const std::list<RankInfo>& ranks, int ownRank, int status);

  void scrollViewDidScroll(cocos2d::extension::CCScrollView*) override {}
  void scrollViewDidZoom(cocos2d::extension::CCScrollView*) override {}
  void tableCellTouched(cocos2d::extension::CCTableView*, cocos2d::extension::CCTableViewCell*) override {}
  cocos2d::CCSize cellSizeForTable(cocos2d::extension::CCTableView* table) override;
  cocos2d::extension::CCTableViewCell* tableCellAtIndex(cocos2d::extension::CCTableView* table,
                                                        unsigned int idx) override;
  unsigned int numberOfCellsInTableView(cocos2d::extension::CCTableView* table) override;

  cocos2d::extension::CCTableView* table() const { return table_; }
  const std::list<RankInfo>& rows() const { return rows_; }
  int ownRank() const { return ownRank_; }

 private:
  bool init() override;

  int ownRank_ = 0;
  int status_ = 0;
  std::list<RankInfo> rows_;
  // The rows by index, so that a row is found without walking the list.
  std::vector<const RankInfo*> index_;
  cocos2d::extension::CCTableView* table_ = nullptr;
  MenuTarget* inviteTarget_ = nullptr;
};

class GlobalRankListView : public cocos2d::CCLayer,
                           public cocos2d::extension::CCTableViewDataSource,
                           public cocos2d::extension::CCTableViewDelegate,
                           public PhotoLoadListener {
 public:
  // The second rank atlas of the own row (the "not ranked" glyph).
  static constexpr int kUnrankedTag = 117;

  static GlobalRankListView* create();
  ~GlobalRankListView() override;

  void setData(const std::list<RankInfo>& ranks, int ownRank, const std::string& ownNick, const std::string& peerNick,
               int weekMax, const std::string& ownHead, const std::string& peerHead, int ownWeekScore,
               int peerWeekScore, int status);

  void scrollViewDidScroll(cocos2d::extension::CCScrollView*) override {}
  void scrollViewDidZoom(cocos2d::extension::CCScrollView*) override {}
  void tableCellTouched(cocos2d::extension::CCTableView*, cocos2d::extension::CCTableViewCell*) override {}
  cocos2d::CCSize cellSizeForTable(cocos2d::extension::CCTableView* table) override;
  cocos2d::extension::CCTableViewCell* tableCellAtIndex(cocos2d::extension::CCTableView* table,
                                                        unsigned int idx) override;
  unsigned int numberOfCellsInTableView(cocos2d::extension::CCTableView* table) override;
  void onPhotoFailed(const std::string&, int) override {}
  void onPhotoLoaded(const std::string& url, const std::string& path) override;

  cocos2d::extension::CCTableView* table() const { return table_; }
  const std::list<RankInfo>& rows() const { return rows_; }
  cocos2d::CCLayer* header() const { return header_; }
  CustomTableViewCell* headerCell() const;

 private:
  bool init() override;
  void fillHeader();

  int ownRank_ = 0;
  int status_ = 0;
  int ownWeekScore_ = 0;
  int peerWeekScore_ = 0;
  std::string ownNick_, peerNick_, ownHead_, peerHead_;
  int weekMax_ = 0;
  cocos2d::CCLayer* header_ = nullptr;
  std::list<RankInfo> rows_;
  std::vector<const RankInfo*> index_;
  cocos2d::extension::CCTableView* table_ = nullptr;
};

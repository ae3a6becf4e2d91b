#pragma once
// A scrolling, clipping view over a container, and the table view that fills it with reusable cells.

#include <cstdint>
#include <vector>

#include "Game/engine/CCNode.h"

namespace cocos2d::extension {

enum CCScrollViewDirection {
  kCCScrollViewDirectionNone = -1,
  kCCScrollViewDirectionHorizontal = 0,
  kCCScrollViewDirectionVertical,
  kCCScrollViewDirectionBoth
};

class CCScrollView;

class CCScrollViewDelegate {
 public:
  virtual ~CCScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(CCScrollView* view) = 0;
  virtual void scrollViewDidZoom(CCScrollView* view) = 0;
};

// The container moves under a viewport of getViewSize() at the view's origin; the offset is the
// container's position (0 at the bottom-left, negative to show more of it).
class CCScrollView : public CCLayer {
 public:
  // Time an animated offset change takes.
  static constexpr float kAnimationDuration = 0.15f;

  CCScrollView();
  ~CCScrollView() override;
  static CCScrollView* create(const CCSize& size, CCNode* container = nullptr);
  static CCScrollView* create();
  bool init() override;
  virtual bool initWithViewSize(const CCSize& size, CCNode* container);

  void setContentOffset(const CCPoint& offset, bool animated = false);
  CCPoint getContentOffset() const;
  CCPoint minContainerOffset() const;
  CCPoint maxContainerOffset() const;
  void setViewSize(const CCSize& size);
  const CCSize& getViewSize() const { return m_tViewSize; }
  CCNode* getContainer() const { return m_pContainer; }
  void setContainer(CCNode* container);
  // The container's size.
  void setContentSize(const CCSize& size) override;
  void setDirection(CCScrollViewDirection direction) { m_eDirection = direction; }
  CCScrollViewDirection getDirection() const { return m_eDirection; }
  void setBounceable(bool on) { m_bBounceable = on; }
  bool isBounceable() const { return m_bBounceable; }
  void setClippingToBounds(bool on) { m_bClippingToBounds = on; }
  bool isClippingToBounds() const { return m_bClippingToBounds; }
  void setDelegate(CCScrollViewDelegate* delegate) { m_pDelegate = delegate; }
  CCScrollViewDelegate* getDelegate() const { return m_pDelegate; }
  bool isDragging() const { return m_bDragging; }
  bool isTouchMoved() const { return m_bTouchMoved; }
  bool isNodeVisible(CCNode* node) const;

  void addChild(CCNode* child, int zOrder, int tag) override;
  using CCNode::addChild;
  void registerWithTouchDispatcher() override;
  bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
  void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
  void visit(platform::GraphicsContext& context) override;

 protected:
  virtual void didScroll();
  void relocateContainer(bool animated);
  void animationStep(float dt);
  void stopAnimatedScroll();
  static constexpr int kAnimationTag = 0x5c011;
  CCPoint clamped(const CCPoint& offset) const;

  CCNode* m_pContainer = nullptr;
  CCScrollViewDelegate* m_pDelegate = nullptr;
  CCSize m_tViewSize;
  CCScrollViewDirection m_eDirection = kCCScrollViewDirectionBoth;
  bool m_bBounceable = true;
  bool m_bClippingToBounds = true;
  bool m_bDragging = false;
  bool m_bTouchMoved = false;
  bool m_bAnimating = false;
  int m_nTouchId = -1;
};

class CCTableViewCell : public CCNode {
 public:
  CREATE_FUNC(CCTableViewCell)
  unsigned int getIdx() const { return m_uIdx; }
  void setIdx(unsigned int idx) { m_uIdx = idx; }
  void reset() { m_uIdx = UINT32_MAX; }

 private:
  unsigned int m_uIdx = UINT32_MAX;
};

class CCTableView;

class CCTableViewDataSource {
 public:
  virtual ~CCTableViewDataSource() = default;
  virtual CCSize cellSizeForTable(CCTableView* table) = 0;
  // A cell for the index, from dequeueCell when one is free, else a new one.
  virtual CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) = 0;
  virtual unsigned int numberOfCellsInTableView(CCTableView* table) = 0;
};

class CCTableViewDelegate : public CCScrollViewDelegate {
 public:
  virtual void tableCellTouched(CCTableView* table, CCTableViewCell* cell) = 0;
  virtual void tableCellHighlight(CCTableView*, CCTableViewCell*) {}
  virtual void tableCellUnhighlight(CCTableView*, CCTableViewCell*) {}
  virtual void tableCellWillRecycle(CCTableView*, CCTableViewCell*) {}
  void scrollViewDidScroll(CCScrollView*) override {}
  void scrollViewDidZoom(CCScrollView*) override {}
};

enum CCTableViewVerticalFillOrder { kCCTableViewFillTopDown, kCCTableViewFillBottomUp };

// Holds cells only for the rows in view; rows that leave it give their cells to dequeueCell.
class CCTableView : public CCScrollView {
 public:
  ~CCTableView() override;
  static CCTableView* create(CCTableViewDataSource* dataSource, const CCSize& size, CCNode* container = nullptr);
  void setDataSource(CCTableViewDataSource* source) { m_pDataSource = source; }
  CCTableViewDataSource* getDataSource() const { return m_pDataSource; }
  void setDelegate(CCTableViewDelegate* delegate) { m_pTableViewDelegate = delegate; }
  CCTableViewDelegate* getDelegate() const { return m_pTableViewDelegate; }
  void setVerticalFillOrder(CCTableViewVerticalFillOrder order);
  CCTableViewVerticalFillOrder getVerticalFillOrder() const { return m_eVordering; }

  // Asks the data source again for the count and the cells in view; the offset goes back to the
  // first row.
  void reloadData();
  void updateCellAtIndex(unsigned int idx);
  CCTableViewCell* dequeueCell();
  CCTableViewCell* cellAtIndex(unsigned int idx) const;
  // The cell's position in the container.
  CCPoint offsetFromIndex(unsigned int idx) const;
  size_t usedCellCount() const { return m_cellsUsed.size(); }
  size_t freeCellCount() const { return m_cellsFreed.size(); }

  void ccTouchEnded(CCTouch* touch, CCEvent* event) override;

 protected:
  void didScroll() override;

 private:
  void updateContentSize();
  void moveCellOutOfSight(CCTableViewCell* cell);
  int indexFromOffset(CCPoint offset) const;

  CCTableViewDataSource* m_pDataSource = nullptr;
  CCTableViewDelegate* m_pTableViewDelegate = nullptr;
  CCTableViewVerticalFillOrder m_eVordering = kCCTableViewFillBottomUp;
  std::vector<CCTableViewCell*> m_cellsUsed;
  std::vector<CCTableViewCell*> m_cellsFreed;
  bool m_bLayingOut = false;
};

}  // namespace cocos2d::extension

#pragma once
// Rectangles and positions for the layouts and dialogs.

#include "Game/engine/cocos2d.h"

namespace GeometryUtils {

// The smallest rectangle holding both; the zero rectangle when either is empty in both directions.
cocos2d::CCRect unionRect(const cocos2d::CCRect& a, const cocos2d::CCRect& b);
// (fx x width, fy x height) of the node's content size; (0, 0) for no node.
cocos2d::CCPoint relativePosition(const cocos2d::CCNode* node, float fx, float fy);
// The union of the menu's items' rectangles; zero for no menu or no items.
cocos2d::CCRect menuItemsBounds(const cocos2d::CCMenu* menu);
// The node's unscaled box placed where its scaled box starts in its parent.
cocos2d::CCRect nodeFrame(const cocos2d::CCNode* node);
// (0, 0) for a node that ignores its anchor when positioned, else its anchor.
cocos2d::CCPoint layoutAnchor(const cocos2d::CCNode* node);

}  // namespace GeometryUtils

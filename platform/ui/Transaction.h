#pragma once
// A group of layer changes (the phone's transactions): while one with actions disabled is open,
// property changes do not animate, not even inside an animation block; a completion block runs
// once every animation added after it was set has stopped.

#include <functional>

namespace platform {

class Animation;

class Transaction {
 public:
  static void begin();
  static void commit();
  // True when the innermost open transaction that says so disables actions.
  static bool disableActions();
  static void setDisableActions(bool disable);
  static void setCompletionBlock(std::function<void()> block);

  // For layers: an animation was added while transactions are open.
  static void animationAdded(Animation& animation);
  static void resetForTesting();
};

}  // namespace platform

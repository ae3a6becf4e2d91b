/*
 * Keeps a process-wide stack of open transactions. Each level may override disableActions and may
 * hold a Pending completion. animationAdded counts a new animation against every open level that
 * has a completion, and chains onto the animation's stop handler to count it down. A completion
 * runs once, only after its level is committed and its count reaches zero. This happens either in
 * the last stop handler or on the run loop turn after commit, when no animations are left.
 */
#include "platform/ui/Transaction.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"

namespace platform {

namespace {

struct Pending {
  int animations = 0;
  bool committed = false;
  bool done = false;
  std::function<void()> block;
  void check() {
    // The done flag keeps a block from running twice, for example once from a late stop handler
    // and once from the posted check.
    if (committed && animations == 0 && !done) {
      done = true;
      if (block) block();
    }
  }
};

struct Level {
  std::optional<bool> disableActions;
  std::shared_ptr<Pending> pending;
};

std::vector<Level>& stack() {
  static std::vector<Level> s;
  return s;
}

}  // namespace

void Transaction::begin() { stack().push_back(Level{}); }

void Transaction::commit() {
  auto& s = stack();
  if (s.empty()) {
    TWYN_LOG_WARN("transaction committed without begin");
    return;
  }
  // An animation that stops before commit only lowers the count; the block waits for commit to set
  // committed.
  auto pending = s.back().pending;
  s.pop_back();
  if (!pending) return;
  pending->committed = true;
  if (pending->animations == 0) {
    // Nothing animates: the block runs on the next turn, as after an empty animation.
    RunLoop::main()->post([pending] { pending->check(); });
  }
}

bool Transaction::disableActions() {
  auto& s = stack();
  // The innermost level that set a value wins. If the outer level says true and the inner level is
  // unset, the answer is true.
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (it->disableActions) return *it->disableActions;
  }
  return false;
}

void Transaction::setDisableActions(bool disable) {
  if (stack().empty()) return;  // outside a transaction the setting has nothing to last for
  stack().back().disableActions = disable;
}

void Transaction::setCompletionBlock(std::function<void()> block) {
  if (stack().empty()) return;
  // Each call makes a fresh Pending for this level, replacing the earlier one. Animations counted
  // against the earlier Pending do not delay the new block.
  auto p = std::make_shared<Pending>();
  p->block = std::move(block);
  stack().back().pending = p;
}

void Transaction::animationAdded(Animation& animation) {
  std::vector<std::shared_ptr<Pending>> watching;
  // Every open level with a completion is counted, so an outer block also waits for animations
  // added inside nested levels.
  for (auto& level : stack()) {
    if (level.pending) watching.push_back(level.pending);
  }
  if (watching.empty()) return;
  for (auto& p : watching) p->animations++;
  // Chained behind the animation's own handler.
  auto previous = animation.stopHandler();
  animation.setStopHandler([previous, watching](bool finished) {
    if (previous) previous(finished);
    for (auto& p : watching) {
      p->animations--;
      p->check();
    }
  });
}

void Transaction::resetForTesting() { stack().clear(); }

}  // namespace platform

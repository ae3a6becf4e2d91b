/*
 * Keeps undo and redo history as stacks of action groups. Actions registered outside any open
 * group go into an automatic group, which a posted run-loop task closes. undo() and redo() run a
 * group's actions newest first, and each action registers its own inverse, which collecting_
 * gathers into the group for the opposite stack. endUndoGrouping() folds nested groups into their
 * parent, and only a closed outermost non-empty group reaches the undo stack.
 */
#include "platform/data/UndoManager.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

void UndoManager::registerUndo(Action action) {
  // An empty function is dropped as well, so no group ever holds an action that cannot be called.
  if (!isUndoRegistrationEnabled() || !action) return;
  // While undo() or redo() runs, registrations are inverses and go to the group being built, not
  // to the open groups.
  if (collecting_) {
    collecting_->push_back(std::move(action));
    return;
  }
  if (openGroups_.empty()) {
    // A change outside any group: it gets a group that ends with this pass of the run loop.
    openGroups_.emplace_back();
    automaticGroupOpen_ = true;
    // The task holds only a weak reference, so a manager destroyed before the run loop comes round
    // is left alone. The manager must be owned by a shared_ptr for weak_from_this to lock.
    std::weak_ptr<UndoManager> weak = weak_from_this();
    RunLoop::current()->post([weak] {
      if (auto self = weak.lock()) self->closeAutomaticGroup();
    });
  }
  openGroups_.back().push_back(std::move(action));
  // A new change makes the redo history meaningless.
  if (!undoing_ && !redoing_) redoStack_.clear();
}

void UndoManager::closeAutomaticGroup() {
  // Only closes when the automatic group is the sole open group; explicit groups are left to their
  // owner.
  if (automaticGroupOpen_ && openGroups_.size() == 1) endUndoGrouping();
}

void UndoManager::beginUndoGrouping() {
  // An explicit group does not nest in an automatic one: the automatic one ends here.
  closeAutomaticGroup();
  openGroups_.emplace_back();
}

void UndoManager::endUndoGrouping() {
  // An end without a matching begin is ignored.
  if (openGroups_.empty()) return;
  Group group = std::move(openGroups_.back());
  openGroups_.pop_back();
  // The automatic flag is cleared once no group is open, so a later explicit group is not taken
  // for automatic.
  if (openGroups_.empty()) automaticGroupOpen_ = false;
  if (!openGroups_.empty()) {
    // A nested group becomes part of its parent.
    for (auto& a : group) openGroups_.back().push_back(std::move(a));
    return;
  }
  // An empty outermost group is dropped and leaves the redo stack as it was.
  if (group.empty()) return;
  undoStack_.push_back(std::move(group));
  // A newly closed group invalidates whatever could be redone.
  redoStack_.clear();
  trim();
}

bool UndoManager::canUndo() const {
  if (!undoStack_.empty()) return true;
  // An automatic group with actions counts, since undo() closes it first.
  return automaticGroupOpen_ && openGroups_.size() == 1 && !openGroups_.back().empty();
}

bool UndoManager::undo() {
  closeAutomaticGroup();
  // An explicit open group, or a nested call from inside an action, refuses the undo.
  if (!openGroups_.empty() || undoStack_.empty() || undoing_ || redoing_) return false;
  Group group = std::move(undoStack_.back());
  undoStack_.pop_back();
  Group inverse;
  undoing_ = true;
  collecting_ = &inverse;
  // Actions run newest first, so a group registered as set A then set B undoes B before A.
  for (auto it = group.rbegin(); it != group.rend(); ++it) (*it)();
  collecting_ = nullptr;
  undoing_ = false;
  // If the undone actions registered nothing, no redo step is recorded.
  if (!inverse.empty()) redoStack_.push_back(std::move(inverse));
  return true;
}

bool UndoManager::redo() {
  closeAutomaticGroup();
  if (!openGroups_.empty() || redoStack_.empty() || undoing_ || redoing_) return false;
  Group group = std::move(redoStack_.back());
  redoStack_.pop_back();
  Group inverse;
  redoing_ = true;
  collecting_ = &inverse;
  for (auto it = group.rbegin(); it != group.rend(); ++it) (*it)();
  collecting_ = nullptr;
  redoing_ = false;
  if (!inverse.empty()) {
    // The redo's inverses go back on the undo stack directly, without clearing the remaining redo
    // groups.
    undoStack_.push_back(std::move(inverse));
    trim();
  }
  return true;
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  openGroups_.clear();
  automaticGroupOpen_ = false;
}

void UndoManager::setLevelsOfUndo(size_t levels) {
  levels_ = levels;
  trim();
}

void UndoManager::trim() {
  // For example, with a limit of 2 and three groups, the oldest, at the front, is erased. A limit
  // of zero keeps all groups.
  if (levels_ == 0) return;
  while (undoStack_.size() > levels_) undoStack_.erase(undoStack_.begin());
}

}  // namespace platform

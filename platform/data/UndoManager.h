#pragma once
// platform::UndoManager: records the inverse of each change in groups, undoes the last group and
// redoes what an undo took back. Changes registered outside an explicit group go into a group of
// their own that closes at the end of the current run-loop pass (as the phone groups by event).

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class UndoManager : public std::enable_shared_from_this<UndoManager> {
 public:
  using Action = std::function<void()>;

  UndoManager() = default;
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  // Records the action that undoes a change just made. Ignored while registration is disabled.
  void registerUndo(Action action);

  void beginUndoGrouping();
  void endUndoGrouping();
  size_t groupingLevel() const { return openGroups_.size(); }

  // Undoes the last closed group (closing an automatic group first). False with nothing to undo
  // or while an explicit group is open.
  bool undo();
  bool redo();
  bool canUndo() const;
  bool canRedo() const { return !redoStack_.empty(); }
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }

  // Registration can be switched off and on; the calls nest.
  void disableUndoRegistration() { ++disabled_; }
  void enableUndoRegistration() {
    if (disabled_ > 0) --disabled_;
  }
  bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

  // Forgets every group (open ones too).
  void removeAllActions();

  // Groups kept for undo; the oldest go first (0: no limit).
  size_t levelsOfUndo() const { return levels_; }
  void setLevelsOfUndo(size_t levels);

 private:
  using Group = std::vector<Action>;
  void closeAutomaticGroup();
  void trim();

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  std::vector<Group> openGroups_;
  bool automaticGroupOpen_ = false;
  bool undoing_ = false;
  bool redoing_ = false;
  int disabled_ = 0;
  size_t levels_ = 0;
  // The group being undone or redone collects the inverse actions here.
  Group* collecting_ = nullptr;
};

}  // namespace platform

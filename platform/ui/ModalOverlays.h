#pragma once
// ModalOverlays: the views shown modally above everything (alerts, action sheets), each in a
// dimmed alert-level window of its own. A shown view is owned here, not by its window, until it
// is dismissed.

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class View;
class Window;

class ModalOverlays {
 public:
  // Makes the view's window and calls `prepare` with it (the view lays itself out there), then
  // shows the view in it and keeps both.
  void present(const std::shared_ptr<View>& view, const std::function<void(const std::shared_ptr<Window>&)>& prepare);
  // Forgets the view; hides it and its window at once, or after `duration` seconds on the main
  // loop when animated (the window takes no touches meanwhile); then calls `done`.
  void dismiss(const std::shared_ptr<View>& view, bool animated, double duration, std::function<void()> done);
  // The views showing, oldest first.
  std::vector<std::shared_ptr<View>> views() const;
  // Hides and forgets every view at once, calling `each` for each (tests).
  void reset(const std::function<void(View&)>& each);

 private:
  struct Entry {
    std::shared_ptr<View> view;
    std::shared_ptr<Window> window;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform

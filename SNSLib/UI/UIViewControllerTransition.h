#pragma once
// Screen transitions any controller can use: a slide made of two screenshots, and a push or fade
// of the whole key window around presenting or dismissing a modal screen (touches are ignored
// until the transition and as long again have passed). Also the controller's screenshot and
// whether the main screen is a retina one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/ViewController.h"

class UIViewControllerTransition {
 public:
  static constexpr double kSlideDuration = 0.33;
  static constexpr double kDefaultPushDuration = 0.3;
  static constexpr double kPageWidth = 320;
  static constexpr double kPageHeight = 480;
  static constexpr const char* kTransitionKey = "transition";

  using FinishedBlock = std::function<void(bool finished)>;
  using Block = std::function<void()>;

  // The controller's view rendered into a transparent picture of its bounds at the screen scale;
  // nothing when the view cannot be drawn.
  static std::shared_ptr<platform::Image> screenShot(platform::ViewController& controller);
  // The main screen has scale 2.
  static bool isRetina();

  // Slides the given screenshot of the screen being left away (direction 0: to the right, any
  // other: to the left) with the controller's own screenshot beside it.
  static void transitionFromDirection(platform::ViewController& controller, int32_t direction,
                                      const std::shared_ptr<platform::Image>& visibleScreenShot,
                                      FinishedBlock completion = nullptr);
  // Slides the given screenshot of the screen to come in (direction 2: from the right, any other:
  // from the left) beside the controller's own screenshot.
  static void transitionToDirection(platform::ViewController& controller, int32_t direction,
                                    const std::shared_ptr<platform::Image>& comingScreenShot,
                                    FinishedBlock completion = nullptr);

  // Push of the window with the subtype ("fromRight", ...) around presenting / dismissing.
  static void presentModalViewController(platform::ViewController& controller,
                                         const std::shared_ptr<platform::ViewController>& modal,
                                         const std::string& pushDirection, double duration = kDefaultPushDuration,
                                         Block completion = nullptr);
  static void dismissModalViewControllerWithPushDirection(platform::ViewController& controller,
                                                          const std::string& pushDirection,
                                                          double duration = kDefaultPushDuration,
                                                          Block completion = nullptr);
  // Fade of the window around presenting / dismissing.
  static void presentModalViewControllerWithFade(platform::ViewController& controller,
                                                 const std::shared_ptr<platform::ViewController>& modal,
                                                 double duration, Block completion);
  static void dismissModalViewControllerWithFade(platform::ViewController& controller, double duration,
                                                 Block completion);
};

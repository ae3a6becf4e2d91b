/*
 * Page transitions for view controllers. The slides are built from screenshots and drawn inside
 * the controller's own view, and modal presents and dismissals are wrapped in a window-level push
 * or fade. slide animates a two-page strip of pictures and removes it when done. windowTransition
 * opens a transaction, attaches a transition animation to the key window, runs the unanimated
 * present or dismiss inside it and blocks touches until a delayed completion.
 */
#include "SNSLib/UI/UIViewControllerTransition.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/TransitionAnimation.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

using platform::Rect;

namespace {

// The container of two pages side by side, at x; `left` and `right` are the pages' pictures.
void slide(platform::ViewController& controller, double startX, double endX,
           const std::shared_ptr<platform::Image>& left, const std::shared_ptr<platform::Image>& right,
           UIViewControllerTransition::FinishedBlock completion) {
  using T = UIViewControllerTransition;
  auto view = controller.view();
  // The strip is twice the page width, so moving its x by one page width swaps which picture fills
  // the view.
  auto container = std::make_shared<platform::View>(Rect{startX, 0, 2 * T::kPageWidth, T::kPageHeight});
  container->setBackgroundColor(platform::Color::clear());
  auto leftPage = std::make_shared<platform::ImageView>(left);
  leftPage->setFrame(Rect{0, 0, T::kPageWidth, T::kPageHeight});
  auto rightPage = std::make_shared<platform::ImageView>(right);
  rightPage->setFrame(Rect{T::kPageWidth, 0, T::kPageWidth, T::kPageHeight});
  container->addSubview(leftPage);
  container->addSubview(rightPage);
  view->addSubview(container);
  // Both blocks hold the strip weakly and leave it to the view it was added to. The completion
  // takes the strip off, then reports whether the animation finished.
  platform::View::animateWithDuration(
      T::kSlideDuration,
      [weak = std::weak_ptr<platform::View>(container), endX] {
        if (auto c = weak.lock()) {
          Rect f = c->frame();
          f.origin.x = endX;
          c->setFrame(f);
        }
      },
      [weak = std::weak_ptr<platform::View>(container), completion](bool finished) {
        if (auto c = weak.lock()) c->removeFromSuperview();
        if (completion) completion(finished);
      });
}

// Runs `change` (a present or dismiss without the platform's own animation) under a window
// transition of the given type, with touches ignored until the transition and as long again are over.
void windowTransition(const char* type, const std::string& subtype, double duration,
                      UIViewControllerTransition::Block completion, const std::function<void()>& change) {
  auto app = platform::Application::sharedApplication();
  platform::Transaction::begin();
  // When the transaction's completion runs, a further wait of `duration` follows. Touches come
  // back, and the caller hears of it, only after that, so about 0.6 s in all for a duration of
  // 0.3.
  platform::Transaction::setCompletionBlock([duration, completion] {
    platform::RunLoop::main()->postAfter(platform::seconds(duration), [completion] {
      platform::Application::sharedApplication()->endIgnoringInteractionEvents();
      if (completion) completion();
    });
  });
  auto animation = platform::TransitionAnimation::animation();
  animation->setType(type);
  if (!subtype.empty()) animation->setSubtype(subtype);
  animation->setDuration(duration);
  animation->setTimingFunction(platform::Animation::TimingFunction::Linear);
  animation->setFillMode(platform::Animation::kFillModeForwards);
  animation->setRemovedOnCompletion(true);
  // Without a key window no animation runs, but touches are still ignored and the change still
  // happens.
  if (auto window = app->keyWindow())
    window->layer()->addAnimation(animation, UIViewControllerTransition::kTransitionKey);
  // Touches are ignored before the change so none reaches either controller mid-transition; the
  // delayed block is the only place that ends this.
  app->beginIgnoringInteractionEvents();
  // Run inside the open transaction, so the instant present or dismiss is what the window
  // transition animates.
  change();
  platform::Transaction::commit();
}

}  // namespace

std::shared_ptr<platform::Image> UIViewControllerTransition::screenShot(platform::ViewController& controller) {
  auto view = controller.view();
  if (!view) return nullptr;
  // Rendered at the screen's scale so the picture matches the device's pixels; null when the
  // controller has no view.
  return platform::ViewRenderer::imageOfView(*view, platform::Screen::mainScreen()->scale());
}

bool UIViewControllerTransition::isRetina() {
  // Only a scale of exactly 2.0 counts.
  return platform::Screen::mainScreen()->scale() == 2.0;
}

void UIViewControllerTransition::transitionFromDirection(platform::ViewController& controller, int32_t direction,
                                                         const std::shared_ptr<platform::Image>& visibleScreenShot,
                                                         FinishedBlock completion) {
  auto own = screenShot(controller);
  // Any nonzero direction slides the visible picture out to the left and brings this controller's
  // picture in from the right. A direction of 0 runs the strip from -kPageWidth to 0, bringing
  // this controller's picture in from the left.
  if (direction != 0) {
    slide(controller, 0, -kPageWidth, visibleScreenShot, own, std::move(completion));
  } else {
    slide(controller, -kPageWidth, 0, own, visibleScreenShot, std::move(completion));
  }
}

void UIViewControllerTransition::transitionToDirection(platform::ViewController& controller, int32_t direction,
                                                       const std::shared_ptr<platform::Image>& comingScreenShot,
                                                       FinishedBlock completion) {
  auto own = screenShot(controller);
  // Only direction 2 moves this controller's picture off to the left while the coming one enters
  // from the right. Any other value starts the strip at -kPageWidth and brings the coming picture
  // in from the left.
  if (direction == 2) {
    slide(controller, 0, -kPageWidth, own, comingScreenShot, std::move(completion));
  } else {
    slide(controller, -kPageWidth, 0, comingScreenShot, own, std::move(completion));
  }
}

void UIViewControllerTransition::presentModalViewController(platform::ViewController& controller,
                                                            const std::shared_ptr<platform::ViewController>& modal,
                                                            const std::string& pushDirection, double duration,
                                                            Block completion) {
  // The reference captures are used only while windowTransition runs, since it calls change before
  // returning.
  windowTransition(platform::TransitionAnimation::kTypePush, pushDirection, duration, std::move(completion),
                   [&] { controller.presentModalViewController(modal, false); });
}

void UIViewControllerTransition::dismissModalViewControllerWithPushDirection(platform::ViewController& controller,
                                                                             const std::string& pushDirection,
                                                                             double duration, Block completion) {
  windowTransition(platform::TransitionAnimation::kTypePush, pushDirection, duration, std::move(completion),
                   [&] { controller.dismissModalViewControllerAnimated(false); });
}

void UIViewControllerTransition::presentModalViewControllerWithFade(
    platform::ViewController& controller, const std::shared_ptr<platform::ViewController>& modal, double duration,
    Block completion) {
  // An empty subtype leaves the fade without one.
  windowTransition(platform::TransitionAnimation::kTypeFade, "", duration, std::move(completion),
                   [&] { controller.presentModalViewController(modal, false); });
}

void UIViewControllerTransition::dismissModalViewControllerWithFade(platform::ViewController& controller,
                                                                    double duration, Block completion) {
  windowTransition(platform::TransitionAnimation::kTypeFade, "", duration, std::move(completion),
                   [&] { controller.dismissModalViewControllerAnimated(false); });
}

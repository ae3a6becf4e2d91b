#pragma once
// Something that can take touches and be the first responder (the one object that receives typed
// text and edit-menu actions). Views and screens are responders; a responder that does not handle
// a touch passes it on to its next responder. A responder can be the object of a notification
// (a Value holding it matches by identity).

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Touch.h"

namespace platform {

class Event;

class Responder : public std::enable_shared_from_this<Responder>, public ValueObject {
 public:
  ~Responder() override;

  // The class name, as dumps and the test driver show it ("Label", "THLoginViewController").
  std::string className() const override;
  // This responder as the object of a notification.
  Value asValue();

  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  // Takes over from the current first responder (which must agree to resign). Fails when this
  // responder cannot become first responder or is not on screen.
  virtual bool becomeFirstResponder();
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<Responder> currentFirstResponder();
  // Takes the first responder's place away even when it refuses (a forced endEditing).
  static void forceResignFirstResponder();

  // Touches; the defaults pass them to the next responder.
  virtual void touchesBegan(const TouchSet& touches, Event* event);
  virtual void touchesMoved(const TouchSet& touches, Event* event);
  virtual void touchesEnded(const TouchSet& touches, Event* event);
  virtual void touchesCancelled(const TouchSet& touches, Event* event);

  // True for responders that take typed text (the keyboard shows while one is first responder).
  virtual bool isTextInput() const { return false; }

  static void resetForTesting();

 protected:
  // Whether the responder is on screen now (a view in a window, a screen whose view is).
  virtual bool isInWindowHierarchy() const { return false; }
  // Told after the change; text inputs start and stop editing here.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace platform

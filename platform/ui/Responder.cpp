/*
 * Keeps the single first responder in a weak global, so once a responder is destroyed it stops
 * being reported as first responder, with no notification. becomeFirstResponder asks the current
 * one to resign, then installs itself and tells the menu controller and the keyboard.
 * resignFirstResponder clears the slot and notifies them, unless a text input is taking over. The
 * touch methods forward along nextResponder until a responder overrides them.
 */
#include "platform/ui/Responder.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"

namespace platform {

namespace {
std::weak_ptr<Responder> gFirstResponder;
// Set while the old first responder resigns for a text input that takes over: the keyboard stays.
bool gHandingToTextInput = false;
}  // namespace

Responder::~Responder() = default;

std::string Responder::className() const {
  // Demangles the dynamic type's name, falls back to the mangled name on failure, and drops a
  // leading "platform::" prefix (10 characters).
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  if (name.rfind("platform::", 0) == 0) name = name.substr(10);
  return name;
}

Value Responder::asValue() {
  // weak_from_this gives null for a responder not owned by a shared_ptr, and that yields an empty
  // Value.
  auto self = weak_from_this().lock();
  if (!self) return Value();
  return Value(std::static_pointer_cast<ValueObject>(self));
}

bool Responder::isFirstResponder() const {
  auto current = gFirstResponder.lock();
  return current && current.get() == this;
}

std::shared_ptr<Responder> Responder::currentFirstResponder() { return gFirstResponder.lock(); }

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !isInWindowHierarchy()) return false;
  auto self = shared_from_this();
  if (auto old = gFirstResponder.lock()) {
    bool saved = gHandingToTextInput;
    // The flag tells the old responder, while it resigns, whether a text input is taking over so
    // the keyboard stays; the previous value is restored for nested calls.
    gHandingToTextInput = isTextInput();
    bool resigned = old->resignFirstResponder();
    gHandingToTextInput = saved;
    // Fails if the old responder refused, or is still first responder after resigning.
    if (!resigned || gFirstResponder.lock() == old) return false;
  }
  gFirstResponder = self;
  didBecomeFirstResponder();
  MenuController::firstResponderDidChange();
  Keyboard::firstResponderDidChange(self.get());
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  auto self = shared_from_this();  // keep alive through the callbacks
  gFirstResponder.reset();
  didResignFirstResponder();
  // When a text input takes over, becomeFirstResponder sends the menu and keyboard notifications
  // once instead.
  if (!gHandingToTextInput) {
    MenuController::firstResponderDidChange();
    Keyboard::firstResponderDidChange(nullptr);
  }
  return true;
}

// Skips canResignFirstResponder and notifies the menu and keyboard whatever gHandingToTextInput
// holds.
void Responder::forceResignFirstResponder() {
  auto current = gFirstResponder.lock();
  if (!current) return;
  gFirstResponder.reset();
  current->didResignFirstResponder();
  MenuController::firstResponderDidChange();
  Keyboard::firstResponderDidChange(nullptr);
}

void Responder::touchesBegan(const TouchSet& touches, Event* event) {
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, Event* event) {
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, Event* event) {
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, Event* event) {
  if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

void Responder::resetForTesting() {
  // Clears both globals so each test starts with no first responder.
  gFirstResponder.reset();
  gHandingToTextInput = false;
}

}  // namespace platform

/*
 * Shows tips through SLTipView over the key window. Text tips are remembered in a process-lifetime
 * global, so tests can read the last text with lastText() and clear it with resetForTesting().
 */
#include "app/anniversary/views/THAnniversaryTip.h"

#include "SNSLib/UI/SLTipView.h"
#include "platform/foundation/Immortal.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {
platform::Immortal<std::optional<std::string>> gAnniversaryTipLast;

std::shared_ptr<platform::View> anniversaryTipParent() {
  auto app = platform::Application::sharedApplication();
  // With no application there is no parent, and the null parent is passed on to SLTipView::create.
  return app ? std::static_pointer_cast<platform::View>(app->keyWindow()) : nullptr;
}
}  // namespace

void THAnniversaryTip::showText(const std::string& message) {
  *gAnniversaryTipLast = message;
  if (auto tip = SLTipView::create(message, false, anniversaryTipParent(), true)) tip->show();
}

std::shared_ptr<SLTipView> THAnniversaryTip::showLoading() {
  // Loading tips are never recorded and are handed back so the caller can close them.
  auto tip = SLTipView::create(std::string(), true, anniversaryTipParent(), false);
  if (tip) {
    tip->setNeedsMask(true);
    tip->show();
  }
  return tip;
}

const std::optional<std::string>& THAnniversaryTip::lastText() { return *gAnniversaryTipLast; }

void THAnniversaryTip::resetForTesting() { gAnniversaryTipLast->reset(); }

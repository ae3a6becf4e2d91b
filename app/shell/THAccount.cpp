/*
 * Forwards both account questions to the installed Source kept in one global; an unset isLogin
 * answers false, and an unset uin answers nullopt.
 */
#include "app/shell/THAccount.h"

#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<THAccount::Source> gTHAccountSource;
}  // namespace

void THAccount::setSource(Source source) { *gTHAccountSource = std::move(source); }

bool THAccount::isLogin() { return gTHAccountSource->isLogin && gTHAccountSource->isLogin(); }

std::optional<std::string> THAccount::uin() {
  if (!gTHAccountSource->uin) return std::nullopt;
  return gTHAccountSource->uin();
}

void THAccount::resetForTesting() { *gTHAccountSource = Source{}; }

/*
 * Chooses the compose hint for an anniversary's kind and opens the write-record flow. Both screens
 * are created by class name before either one is pushed.
 */
#include "app/anniversary/screens/THAnniversaryWriteRecord.h"

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/NavigationController.h"

// For a birthday, the date counts as the user's own when a non-empty nickname is set and the name
// is longer in UTF-16 units and begins with the nickname's bytes. Example: nickname "Mia" with
// name "Mia's birthday" is own, while a name of just "Mia" is not.
std::string THAnniversaryWriteRecord::hintForAnniversary(int32_t type, const std::string& name) {
  switch (type) {
    case kTHAnniversaryLove:
    case kTHAnniversaryLoveMilestone:
      return "相恋的特殊日子，记录此刻的甜蜜心情...";
    case kTHAnniversaryBirthday: {
      auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
      const std::optional<std::string> nickname = owner ? owner->nickname() : std::nullopt;
      const bool own = nickname && !nickname->empty() &&
                       platform::Text::utf16Length(name) > platform::Text::utf16Length(*nickname) &&
                       name.compare(0, nickname->size(), *nickname) == 0;
      return own ? "生日到啦，写点什么记录一下..." : "TA的生日到啦，写点祝福的话吧...";
    }
    case kTHAnniversaryWedding:
      return "结婚的特殊纪念日，记录此刻的甜蜜心情...";
    default:
      return "这特殊的日子，记录此刻的甜蜜心情...";
  }
}

// Both controllers are created before any push, so a missing class leaves the navigation stack
// untouched. The timeline goes underneath without animation, so backing out of compose lands on
// it. The timeline is also passed as compose's add delegate.
bool THAnniversaryWriteRecord::open(const std::string& hint) {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  auto nav = navigator ? navigator->naviController() : nullptr;
  if (!nav) return false;
  auto& registry = platform::ClassRegistry::shared();
  auto timeline = registry.create<platform::ViewController>(kTimelineClass);
  if (!timeline) {
    TWYN_LOG_WARN("write a record: no screen class {}", kTimelineClass);
    return false;
  }
  auto compose =
      registry.create<platform::ViewController, int32_t, std::shared_ptr<platform::ViewController>, std::string>(
          kComposeClass, kAddTypeDiary, timeline, hint);
  if (!compose) {
    TWYN_LOG_WARN("write a record: no screen class {} (add type, delegate, hint)", kComposeClass);
    return false;
  }
  nav->pushViewController(timeline, false);
  nav->pushViewController(compose, true);
  return true;
}

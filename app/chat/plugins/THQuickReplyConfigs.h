#pragma once
// THQuickReplyConfigs: the quick status replies' texts and pictures by status number, read once
// per process from the bundle's "quickReplyConfig.plist" ({"items": [{"id", "text", "img"}]}).
// A quick-reply message carries only the number, so both partners' apps must read the same list.
// Items are scanned in order and the first whose "id" equals the number wins; the number is read
// as an integer, so "07" finds 7. A number with no item (or text that is no number) reads as the
// upgrade text and no picture. Main thread only.

#include <optional>
#include <string>

class THQuickReplyConfigs {
 public:
  static constexpr const char* kConfigFile = "quickReplyConfig.plist";
  static constexpr const char* kUnsupportedText = "当前版本不支持此状态汇报，请升级到最新版本。";

  static void initialize();
  static std::string textWithQuickReplyIdentifier(const std::string& identifier);
  static std::optional<std::string> imageNameWithQuickReplyIdentifier(const std::string& identifier);
  static void resetForTesting();
};

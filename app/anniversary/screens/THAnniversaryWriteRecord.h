#pragma once
// Writing a love record about an anniversary: the love-record timeline is pushed without
// animation and the compose screen (diary text, the timeline as its add delegate, a hint chosen
// by the anniversary's kind) is pushed over it. Both screens are made by class name through the
// class registry: the timeline as a plain screen, the compose screen with the signature
// ComposeFactory (add type, add delegate, hint). Without either class nothing is pushed.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ViewController.h"

class THAnniversaryWriteRecord {
 public:
  static constexpr const char* kTimelineClass = "THLoveRecordsController";
  static constexpr const char* kComposeClass = "THLoveRecordAddViewController";
  // The compose screen's add type of a diary text.
  static constexpr int32_t kAddTypeDiary = 1;

  // The hint of the compose screen for an anniversary of the kind and name. A birthday is the
  // user's own when the user's nickname is set, the name is longer and begins with it.
  static std::string hintForAnniversary(int32_t type, const std::string& name);
  // Pushes the timeline and the compose screen; false (nothing pushed) when either class is not
  // registered or there is no navigator.
  static bool open(const std::string& hint);
};

/*
 * Reads the identifier from the shared pasteboard, else the user defaults, else makes one from 20
 * random bytes. It then writes it to whichever store lacks it or holds another value.
 */
#include "analytics/EVRDeviceIdentifier.h"

#include <mutex>

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Exactly 40 characters of 0-9 and a-f; upper-case digits are refused, so such a stored value is
// passed over.
bool isIdentifier(const std::string& text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string EVRDeviceIdentifier::value() {
  // Serializes callers within this process, so two first uses cannot make two identifiers.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto board = platform::Pasteboard::pasteboardWithName(kPasteboardName, true);
  board->setPersistent(true);
  auto& defaults = platform::UserDefaults::standardUserDefaults();

  std::string id;
  if (auto bytes = board->dataForPasteboardType(kPasteboardType)) id = platform::stringFromData(*bytes);
  if (!isIdentifier(id)) id = defaults.stringForKey(kDefaultsKey).value_or("");
  if (!isIdentifier(id)) id = platform::hexString(platform::secureRandomBytes(20));

  // Writes only when missing or different. E.g. after the pasteboard was cleared, the defaults'
  // value is copied back to it.
  if (!board->dataForPasteboardType(kPasteboardType) ||
      platform::stringFromData(*board->dataForPasteboardType(kPasteboardType)) != id) {
    board->setDataForPasteboardType(platform::dataFromString(id), kPasteboardType);
  }
  if (defaults.stringForKey(kDefaultsKey) != id) defaults.setObject(platform::Value(id), kDefaultsKey);
  return id;
}

/*
 * Builds and publishes this app's registration record. The shared dictionary is read from the
 * named pasteboard, and this app's entry is rebuilt from the bundle's info dictionary, its icon
 * file and the clock. The whole dictionary is then serialised back under the same pasteboard type,
 * with the other apps' entries left as they were read.
 */
#include "share/PXApiRegister.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Sandbox.h"
#include "share/AppCommunicate.h"
#include "share/ParleyApiUtil.h"

using platform::Value;

namespace {

// Any non-string value, including null, reads as empty.
std::string nonEmptyString(const Value& v) {
  return v.isString() ? v.string() : std::string();
}

std::string nowText() {
  return std::to_string(static_cast<long>(platform::Clock::wallTime()));
}

}  // namespace

std::string PXApiRegister::getRegisterPasteboardName() {
  return "parley_register";
}

Value PXApiRegister::getRegisterDictionary(const std::shared_ptr<platform::Pasteboard>& pasteboard) {
  if (!pasteboard) return Value();
  auto bytes = pasteboard->dataForPasteboardType(AppCommunicate::kPasteboardType);
  // Missing data, a property list over kMaxRegisterSize, or one that is not a dictionary all give
  // null.
  if (!bytes) return Value();
  auto plist = ParleyApiUtil::propertyListFromData(*bytes, kMaxRegisterSize);
  return plist && plist->isDictionary() ? *plist : Value();
}

std::string PXApiRegister::getIconString() {
  Value info = ParleyApiUtil::bundleInfoDictionary();
  bool twoX = ParleyApiUtil::is2xScreen();
  std::string name;
  const Value& files = info["CFBundleIconFiles"];
  if (files.isArray()) {
    std::string last;
    for (const Value& f : files.array()) {
      if (!f.isString()) continue;
      const std::string& candidate = f.string();
      last = candidate;
      bool is2x = candidate.find("@2x") != std::string::npos;
      if (is2x == twoX) {
        name = candidate;
        break;
      }
    }
    if (name.empty()) name = last;
  } else {
    name = nonEmptyString(info["CFBundleIconFile"]);
  }
  if (name.empty()) name = twoX ? "Icon@2x.png" : "Icon.png";
  return platform::Sandbox::bundlePath() + "/" + name;
}

Value PXApiRegister::buildAppDictionary(const std::string& appId, const Value& oldAppDictionary) {
  Value info = ParleyApiUtil::bundleInfoDictionary();
  Value record = Value::emptyDictionary();
  record.set("appID", appId);

  auto icon = platform::FileManager::contentsAtPath(getIconString());
  // A missing icon file falls back to Icon.png in the bundle; with neither file present, the
  // record has no appIcon.
  if (!icon) icon = platform::FileManager::contentsAtPath(platform::Sandbox::bundlePath() + "/Icon.png");
  if (icon) record.set("appIcon", std::move(*icon));

  std::string identifier = nonEmptyString(info["CFBundleIdentifier"]);
  if (!identifier.empty()) record.set("appIdentifier", identifier);
  std::string name = nonEmptyString(info["CFBundleDisplayName"]);
  if (name.empty()) name = nonEmptyString(info["CFBundleName"]);
  if (!name.empty()) record.set("appName", name);

  std::string now = nowText();
  // The first launch time survives re-registration only as a non-empty string in the old record;
  // otherwise it is set to now, like the last launch time.
  std::string first = nonEmptyString(oldAppDictionary["firstLaunchTime"]);
  record.set("firstLaunchTime", first.empty() ? now : first);
  record.set("laststLaunchTime", now);
  return record;
}

bool PXApiRegister::registerApp(const std::string& appId) {
  return registerApp(appId, "");
}

bool PXApiRegister::registerApp(const std::string& appId, const std::string& description) {
  if (appId.empty()) return false;
  auto board = platform::Pasteboard::pasteboardWithName(getRegisterPasteboardName(), true);
  if (!board) return false;
  board->setPersistent(true);

  Value all = getRegisterDictionary(board);
  // An unreadable or oversized board starts from an empty dictionary, so the entries it held are
  // not carried over.
  if (all.isNull()) all = Value::emptyDictionary();
  Value record = buildAppDictionary(appId, all[appId]);
  size_t length = ParleyApiUtil::utf16Length(description);
  // Counted in UTF-16 units. An empty or overlong description is left out without failing the
  // registration.
  if (length >= 1 && length <= kMaxDescriptionLength) record.set("appDescriptionSDK", description);
  all.set(appId, std::move(record));

  auto bytes = ParleyApiUtil::dataFromPropertyList(all);
  if (!bytes) return false;
  board->setDataForPasteboardType(std::move(*bytes), AppCommunicate::kPasteboardType);
  return true;
}

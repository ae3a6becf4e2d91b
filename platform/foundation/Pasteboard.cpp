/*
 * Keeps one process-wide store of pasteboards, guarded by the store's mutex: a general pasteboard
 * made persistent at start-up and a map of named ones made on request. Each pasteboard guards its
 * own state with its own mutex. Every content change goes through setItems, which replaces the
 * item list and adds one to changeCount, so setString and setDataForPasteboardType each count as
 * exactly one change.
 */
#include "platform/foundation/Pasteboard.h"

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {

struct Store {
  std::mutex mutex;
  std::shared_ptr<Pasteboard> general = std::make_shared<Pasteboard>(Pasteboard::kGeneralPasteboardName, true);
  std::map<std::string, std::shared_ptr<Pasteboard>> named;
};

Store& store() {
  static Immortal<Store> s;
  return *s;
}

}  // namespace

Pasteboard::Pasteboard(std::string name, bool persistent) : name_(std::move(name)), persistent_(persistent) {}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return s.general;
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name, bool create) {
  if (name.empty()) return nullptr;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // Checked before the map, so the map never holds an entry under the general name.
  if (name == kGeneralPasteboardName) return s.general;
  auto it = s.named.find(name);
  if (it != s.named.end()) return it->second;
  if (!create) return nullptr;
  // Pasteboards made here start non-persistent.
  auto board = std::make_shared<Pasteboard>(name);
  s.named.emplace(name, board);
  return board;
}

void Pasteboard::removePasteboardWithName(const std::string& name) {
  Store& s = store();
  std::shared_ptr<Pasteboard> general;
  {
    std::lock_guard lock(s.mutex);
    if (name != kGeneralPasteboardName) {
      s.named.erase(name);
      return;
    }
    // The general board is copied out under the store lock and emptied only after that lock is
    // released, so the store's mutex and a board's mutex are never held together; emptying still
    // counts as a change.
    general = s.general;
  }
  general->setItems({});
}

void Pasteboard::resetForTesting() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // A fresh object whose change count starts again at zero; holders of the previous general board
  // keep that object.
  s.general = std::make_shared<Pasteboard>(kGeneralPasteboardName, true);
  s.named.clear();
}

bool Pasteboard::isPersistent() const {
  std::lock_guard lock(mutex_);
  return persistent_;
}

void Pasteboard::setPersistent(bool persistent) {
  std::lock_guard lock(mutex_);
  // The general board's flag stays as it was made.
  if (name_ != kGeneralPasteboardName) persistent_ = persistent;
}

int64_t Pasteboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return changeCount_;
}

std::optional<Data> Pasteboard::dataForPasteboardType(const std::string& type) const {
  std::lock_guard lock(mutex_);
  // The first item holding the type wins: for items {png} and {text, png}, asking for png gives
  // the first item's bytes.
  for (const Item& item : items_) {
    auto it = item.find(type);
    if (it != item.end()) return it->second;
  }
  return std::nullopt;
}

void Pasteboard::setDataForPasteboardType(Data data, const std::string& type) {
  Item item;
  item.emplace(type, std::move(data));
  std::vector<Item> items;
  items.push_back(std::move(item));
  setItems(std::move(items));
}

std::optional<std::string> Pasteboard::string() const {
  auto data = dataForPasteboardType(kPlainTextType);
  if (!data) return std::nullopt;
  return stringFromData(*data);
}

void Pasteboard::setString(const std::string& text) { setDataForPasteboardType(dataFromString(text), kPlainTextType); }

std::vector<Pasteboard::Item> Pasteboard::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void Pasteboard::setItems(std::vector<Item> items) {
  std::lock_guard lock(mutex_);
  items_ = std::move(items);
  ++changeCount_;
}

size_t Pasteboard::numberOfItems() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::vector<std::string> Pasteboard::pasteboardTypes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> types;
  if (!items_.empty()) {
    // Only the first item's types, in the map's sorted key order.
    for (const auto& [type, data] : items_.front()) types.push_back(type);
  }
  return types;
}

bool Pasteboard::containsPasteboardType(const std::string& type) const {
  std::lock_guard lock(mutex_);
  for (const Item& item : items_) {
    if (item.count(type)) return true;
  }
  return false;
}

}  // namespace platform

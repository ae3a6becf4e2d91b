#include "platform/data/ObjectRegistry.h"

namespace platform {

namespace {
constexpr int64_t kRemoved = -1;

// Row numbers are handed out in sequence, so the number itself spreads them best: consecutive
// rows take consecutive slots.
size_t home(int64_t key, size_t mask) {
  return static_cast<size_t>(key) & mask;
}
}  // namespace

size_t ObjectRegistry::position(int64_t key) const {
  // The slot holding the key, or the first free one of its probe sequence (entries_ not empty).
  size_t mask = entries_.size() - 1;
  size_t i = home(key, mask);
  while (entries_[i].key != 0 && entries_[i].key != key) i = (i + 1) & mask;
  return i;
}

ManagedObject* ObjectRegistry::find(int64_t key) const {
  if (key <= 0 || entries_.empty()) return nullptr;
  const Entry& e = entries_[position(key)];
  return e.key == key ? e.object : nullptr;
}

ManagedObject*& ObjectRegistry::slot(int64_t key) {
  if ((used_ + 1) * 4 > entries_.size() * 3) grow();
  size_t i = position(key);
  if (entries_[i].key == key) return entries_[i].object;
  // Reuse a removed slot met on the way, if any, so chains stay short.
  size_t mask = entries_.size() - 1;
  size_t j = home(key, mask);
  while (j != i && entries_[j].key != kRemoved) j = (j + 1) & mask;
  if (j == i) ++used_;
  entries_[j].key = key;
  entries_[j].object = nullptr;
  return entries_[j].object;
}

void ObjectRegistry::erase(int64_t key, const ManagedObject* object) {
  if (key <= 0 || entries_.empty()) return;
  Entry& e = entries_[position(key)];
  if (e.key != key || e.object != object) return;
  e.key = kRemoved;
  e.object = nullptr;
}

void ObjectRegistry::grow() {
  std::vector<Entry> old;
  old.swap(entries_);
  size_t live = 0;
  for (const Entry& e : old) live += e.key > 0 && e.object;
  size_t size = 64;
  while (size < (live + 1) * 4) size *= 2;  // at most a quarter full after growing
  entries_.resize(size);
  used_ = 0;
  for (const Entry& e : old) {
    if (e.key > 0 && e.object) {
      entries_[position(e.key)] = e;
      ++used_;
    }
  }
}

}  // namespace platform

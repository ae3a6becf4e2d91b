#include "platform/data/ObjectRegistry.h"

namespace platform {

size_t ObjectRegistry::home(int64_t key) const {
  // Fibonacci hashing: the top bits of the product spread runs of consecutive numbers evenly.
  return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
}

size_t ObjectRegistry::position(int64_t key) const {
  // The slot holding the key, or the free slot ending its probe sequence (entries_ not empty).
  const size_t mask = entries_.size() - 1;
  size_t i = home(key);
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
  Entry& e = entries_[position(key)];
  if (e.key != key) {
    e.key = key;
    e.object = nullptr;
    ++used_;
  }
  return e.object;
}

void ObjectRegistry::erase(int64_t key, const ManagedObject* object) {
  if (key <= 0 || entries_.empty()) return;
  const size_t i = position(key);
  if (entries_[i].key != key || entries_[i].object != object) return;
  removeAt(i);
}

void ObjectRegistry::removeAt(size_t i) {
  // Backward-shift deletion: every later entry of the cluster whose home is not between the gap
  // and itself moves into the gap, so every probe sequence stays unbroken.
  const size_t mask = entries_.size() - 1;
  size_t j = i;
  for (;;) {
    entries_[i] = Entry{};
    for (;;) {
      j = (j + 1) & mask;
      if (entries_[j].key == 0) {
        --used_;
        return;
      }
      const size_t k = home(entries_[j].key);
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (!stays) break;
    }
    entries_[i] = entries_[j];
    i = j;
  }
}

void ObjectRegistry::grow() {
  std::vector<Entry> old;
  old.swap(entries_);
  size_t live = 0;
  for (const Entry& e : old) live += e.key > 0 && e.object;
  size_t size = 64;
  unsigned bits = 6;
  while (size < (live + 1) * 4) {  // at most a quarter full after growing
    size *= 2;
    ++bits;
  }
  entries_.resize(size);
  shift_ = 64 - bits;
  used_ = 0;
  for (const Entry& e : old) {
    if (e.key > 0 && e.object) {
      entries_[position(e.key)] = e;
      ++used_;
    }
  }
}

}  // namespace platform

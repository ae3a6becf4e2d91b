#pragma once
// The context's table from row number to the live object of that row (one table per entity):
// open addressing over a flat array, so registering an object costs no allocation of its own.
// It holds plain pointers: an object takes itself out when it is destroyed (while registered it
// always has a context to tell). Row numbers are positive; 0 marks a free slot, -1 a removed one.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class ManagedObject;

class ObjectRegistry {
 public:
  ManagedObject* find(int64_t key) const;
  // The slot of the row, made empty (null) when missing.
  ManagedObject*& slot(int64_t key);
  // Takes the row out when it holds this object.
  void erase(int64_t key, const ManagedObject* object);
  // Calls f(object) for every registered object.
  template <class F>
  void forEach(F&& f) const {
    for (const Entry& e : entries_) {
      if (e.key > 0 && e.object) f(e.object);
    }
  }

 private:
  struct Entry {
    int64_t key = 0;
    ManagedObject* object = nullptr;
  };
  size_t position(int64_t key) const;
  void grow();

  std::vector<Entry> entries_;
  size_t used_ = 0;  // registered and removed slots
};

}  // namespace platform

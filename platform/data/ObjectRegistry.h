#pragma once
// The context's table from row number to the live object of that row (one table per entity):
// open addressing over a flat array, so registering an object costs no allocation of its own.
// It holds plain pointers: an object takes itself out when it is destroyed (while registered it
// always has a context to tell). Row numbers are positive; 0 marks a free slot.
//
// Row numbers come in long runs (one run per batch of inserts, freed again by a trim), so they are
// scattered over the table by a multiplicative hash, and a removal closes its gap by moving the
// entries behind it back (no tombstones): lookups stay short after any amount of churn.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class ManagedObject;

class ObjectRegistry {
 public:
  ManagedObject* find(int64_t key) const;
  // The slot of the row, made empty (null) when missing. The reference holds until the next
  // call that changes the table.
  ManagedObject*& slot(int64_t key);
  // Takes the row out when it holds this object.
  void erase(int64_t key, const ManagedObject* object);
  // Calls f(object) for every registered object (f must not change the table).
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
  size_t home(int64_t key) const;
  size_t position(int64_t key) const;
  void removeAt(size_t i);
  void grow();

  std::vector<Entry> entries_;
  unsigned shift_ = 64;  // 64 - log2(entries_.size())
  size_t used_ = 0;      // slots holding a key
};

}  // namespace platform

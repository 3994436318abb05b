// Values that an item computes for model objects during one drawing pass,
// found by the object's address: grid-points and zones keep no field for
// them. An open-addressing table; it keeps its memory from one pass to the
// next, so a picture redrawn at the same size allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class V>
class ObjectValues {
 public:
  // Forgets every entry.
  void Clear() {
    for (const void*& key : keys_) key = nullptr;
    count_ = 0;
  }
  size_t Count() const { return count_; }
  // Room for n entries without growing.
  void Reserve(size_t n) {
    while (2 * n > keys_.size()) Grow();
  }

  // The entry of an object; null when it has none.
  V* Find(const void* object) {
    if (keys_.empty()) return nullptr;
    for (size_t i = Slot(object);; i = (i + 1) & Mask()) {
      if (keys_[i] == object) return &values_[i];
      if (!keys_[i]) return nullptr;
    }
  }
  const V* Find(const void* object) const { return const_cast<ObjectValues*>(this)->Find(object); }

  // The entry of an object, made (value-initialised) when missing.
  V& At(const void* object) {
    if (2 * (count_ + 1) > keys_.size()) Grow();
    for (size_t i = Slot(object);; i = (i + 1) & Mask()) {
      if (keys_[i] == object) return values_[i];
      if (!keys_[i]) {
        keys_[i] = object;
        values_[i] = V();
        ++count_;
        return values_[i];
      }
    }
  }

 private:
  size_t Mask() const { return keys_.size() - 1; }
  size_t Slot(const void* object) const {
    uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(object));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return size_t(x) & Mask();
  }
  void Grow() {
    std::vector<const void*> keys(keys_.empty() ? 1024 : 2 * keys_.size(), nullptr);
    std::vector<V> values(keys.size());
    keys.swap(keys_);
    values.swap(values_);
    count_ = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i]) At(keys[i]) = values[i];
  }

  std::vector<const void*> keys_;
  std::vector<V> values_;
  size_t count_ = 0;
};

// The ordered value vector: a block of capacity elements of which the first
// count are in use. Growth is by 64 elements: when the block is full, the
// capacity becomes count + 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/rw/defs.h"

template <class T>
class RWTValOrderedVector {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  static constexpr size_t kGrowth = 64;

  explicit RWTValOrderedVector(size_t capacity = 64)
      : fCapacity(capacity), fData(new T[capacity]) {}
  RWTValOrderedVector(const RWTValOrderedVector& o)
      : fCapacity(o.fCapacity), fData(new T[o.fCapacity]), fCount(o.fCount) {
    for (size_t i = 0; i < fCount; ++i) fData[i] = o.fData[i];
  }
  RWTValOrderedVector& operator=(const RWTValOrderedVector& o) {
    if (this != &o) {
      RWTValOrderedVector copy(o);
      Swap(copy);
    }
    return *this;
  }
  ~RWTValOrderedVector() = default;

  void Swap(RWTValOrderedVector& o) noexcept {
    std::swap(fCapacity, o.fCapacity);
    std::swap(fData, o.fData);
    std::swap(fCount, o.fCount);
  }

  size_t Entries() const { return fCount; }
  size_t Capacity() const { return fCapacity; }
  bool IsEmpty() const { return fCount == 0; }

  // Raises RWBoundsErr when index is not below the count.
  void BoundsCheck(size_t index) const {
    if (index >= fCount) RWThrowIndexError(index, fCount);
  }
  T& operator[](size_t i) {
    BoundsCheck(i);
    return fData[i];
  }
  const T& operator[](size_t i) const {
    BoundsCheck(i);
    return fData[i];
  }
  T& At(size_t i) { return (*this)[i]; }
  const T& At(size_t i) const { return (*this)[i]; }
  T& First() { return (*this)[0]; }
  T& Last() { return (*this)[fCount - 1]; }  // RWBoundsErr when empty (index wraps)
  T* Data() { return fData.get(); }
  const T* Data() const { return fData.get(); }

  void Append(const T& v) {
    if (fCount == fCapacity) Resize(fCount + kGrowth);
    fData[fCount++] = v;
  }
  void Insert(const T& v) { Append(v); }
  // Inserts before position i (i == count appends); RWBoundsErr beyond.
  void InsertAt(size_t i, const T& v) {
    if (i > fCount) RWThrowIndexError(i, fCount);
    T copy(v);  // v may be an element of this vector
    Append(copy);
    for (size_t j = fCount - 1; j > i; --j) fData[j] = std::move(fData[j - 1]);
    fData[i] = std::move(copy);
  }
  // Removes and answers element i; the following elements move down.
  T RemoveAt(size_t i) {
    BoundsCheck(i);
    T out(fData[i]);
    for (size_t j = i + 1; j < fCount; ++j) fData[j - 1] = std::move(fData[j]);
    fData[fCount - 1] = T();
    --fCount;
    return out;
  }
  // A new block of that capacity holding the first min(old, new) elements.
  void Resize(size_t capacity) {
    if (capacity == fCapacity) return;
    std::unique_ptr<T[]> block(new T[capacity]);
    size_t keep = capacity < fCapacity ? capacity : fCapacity;
    for (size_t i = 0; i < keep; ++i) block[i] = std::move(fData[i]);
    fData.swap(block);
    fCapacity = capacity;
    if (fCount > capacity) fCount = capacity;
  }
  // Releases every element; the capacity stays.
  void Clear() {
    for (size_t i = 0; i < fCount; ++i) fData[i] = T();
    fCount = 0;
  }

  size_t Index(const T& v) const {
    for (size_t i = 0; i < fCount; ++i)
      if (fData[i] == v) return i;
    return npos;
  }
  bool Contains(const T& v) const { return Index(v) != npos; }
  size_t Occurrences(const T& v) const {
    size_t n = 0;
    for (size_t i = 0; i < fCount; ++i)
      if (fData[i] == v) ++n;
    return n;
  }
  bool Remove(const T& v) {
    size_t i = Index(v);
    if (i == npos) return false;
    RemoveAt(i);
    return true;
  }
  size_t RemoveAll(const T& v) {
    T key(v);  // v may be an element of this vector
    size_t n = 0;
    for (size_t i = Index(key); i != npos; i = Index(key)) {
      RemoveAt(i);
      ++n;
    }
    return n;
  }

 private:
  size_t fCapacity;
  std::unique_ptr<T[]> fData;
  size_t fCount = 0;
};

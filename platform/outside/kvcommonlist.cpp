// The common library's pointer lists.
#include "platform/outside/kvcommon.h"

// Inserts, reads and removes pointers at the iterator's zero-based index; with an invalid iterator
// Append inserts at the head.
int CSList::Append(CSListIterator& at, void* entry) {
  const size_t position = at.IsValid() ? at.fIndex + 1 : 0;
  fEntries.insert(fEntries.begin() + static_cast<std::ptrdiff_t>(position), entry);
  at.fIndex = position;
  return 0;
}

void* CSList::Peek(const CSListIterator& at) const {
  return at.IsValid() ? fEntries[at.fIndex] : nullptr;
}

int CSList::Delete(CSListIterator& at) {
  if (!at.IsValid()) return 1;
  // The index stays as it is and so names the follower, or becomes invalid after the last entry.
  fEntries.erase(fEntries.begin() + static_cast<std::ptrdiff_t>(at.fIndex));
  return 0;
}

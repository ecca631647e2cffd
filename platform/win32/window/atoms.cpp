// The global atom table.
#include "platform/win32/window/atoms.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// A mutex-guarded map holds string atoms by number, with a text and a use count for each. Adding a
// text that is already there, whatever its ASCII case, raises its count; a new one takes the
// lowest free number from 0xC000 up. Deleting lowers the count and frees the number at zero. The
// public functions lock the table before they search or change it.
constexpr ATOM kFirstStringAtom = 0xC000;
constexpr size_t kMaxName = 255;

struct Entry {
  std::string fName;
  int fCount = 0;
};

struct Atoms {
  std::mutex fMutex;
  std::map<ATOM, Entry> fEntries;
};

Atoms& A() {
  static Atoms atoms;
  return atoms;
}

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Walks the whole map, so the caller must hold fMutex throughout. 0 means not found, which no
// stored key can be.
ATOM FindLocked(Atoms& t, const char* name) {
  for (auto& [atom, e] : t.fEntries)
    if (SameName(e.fName, name)) return atom;
  return 0;
}

bool Usable(const char* name) { return name && *name && std::strlen(name) <= kMaxName; }

}  // namespace

ATOM GlobalAddAtomA(LPCSTR name) {
  if (!Usable(name)) return 0;
  Atoms& t = A();
  std::lock_guard lock(t.fMutex);
  if (ATOM found = FindLocked(t, name)) {
    // Adding "Abc" and then "ABC" gives one atom with count 2, and the first spelling is kept.
    ++t.fEntries[found].fCount;
    return found;
  }
  // The counter is wider than ATOM: a 16-bit one would wrap after 0xFFFF and never leave the loop.
  for (uint32_t atom = kFirstStringAtom; atom <= 0xFFFF; ++atom) {
    auto [it, added] = t.fEntries.try_emplace(static_cast<ATOM>(atom), Entry{name, 1});
    if (added) return it->first;
  }
  return 0;
}

ATOM GlobalFindAtomA(LPCSTR name) {
  if (!Usable(name)) return 0;
  Atoms& t = A();
  std::lock_guard lock(t.fMutex);
  return FindLocked(t, name);
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
  if (!buffer || size <= 0 || atom == 0) return 0;
  std::string name;
  if (atom < kFirstStringAtom) {
    name = "#" + std::to_string(atom);
  } else {
    Atoms& t = A();
    std::lock_guard lock(t.fMutex);
    auto it = t.fEntries.find(atom);
    if (it == t.fEntries.end()) {
      buffer[0] = 0;
      return 0;
    }
    name = it->second.fName;
  }
  // Room is kept for the terminator: "Hello" into a size of 4 copies "Hel" and returns 3.
  const size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < kFirstStringAtom) return 0;
  Atoms& t = A();
  std::lock_guard lock(t.fMutex);
  auto it = t.fEntries.find(atom);
  if (it == t.fEntries.end()) return atom;
  if (--it->second.fCount == 0) t.fEntries.erase(it);
  return 0;
}

namespace kvwin {

size_t GlobalAtomCount() {
  Atoms& t = A();
  std::lock_guard lock(t.fMutex);
  return t.fEntries.size();
}

void ResetGlobalAtoms() {
  Atoms& t = A();
  std::lock_guard lock(t.fMutex);
  t.fEntries.clear();
}

}  // namespace kvwin

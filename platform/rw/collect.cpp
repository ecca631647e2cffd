// The collectable base and the framing of object references (grammar in
// collect.h), with the per-thread tables of the outermost save or restore.
#include "platform/rw/collect.h"

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rw/bstream.h"
#include "platform/rw/factory.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

RWCollectable* RWCollectable::NewSpecies() const { return new RWCollectable(); }
RWCollectable* RWCollectable::Copy() const { return new RWCollectable(*this); }
RWClassID RWCollectable::IsA() const { return kRWCollectableID; }
RWspace RWCollectable::BinaryStoreSize() const { return 0; }

int RWCollectable::CompareTo(const RWCollectable* other) const {
  auto a = reinterpret_cast<uintptr_t>(this);
  auto b = reinterpret_cast<uintptr_t>(other);
  return a == b ? 0 : (a < b ? -1 : 1);
}

unsigned RWCollectable::Hash() const {
  auto a = reinterpret_cast<uintptr_t>(this);
  return static_cast<unsigned>(a ^ (a >> 3));
}

bool RWCollectable::IsEqual(const RWCollectable* other) const { return this == other; }
void RWCollectable::RestoreFromStream(RWvistream&) {}
void RWCollectable::RestoreFromFile(RWFile&) {}
void RWCollectable::SaveToStream(RWvostream&) const {}
void RWCollectable::SaveToFile(RWFile&) const {}

namespace {

constexpr uint16_t kFileReference = 0xFFFF;

struct WriteTable {
  std::unordered_map<const RWCollectable*, uint32_t> numbers;
  uint32_t next = 1;  // 0 is the null object
};

struct ReadEntry {
  RWCollectable* obj;
  bool complete;  // only finished objects may be referred to
};

struct ReadTable {
  std::vector<ReadEntry> objects{{nullptr, true}};
  // Where each object read stands in objects, so that one destroyed before
  // the restore ends can leave the table.
  std::unordered_map<const RWCollectable*, size_t> numbers;
  bool broken = false;  // an object was deleted: the rest of the restore fails
};

thread_local WriteTable* tWrite = nullptr;
thread_local ReadTable* tRead = nullptr;
thread_local int tReadDepth = 0;
thread_local bool tUnownedSlot = false;  // the reference being read owns nothing
thread_local RWMakeFilter tFilter = nullptr;

// The outermost save makes the table and ends it, also when a save throws.
class WriteScope {
 public:
  WriteScope() : fOuter(tWrite == nullptr) {
    if (fOuter) tWrite = new WriteTable();
  }
  ~WriteScope() {
    if (fOuter) {
      delete tWrite;
      tWrite = nullptr;
    }
  }
  bool Outer() const { return fOuter; }
  WriteTable& Table() { return *tWrite; }

 private:
  bool fOuter;
};

class ReadScope {
 public:
  ReadScope() : fOuter(tRead == nullptr) {
    if (fOuter) tRead = new ReadTable();
    ++tReadDepth;
  }
  ~ReadScope() {
    --tReadDepth;
    if (fOuter) {
      delete tRead;
      tRead = nullptr;
    }
  }
  bool Outer() const { return fOuter; }
  ReadTable& Table() { return *tRead; }
  bool TooDeep() const { return tReadDepth > kRWMaxNesting; }

 private:
  bool fOuter;
};

// Looks up a reference number; throws for one not read yet. An object whose
// own restore is still going on may be named only by a slot that does not
// own it (an observer naming its parent): an owning slot would make a cycle.
RWCollectable* Referenced(ReadTable& t, uint32_t n) {
  if (n < t.objects.size() && (t.objects[n].complete || (tUnownedSlot && t.objects[n].obj)))
    return t.objects[n].obj;
  throw RWPersistErr(RWPersistErr::kBadReference, "bad persistence reference " + std::to_string(n));
}

RWCollectable* CreateOrThrow(RWClassID id) {
  RWCollectable* obj = RWFactory::Instance().Create(id);
  if (!obj)
    throw RWPersistErr(RWPersistErr::kNoCreate,
                       "no create function for class id " + std::to_string(id));
  return obj;
}

// The new object, or null (deleted, restore broken) when the filter refuses it.
RWCollectable* Admitted(ReadTable& t, RWCollectable* obj) {
  if (!tFilter || tFilter(obj)) return obj;
  delete obj;
  t.broken = true;
  return nullptr;
}

// Restores a new object's parts; the object is deleted when that throws or
// leaves the source failed (fail() answers true).
template <class Source, class Restore, class Failed>
RWCollectable* RestoreNew(ReadTable& t, RWCollectable* obj, Source& src, Restore restore,
                          Failed failed) {
  size_t number = t.objects.size();
  t.objects.push_back({obj, false});
  t.numbers[obj] = number;
  // The parts of a new object are owned slots again.
  struct OwnedParts {
    bool saved = tUnownedSlot;
    OwnedParts() { tUnownedSlot = false; }
    ~OwnedParts() { tUnownedSlot = saved; }
  } owned;
  try {
    restore(obj, src);
  } catch (...) {
    t.broken = true;
    delete obj;
    throw;
  }
  if (failed(src)) {
    t.broken = true;
    delete obj;
    return nullptr;
  }
  t.objects[number].complete = true;
  return obj;
}

}  // namespace

// An object read by the restore going on, and destroyed before it ends (a
// reader that kept only a copy of it), can no longer be referred to: a
// later reference to it is a bad reference, never a dangling pointer.
RWCollectable::~RWCollectable() {
  if (!tRead) return;
  auto found = tRead->numbers.find(this);
  if (found == tRead->numbers.end()) return;
  tRead->objects[found->second] = {nullptr, false};
  tRead->numbers.erase(found);
}

void RWWriteObject(RWvostream& s, const RWCollectable* obj) {
  WriteScope scope;
  if (!obj) {
    s.put('@');
    s.put(int32_t{0});
    return;
  }
  auto& numbers = scope.Table().numbers;
  auto found = numbers.find(obj);
  if (found != numbers.end()) {
    s.put('@');
    s.put(static_cast<int32_t>(found->second));
    return;
  }
  numbers.emplace(obj, scope.Table().next++);
  s.put(':');
  s.put(static_cast<uint16_t>(obj->IsA()));
  s.put('{');
  obj->SaveToStream(s);
  s.put('}');
}

void RWWriteObject(RWFile& f, const RWCollectable* obj) {
  WriteScope scope;
  if (scope.Outer()) f.Write(kRWFileMagic);
  if (!obj) {
    f.Write(kFileReference);
    f.Write(uint32_t{0});
    return;
  }
  auto& numbers = scope.Table().numbers;
  auto found = numbers.find(obj);
  if (found != numbers.end()) {
    f.Write(kFileReference);
    f.Write(found->second);
    return;
  }
  numbers.emplace(obj, scope.Table().next++);
  f.Write(static_cast<uint16_t>(obj->IsA()));
  obj->SaveToFile(f);
}

namespace {
// Sets the unowned-slot flag for one reference, also when its read throws.
class UnownedSlot {
 public:
  UnownedSlot() : fSaved(tUnownedSlot) { tUnownedSlot = true; }
  ~UnownedSlot() { tUnownedSlot = fSaved; }

 private:
  bool fSaved;
};
}  // namespace

RWCollectable* RWReadUnownedObject(RWvistream& s, bool* fresh) {
  UnownedSlot slot;
  return RWReadObject(s, fresh);
}

RWCollectable* RWReadUnownedObject(RWFile& f, bool* fresh) {
  UnownedSlot slot;
  return RWReadObject(f, fresh);
}

RWCollectable* RWReadObject(RWvistream& s, bool* fresh) {
  if (fresh) *fresh = false;
  ReadScope scope;
  ReadTable& t = scope.Table();
  if (t.broken || s.fail()) {
    s.setstate(RWvios::failbit);
    return nullptr;
  }
  int c = s.get();
  if (c == '@') {
    int32_t n = 0;
    s.get(n);
    if (s.fail() || n == 0) return nullptr;
    if (n < 0) Referenced(t, UINT32_MAX);
    return Referenced(t, static_cast<uint32_t>(n));
  }
  if (c != ':') {
    s.setstate(RWvios::failbit);
    return nullptr;
  }
  uint16_t id = 0;
  s.get(id);
  int open = s.get();
  if (s.fail()) return nullptr;
  if (open != '{' || scope.TooDeep()) {
    s.setstate(RWvios::failbit);
    return nullptr;
  }
  RWCollectable* made = Admitted(t, CreateOrThrow(id));
  if (!made) {
    s.setstate(RWvios::failbit);
    return nullptr;
  }
  RWCollectable* obj = RestoreNew(
      t, made, s,
      [](RWCollectable* o, RWvistream& in) {
        o->RestoreFromStream(in);
        in.get();  // the closing '}', not checked
      },
      [](RWvistream& in) { return in.fail(); });
  if (obj && fresh) *fresh = true;
  return obj;
}

RWCollectable* RWReadObject(RWFile& f, bool* fresh) {
  if (fresh) *fresh = false;
  ReadScope scope;
  ReadTable& t = scope.Table();
  if (t.broken || f.Error()) return nullptr;
  if (scope.Outer()) {
    uint32_t magic = 0;
    if (!f.Read(magic)) return nullptr;
    if (magic != kRWFileMagic) throw RWPersistErr(RWPersistErr::kBadMagic, "bad magic number");
  }
  uint16_t id = 0;
  if (!f.Read(id)) return nullptr;
  if (id == kFileReference) {
    uint32_t n = 0;
    if (!f.Read(n) || n == 0) return nullptr;
    return Referenced(t, n);
  }
  if (scope.TooDeep()) {
    f.SetError();
    return nullptr;
  }
  RWCollectable* made = Admitted(t, CreateOrThrow(id));
  if (!made) {
    f.SetError();
    return nullptr;
  }
  RWCollectable* obj = RestoreNew(
      t, made, f, [](RWCollectable* o, RWFile& in) { o->RestoreFromFile(in); },
      [](RWFile& in) { return in.Error(); });
  if (obj && fresh) *fresh = true;
  return obj;
}

void RWRejectObject(RWvistream& s) {
  s.setstate(RWvios::failbit);
  if (tRead) tRead->broken = true;
}

void RWRejectObject(RWFile& f) {
  f.SetError();
  if (tRead) tRead->broken = true;
}

RWSeparateTables::RWSeparateTables()
    : fWrite(tWrite),
      fRead(tRead),
      fReadDepth(tReadDepth),
      fUnowned(tUnownedSlot),
      fFilter(tFilter) {
  tWrite = nullptr;
  tRead = nullptr;
  tReadDepth = 0;
  tUnownedSlot = false;
  tFilter = nullptr;
}

RWSeparateTables::~RWSeparateTables() {
  tWrite = static_cast<WriteTable*>(fWrite);
  tRead = static_cast<ReadTable*>(fRead);
  tReadDepth = fReadDepth;
  tUnownedSlot = fUnowned;
  tFilter = fFilter;
}

RWRestoreFilter::RWRestoreFilter(RWMakeFilter filter) : fSaved(tFilter) { tFilter = filter; }
RWRestoreFilter::~RWRestoreFilter() { tFilter = fSaved; }

RWspace RWReferenceStoreSize(const RWCollectable* obj) {
  return obj ? kRWFileNewObjectFrame + obj->BinaryStoreSize() : kRWFileReferenceSize;
}

namespace {
// A byte sink that counts what it is given.
class CountingBuffer : public std::streambuf {
 public:
  RWspace Count() const { return fCount; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++fCount;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    fCount += static_cast<RWspace>(n);
    return n;
  }

 private:
  RWspace fCount = 0;
};
}  // namespace

RWspace RWBinaryStreamStoreSize(const RWCollectable* obj) {
  RWSeparateTables apart;
  CountingBuffer counter;
  std::ostream bytes(&counter);
  RWbostream stream(bytes);
  RWWriteObject(stream, obj);
  return counter.Count();
}

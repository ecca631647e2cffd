// The collectable base class and the framing of object references.
//
// Object references in a virtual stream:
//   ref     := ':' id:u16 '{' parts '}'     a new object
//            | '@' number:i32               an object already written
//                                           (number 0 = the null pointer)
// The characters go through the stream's put(char), so the portable kind
// writes '{' and '}' as its escapes. Numbers count the objects of one
// outermost save (or restore) on one thread, 1 for the first new object.
//
// Object references in a file:
//   top     := magic:u32 (0x8888) ref       the outermost save or restore
//   ref     := id:u16 parts                 a new object (id != 0xFFFF)
//            | 0xFFFF:u16 number:u32        an object already written, 0 null
//
// Reading: '@' with a number not yet read, or one whose object is still
// being read (unless the slot owns nothing, RWReadUnownedObject), raises
// RWPersistErr kBadReference; an id the factory cannot
// create raises kNoCreate; a wrong magic raises kBadMagic. A first byte other
// than ':' or '@', a missing '{', a truncated object or nesting deeper than
// kRWMaxNesting set the stream's fail state (the file's error) and yield
// null; an object whose parts could not be read is deleted, never returned
// half-read. After such a failure the rest of the outermost restore yields
// null. Every object created by a restore that throws is deleted.
#pragma once

#include "platform/rw/defs.h"

class RWvistream;
class RWvostream;
class RWFile;

class RWCollectable {
 public:
  RWCollectable() = default;
  RWCollectable(const RWCollectable&) = default;
  RWCollectable& operator=(const RWCollectable&) = default;

  // The twelve collectable operations, in slot order.
  virtual RWCollectable* NewSpecies() const;  // new default object of the class
  virtual RWCollectable* Copy() const;        // new copy of this object
  virtual RWClassID IsA() const;              // kRWCollectableID
  virtual ~RWCollectable();
  virtual RWspace BinaryStoreSize() const;  // bytes of the parts in the file form: 0
  virtual int CompareTo(const RWCollectable* other) const;  // address order: -1, 0, 1
  virtual unsigned Hash() const;                            // address ^ (address >> 3)
  virtual bool IsEqual(const RWCollectable* other) const;   // same object
  virtual void RestoreFromStream(RWvistream& s);            // reads nothing
  virtual void RestoreFromFile(RWFile& f);                  // reads nothing
  virtual void SaveToStream(RWvostream& s) const;           // writes nothing
  virtual void SaveToFile(RWFile& f) const;                 // writes nothing
};

inline constexpr int kRWMaxNesting = 256;
inline constexpr uint32_t kRWFileMagic = 0x8888;

// Writes one object reference (null allowed).
void RWWriteObject(RWvostream& s, const RWCollectable* obj);
void RWWriteObject(RWFile& f, const RWCollectable* obj);

// Reads one object reference. The answer is a new object (the caller owns
// it; *fresh is set true), an object read earlier in the same outermost
// restore (*fresh false; owned by whoever took it first), or null.
RWCollectable* RWReadObject(RWvistream& s, bool* fresh = nullptr);
RWCollectable* RWReadObject(RWFile& f, bool* fresh = nullptr);

// Reads one reference for a slot that does not own its object (an observer
// list naming the parent): it may also name an object whose restore has
// begun but not ended. A fresh object read here is the caller's as above.
RWCollectable* RWReadUnownedObject(RWvistream& s, bool* fresh = nullptr);
RWCollectable* RWReadUnownedObject(RWFile& f, bool* fresh = nullptr);

// Marks the current restore as broken: the caller rejected a fresh object
// that RWReadObject handed it (and deleted it). Sets the fail state; the
// rest of the outermost restore yields null.
void RWRejectObject(RWvistream& s);
void RWRejectObject(RWFile& f);

// Restricts what the restores on this thread may make while it lives: an
// object that the filter refuses is deleted before its parts are read, and
// the restore fails as after RWRejectObject. The innermost filter decides.
using RWMakeFilter = bool (*)(const RWCollectable* made);
class RWRestoreFilter {
 public:
  explicit RWRestoreFilter(RWMakeFilter filter);
  ~RWRestoreFilter();
  RWRestoreFilter(const RWRestoreFilter&) = delete;
  RWRestoreFilter& operator=(const RWRestoreFilter&) = delete;
  // The filter this one stands in front of (null: none), for a filter that
  // adds its own rule to it.
  RWMakeFilter Outer() const { return fSaved; }

 private:
  RWMakeFilter fSaved;
};

// While it lives, saves and restores on this thread start tables of their
// own, apart from any save or restore going on around it (a record file
// read or written in the middle of another restore).
class RWSeparateTables {
 public:
  RWSeparateTables();
  ~RWSeparateTables();
  RWSeparateTables(const RWSeparateTables&) = delete;
  RWSeparateTables& operator=(const RWSeparateTables&) = delete;

 private:
  void* fWrite;
  void* fRead;
  int fReadDepth;
  bool fUnowned;
  RWMakeFilter fFilter;
};

// The framing bytes of a reference in each form, as the writers above
// write them: a new object's frame around its parts, and a reference to
// the null object or to one written before.
inline constexpr RWspace kRWFileNewObjectFrame = 2;    // id
inline constexpr RWspace kRWFileReferenceSize = 6;     // 0xFFFF number
inline constexpr RWspace kRWStreamNewObjectFrame = 5;  // ':' id '{' ... '}' (binary kind)
inline constexpr RWspace kRWStreamReferenceSize = 5;   // '@' number (binary kind)

// Stored size of a reference in the file form, as the class library counts
// it: 6 for null, else 2 plus the object's BinaryStoreSize (an object
// referred to again is counted as if written again).
RWspace RWReferenceStoreSize(const RWCollectable* obj);

// The exact bytes one outermost RWWriteObject of `obj` writes on a binary
// virtual stream, counted by that very write into a stream that keeps
// nothing (apart from any save going on around it).
RWspace RWBinaryStreamStoreSize(const RWCollectable* obj);

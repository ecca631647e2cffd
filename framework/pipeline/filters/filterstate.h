// What the page filters do to the attribute states that commands carry:
// read a value or a medium, take an attribute out, chain a transform, and
// send a transform on in a null command.
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

class GCommand;
class GMedia;
class GState;
class GTransformAttribute;
class MPersistentObject;

namespace kvfilters {

// The state a command carries, or null.
GState* StateOf(const GCountedPtr& command);
// The 16-bit value of the state's value attribute with that key.
bool Value(GState* state, uint32_t key, int16_t& out);
// The state's medium (a GMedia with that key), or null.
GMedia* MediumAt(GState* state, uint32_t key);
// The state's first child of that class, or null.
MPersistentObject* ChildOfClass(GState* state, uint16_t classId);
// The state's transform (class 103), or null.
GTransformAttribute* TransformOf(GState* state);
// Rotation 0, offset 0 and scale 1.
bool IsIdentity(const GTransformAttribute& transform);
// Removes the transform from the state; the caller owns the answer.
GTransformAttribute* TakeTransform(GState* state);
// Destroys an object nobody holds.
void Dispose(MPersistentObject* object);
// Removes and destroys the state's child with that key.
void Remove(GState* state, uint32_t key);
// Puts the attribute into the state (the state's store rule; taken over).
void Put(GState* state, MPersistentObject* attribute);
// The state's transform, when it has one, becomes itself followed by the
// filter's transform.
void ChainTransform(GState* state, const GTransformAttribute& filter);
// A composite of the command and a null command (key 0) whose graphics
// bundle holds a copy of the transform, so the devices set it at once.
GCountedPtr WithTransform(const GCountedPtr& command, const GTransformAttribute& transform);
// A null command (key 0) carrying the bundle (a reference is taken).
GCountedPtr NullCarrying(MPersistentObject* bundle);

// One reader and one writer shape over both stored forms, so that each
// filter writes its part once. A reader that failed stays failed and reads
// zeros.
class PartIn {
 public:
  explicit PartIn(RWvistream& s) : fStream(&s) {}
  explicit PartIn(RWFile& f) : fFile(&f) {}
  template <class T>
  PartIn& operator>>(T& v) {
    v = T();
    if (!fOk) return *this;
    if (fStream) {
      *fStream >> v;
      fOk = !fStream->fail();
    } else {
      fOk = fFile->Read(v);
    }
    if (!fOk) v = T();
    return *this;
  }
  // A stored object reference; null when it is missing or unreadable.
  MPersistentObject* Object();
  bool Ok() const { return fOk; }

 private:
  RWvistream* fStream = nullptr;
  RWFile* fFile = nullptr;
  bool fOk = true;
};

class PartOut {
 public:
  explicit PartOut(RWvostream& s) : fStream(&s) {}
  explicit PartOut(RWFile& f) : fFile(&f) {}
  template <class T>
  PartOut& operator<<(const T& v) {
    if (fStream)
      *fStream << v;
    else
      fFile->Write(v);
    return *this;
  }
  void Object(const MPersistentObject* object);

 private:
  RWvostream* fStream = nullptr;
  RWFile* fFile = nullptr;
};

// Reads a stored medium into the target; the target is left as it was when
// the reference is missing, foreign or unreadable.
void ReadMediumInto(PartIn& in, GMedia& target);

}  // namespace kvfilters

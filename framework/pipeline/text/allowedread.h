// Object references that may only hold objects of one kind. In the file
// form the class id is looked at before anything is made from it, so that a
// file that others can write never runs the restore of another class.
#pragma once

#include "framework/object/persist/persist.h"

namespace kvpipe {

// Reads a reference whose object must be of kind id (or null). outer: the
// reference is the outermost of its restore (the file form then begins with
// the framing's magic word). false when the read failed or the object was
// refused (the restore is then marked broken). *fresh as ReadObjectOfKind.
bool ReadAllowedObject(RWFile& f, RWClassID id, MPersistentObject*& out, bool* fresh = nullptr,
                       bool outer = false);
// The stream form names the class before the object's parts: an object of
// another kind is refused once made, before its restore runs.
bool ReadAllowedObject(RWvistream& s, RWClassID id, MPersistentObject*& out, bool* fresh = nullptr,
                       bool outer = false);

}  // namespace kvpipe

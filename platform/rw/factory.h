// The class factory: creators entered under a class id and a class name.
#pragma once

#include <memory>

#include "platform/rw/defs.h"

class RWCollectable;
using RWUserCreator = RWCollectable* (*)();

// Process-wide; every operation takes the factory's own lock. The first
// entry for an id (or a name) stays; later ones are discarded.
class RWFactory {
 public:
  static RWFactory& Instance();

  void AddFunction(RWUserCreator creator, RWClassID id, const char* name);
  RWCollectable* Create(RWClassID id) const;          // null when unknown
  RWCollectable* Create(const char* name) const;      // null when unknown
  RWUserCreator GetFunction(RWClassID id) const;      // null when unknown
  RWUserCreator GetFunction(const char* name) const;  // null when unknown
  void RemoveFunction(RWClassID id);
  void RemoveFunction(const char* name);

 private:
  RWFactory();
  ~RWFactory();
  struct Tables;
  std::unique_ptr<Tables> fTables;
};

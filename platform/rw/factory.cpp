// The class factory.
#include "platform/rw/factory.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/rw/collect.h"

// Maps class ids and class names to creator functions and builds objects by calling the creator it
// finds. Both maps sit behind one mutex, and the two Create overloads go through GetFunction,
// which copies the function pointer out under that lock. The first call of Instance constructs the
// factory, whose constructor enters RWCollectable.
struct RWFactory::Tables {
  mutable std::mutex lock;
  std::unordered_map<RWClassID, RWUserCreator> byId;
  std::unordered_map<std::string, RWUserCreator> byName;
};

namespace {
RWCollectable* CreateCollectable() { return new RWCollectable(); }
}  // namespace

RWFactory::RWFactory() : fTables(new Tables()) {
  AddFunction(&CreateCollectable, kRWCollectableID, "RWCollectable");
}

RWFactory::~RWFactory() = default;

RWFactory& RWFactory::Instance() {
  // Never destroyed, so that exit-time code may still use it.
  static RWFactory* factory = new RWFactory();
  return *factory;
}

void RWFactory::AddFunction(RWUserCreator creator, RWClassID id, const char* name) {
  std::lock_guard<std::mutex> hold(fTables->lock);
  fTables->byId.emplace(id, creator);  // the first entry stays
  // A null name leaves the creator reachable by id alone.
  if (name) fTables->byName.emplace(name, creator);
}

RWUserCreator RWFactory::GetFunction(RWClassID id) const {
  std::lock_guard<std::mutex> hold(fTables->lock);
  auto it = fTables->byId.find(id);
  return it == fTables->byId.end() ? nullptr : it->second;
}

RWUserCreator RWFactory::GetFunction(const char* name) const {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> hold(fTables->lock);
  auto it = fTables->byName.find(name);
  return it == fTables->byName.end() ? nullptr : it->second;
}

RWCollectable* RWFactory::Create(RWClassID id) const {
  // GetFunction has released the lock by the time the creator runs, so a creator may call the
  // factory without deadlocking on the non-recursive mutex.
  RWUserCreator creator = GetFunction(id);
  return creator ? creator() : nullptr;
}

RWCollectable* RWFactory::Create(const char* name) const {
  RWUserCreator creator = GetFunction(name);
  return creator ? creator() : nullptr;
}

void RWFactory::RemoveFunction(RWClassID id) {
  std::lock_guard<std::mutex> hold(fTables->lock);
  // The name map is separate: an entry made together with this id still answers by name.
  fTables->byId.erase(id);
}

void RWFactory::RemoveFunction(const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> hold(fTables->lock);
  fTables->byName.erase(name);
}

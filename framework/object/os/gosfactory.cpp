// The process's OS factory instance.
#include "framework/object/os/gosfactory.h"

#include <atomic>

namespace {
std::atomic<GOSFactory*> sFactory{nullptr};
}

GOSFactory::GOSFactory() = default;

// Clears the instance pointer only if it still holds this object, so destroying a replaced factory
// leaves its successor installed.
GOSFactory::~GOSFactory() {
  GOSFactory* self = this;
  sFactory.compare_exchange_strong(self, nullptr);
}

GOSFactory* GOSFactory::Instance() { return sFactory.load(); }

void GOSFactory::SetInstance(GOSFactory* factory) {
  GOSFactory* old = sFactory.exchange(factory);
  // Installing the current factory again must not delete it.
  if (old && old != factory) delete old;
}

void DestroyOSFactory() { delete sFactory.exchange(nullptr); }

// The font id counter and the lookup of a device's font download table.
#include "framework/pipeline/text/fontdownloadtable.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex gIdLock;
uint32_t gNextId = 1;
std::atomic<GFontTableLookup> gLookup{nullptr};
}  // namespace

GFontDownloadTable::~GFontDownloadTable() = default;

uint32_t GFontDownloadTable::NextDownloadId() {
  std::lock_guard<std::mutex> hold(gIdLock);
  return gNextId++;
}

GFontTableLookup SetFontTableLookup(GFontTableLookup lookup) { return gLookup.exchange(lookup); }

GFontDownloadTable* FindFontDownloadTable(GJobState* device) {
  GFontTableLookup lookup = gLookup.load();
  return lookup && device ? lookup(device) : nullptr;
}

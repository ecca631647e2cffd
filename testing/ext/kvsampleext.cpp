// The sample extension: all three tables, two trays on one input device,
// one bin on one output device, six bytes of settings, two pages, data at
// document start (a PJL comment line) and at every page start and page end
// (raw bytes), and a PCL XL add-on peripheral that records every command it
// sees. Test entries make it hostile and read back what it saw.
#include "testing/ext/kvsampleext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/store/kvextension.h"

namespace {

// Ways to misbehave, as kSample bits; several can be set at once, and each callback tests its own
// bits on every call.
uint32_t gHostile = 0;
KvSampleLog gLog{};
// Raised before each answer while kSampleGrowingPages is set, and put back to 2 by
// KvSample_SetHostile.
uint16_t gPageCount = 2;
// Filled by Begin and used by the GetData calls that follow it. An entry may be null, so Value and
// GetData check before they call through it.
KVDrvTable gDriver{};
// Owns the bytes GetData hands out. The pointer given to the driver holds only until the next
// GetData call rewrites this string.
std::string gData;

// --- Registration ------------------------------------------------------------

void Put(char* field, size_t size, const char* text) {
  // Clearing the field and copying at most size - 1 characters leaves a zero at the end even when
  // the text is cut. A size of 0 would wrap, so the field needs at least one byte.
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

uint16_t Describe(KVExtRecord* r, uint32_t) {
  Put(r->name, sizeof r->name, "Sample Extension");
  // Overwrites the terminator Put has just written, so a reader has to stop at the field's size.
  if (gHostile & kSampleUnterminated) std::memset(r->name, 'N', sizeof r->name);
  Put(r->identifier, sizeof r->identifier, kSampleIdentifier);
  Put(r->third, sizeof r->third, "1.0");
  r->flags = kExtAddsTrays | kExtAddsBins | kExtHasPages | kExtHasJobLibrary;
  Put(r->uiLibrary, sizeof r->uiLibrary, kSampleFile);
  Put(r->jobLibrary, sizeof r->jobLibrary, kSampleFile);
  Put(r->sixth, sizeof r->sixth, "Sample pages");
  Put(r->seventh, sizeof r->seventh, "Two trays, one bin, two pages");
  return 0;
}

// The device entry and its trays lie in one block, and the list pointer leads to the device. The 2
// in the entry matches the two trays behind it, while *count counts devices, not trays.
struct InputList {
  KVExtDeviceEntry device;
  KVExtTrayEntry trays[2];
};
// Static storage, because the caller reads the list after GetInputDevices has returned.
InputList gInput;

uint16_t GetInputDevices(const void** list, uint16_t* count, uint32_t) {
  const bool null = (gHostile & kSampleNullNames) != 0;
  gInput.device = {"Sample Feeder", 2, 0};
  gInput.trays[0] = {null ? nullptr : "Sample Tray 1", 1, 7};
  gInput.trays[1] = {null ? nullptr : "Sample Tray 2", 2, 8};
  *list = &gInput;
  *count = (gHostile & kSampleManyDevices) ? 0xFFFF : 1;
  return 0;
}

struct OutputList {
  KVExtDeviceEntry device;
  KVExtBinEntry bins[1];
};
OutputList gOutput;

uint16_t GetOutputDevices(const void** list, uint16_t* count, uint32_t) {
  gOutput.device = {"Sample Stacker", 1, 0};
  gOutput.bins[0] = {"Sample Bin", 1, 0, "SAMPLEBIN"};
  *list = &gOutput;
  *count = 1;
  return 0;
}

void Registered() { ++gLog.registered; }
void Unregistered() { ++gLog.unregistered; }

char gSettings[80];

uint16_t GetInitialSettings(const char** data, uint16_t* length) {
  // The buffer's 80 bytes cover the longest answer of 70. The six real bytes come first and the
  // rest is 'S' filler; if both length bits are set, 51 wins.
  uint16_t n = 6;
  if (gHostile & kSampleLongSettings) n = 70;
  if (gHostile & kSampleSettings51) n = 51;
  std::memset(gSettings, 'S', sizeof gSettings);
  std::memcpy(gSettings, kSampleInitialSettings, 6);
  *data = gSettings;
  *length = n;
  return 0;
}

// --- Pages ---------------------------------------------------------------------

intptr_t PageProcedure(void*, unsigned, uintptr_t, intptr_t) { return 0; }

// With null pages only the count is answered. Otherwise *count comes in as the array's room and
// goes out as the full number of pages, which can be larger than what was filled in.
uint16_t GetPages(uint16_t* count, KVExtPageDescriptor* pages, KVDrvQueryInterfaceFn query,
                  void* context) {
  ++gLog.pagesAsked;
  // Must be read before *count is overwritten, or the array's limit is lost.
  const uint16_t room = *count;
  // After a reset the first call answers 3 and the second 4, so an array sized from the first
  // answer receives 3 of the 4 pages.
  if (gHostile & kSampleGrowingPages) ++gPageCount;
  *count = gPageCount;
  if (!pages) return 0;
  for (uint16_t i = 0; i < gPageCount && i < room; ++i)
    pages[i] = {0x20u + i, 0, reinterpret_cast<const void*>(uintptr_t{101} + i),
                reinterpret_cast<void*>(&PageProcedure)};
  KVDrvTable table{};
  // Reached only when pages are really fetched, so a count-only call changes no settings. If the
  // query is refused, the logged results keep their former values.
  if (query && query(kExtInterfaceVersion, &table) == 0) {
    gLog.uiValueResult = table.getValue(10, &gLog.uiValue, context);
    gLog.setSettingsResult = table.setExtSettings(kSampleUISettings, 6, kSampleIdentifier, context);
  }
  return 0;
}

uint16_t DestroyPages(void*) {
  ++gLog.uiDestroyed;
  return 0;
}

// --- Jobs ------------------------------------------------------------------------

uint16_t Begin(KVDrvQueryInterfaceFn query, uint32_t* mask, void*) {
  ++gLog.begins;
  // Fails with every event bit set in the mask, so a driver that used the mask regardless would
  // ask for data, and dataAsked would show it.
  if (gHostile & kSampleFailingBegin) {
    *mask = 0xFFFFFFFF;
    return 1;
  }
  if (!query || query(kExtInterfaceVersion, &gDriver) != 0) return 1;
  *mask = kExtDocumentStart1 | kExtPageStart1 | kExtPageEnd2;
  return 0;
}

void End(void*) { ++gLog.ends; }

std::string Value(uint16_t code, void* context) {
  uint16_t v = 0;
  // A missing function counts as error 1. A failure is written as a dash and the error, so error 5
  // reads "-5" and cannot be taken for a value.
  const uint16_t r = gDriver.getValue ? gDriver.getValue(code, &v, context) : 1;
  if (r == 0) return std::to_string(v);
  std::string failed = "-";
  failed += std::to_string(r);
  return failed;
}

uint16_t GetData(uint32_t event, const void** data, uint16_t* length, void* context) {
  ++gLog.dataAsked;
  // Reports success and a length of 4 with a null pointer, so the driver has to check the pointer
  // and not just the length.
  if (gHostile & kSampleNullData) {
    *data = nullptr;
    *length = 4;
    return 0;
  }
  if (event == kExtDocumentStart1) {
    char settings[16] = {};
    const uint16_t r = gDriver.getExtSettings
                           ? gDriver.getExtSettings(settings, 6, kSampleIdentifier, context)
                           : 1;
    gData = "@PJL COMMENT KVSAMPLE PDL=";
    gData += Value(10, context);
    gData += " SETTINGS=";
    if (r == 0) {
      // Takes exactly six bytes, zeros included. With a value of 3 the whole line reads "@PJL
      // COMMENT KVSAMPLE PDL=3 SETTINGS=SMPL01".
      gData.append(settings, 6);
    } else {
      gData += '-';
      gData += std::to_string(r);
    }
  } else if (event == kExtPageStart1) {
    gData = "KVSAMPLE PAGE START PAPER=" + Value(165, context);
  } else if (event == kExtPageEnd2) {
    gData = "KVSAMPLE PAGE END PDL=" + Value(10, context);
  } else {
    // An event Begin did not ask for is an error, and data and length stay untouched.
    return 1;
  }
  *data = gData.data();
  *length = static_cast<uint16_t>(gData.size());
  return 0;
}

// Frees nothing because gData owns the bytes; the count can be held against dataAsked.
void FreeData(const void*, void*) { ++gLog.dataFreed; }

// --- The add-on peripheral -------------------------------------------------------

class SampleAddOn : public GPeripheral {
 public:
  SampleAddOn* Copy() const override { return new SampleAddOn(*this); }
  SampleAddOn* NewSpecies() const override { return new SampleAddOn(); }
  uint32_t GetProcessingFlags() override { return 0; }
  GCountedPtr Process(const GCountedPtr& command) override {
    // Recording stops at 512 entries to stay inside gLog.seen, but later commands are still passed
    // on unchanged.
    if (command && gLog.seenCount < 512) gLog.seen[gLog.seenCount++] = command->IsA();
    return command;
  }
};

}  // namespace

extern "C" {

// The caller's table must be the struct that belongs to kind. On answer 5 it is not written.
__attribute__((visibility("default"))) uint16_t KVExt_QueryInterface(uint32_t kind, void* table) {
  if (gHostile & kSampleOtherVersion) return 5;
  switch (kind) {
    case kExtRegistrationTable:
      *static_cast<KVExtRegistrationTable*>(table) = {Describe,         GetInputDevices,
                                                      GetOutputDevices, Registered,
                                                      Unregistered,     GetInitialSettings};
      return 0;
    case kExtUITable:
      *static_cast<KVExtUITable*>(table) = {GetPages, DestroyPages};
      return 0;
    case kExtJobTable:
      *static_cast<KVExtJobTable*>(table) = {Begin, End, GetData, FreeData};
      return 0;
    default:
      return 5;
  }
}

__attribute__((visibility("default"))) uintptr_t _C_PCLXL_ADDON(const void*) {
  ++gLog.addOnsMade;
  // The cast to GPeripheral* comes before the integer conversion because _D_PCLXL_ADDON reads the
  // value back as that type.
  return reinterpret_cast<uintptr_t>(static_cast<GPeripheral*>(new SampleAddOn()));
}

__attribute__((visibility("default"))) uintptr_t _D_PCLXL_ADDON(const void* arguments) {
  // The argument points to a slot that holds the object's pointer, not to the object itself.
  GPeripheral* object = *static_cast<GPeripheral* const*>(arguments);
  ++gLog.addOnsBack;
  delete object;
  return 0;
}

// Also clears the log and the page count, so read the log before changing the bits.
__attribute__((visibility("default"))) void KvSample_SetHostile(uint32_t bits) {
  gHostile = bits;
  gLog = KvSampleLog{};
  gPageCount = 2;
}

// The log is live: later callbacks show through the same pointer, and a reset clears it in place.
__attribute__((visibility("default"))) const KvSampleLog* KvSample_Log() { return &gLog; }

}  // extern "C"

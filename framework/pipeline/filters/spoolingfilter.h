// What the four page filters that hold pages on disk share: the spool, the
// output that collects the document to be sent, the Handle that spools
// drawing and replaces everything else by no-op commands while the filter
// holds the document, and the look at a page's frame inside a command list.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/filters/spoolfiles.h"

class GCommandComposite;

class GSpoolingFilter : public GPeripheral {
 public:
  GSpoolingFilter(const char16_t* pageExtension, const char16_t* fontExtension);
  // The peripheral's copy; the copy holds nothing.
  GSpoolingFilter(const GSpoolingFilter& other);

  // Graphics (and what IsSpooled takes) go to the current page list; other
  // commands are dispatched. An enabled filter answers its output in place
  // of a document end or manual-duplex mark, and a no-op command for every
  // other command.
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}

  GPageSpool& GetSpool() { return fSpool; }
  GCommandComposite* GetOutput() const;

 protected:
  // Graphics and null commands.
  virtual bool IsSpooled(const GCommand& command) const;
  // Drops the held pages, the output and the current page, leaves the
  // spool lock and disables the filter.
  virtual void Clear();
  // A new output holding the command.
  void StartOutput(GCommand* first);
  void AddToOutput(const GCountedPtr& command);
  // Process of a filter that walks a plain command composite itself (Walk)
  // when `walk` is set; other composites go part by part, and every other
  // command to Handle.
  GCountedPtr ProcessHolding(const GCountedPtr& command, bool walk);
  // The walk of a command composite; answers it unchanged here.
  virtual GCountedPtr Walk(const GCountedPtr& command) { return command; }

  // The command whose handler runs (set around Accept): the manual-duplex
  // mark is the rendering driver's class, known here by its id only, and
  // its handler adds it to the output through this handle.
  GCountedPtr fDispatched;
  // Dispatches the command to its handler with fDispatched set.
  uint16_t Dispatch(const GCountedPtr& command);

  GPageSpool fSpool;
  GCountedPtr fOutput;
};

namespace kvspool {

// A blank page: a page start with a deep copy of the state (a new empty one
// without), then a page end, in a new command composite.
GCountedPtr BlankPage(GState* state);
GCountedPtr Error(uint16_t code, const GCountedPtr& cause);

// The page frame inside a part that a filter walks: a command composite
// (the first page start or end found) or an on-disk page list (read without
// taking it out).
struct Frame {
  GCountedPtr start;
  GCountedPtr end;
};
Frame FrameOf(MPersistentObject* part);
// Writes a changed page start back into an on-disk page list.
void WriteBackStart(MPersistentObject* part, const GCountedPtr& start);
// Writes both frame commands back into an on-disk page list.
void WriteBackFrame(MPersistentObject* part, const Frame& frame);
// A new command composite holding the part.
GCountedPtr PageInProgress(const GCountedPtr& part);
// The parts of a command composite (or on-disk list), in order.
std::vector<GCountedPtr> PartsOf(const GCountedPtr& command);
bool IsOnDisk(const MPersistentObject* part);
// Unloads an on-disk list that reports no error.
void UnloadList(MPersistentObject* part);

// The 16-bit value, or the fallback.
int16_t ValueOr(MPersistentObject* node, uint32_t key, int16_t fallback);
// The same found anywhere below a configuration: a job's configuration
// holds the printer's own inside it, as the devices read it.
int16_t ConfigValueOr(MPersistentObject* configuration, uint32_t key, int16_t fallback);
// 0 to 180, 90 to 270, 180 to 0, 270 to 90; other values unchanged.
int16_t TurnHalf(int16_t orientation);
// The second text of the state's medium (259); empty without one.
RWCString MediumText(GState* state);

}  // namespace kvspool

// The document and page handlers of a filter that holds pages. Written
// with a semicolon after it.
#define KV_DECLARE_HOLDING_HANDLERS \
  KV_DECLARE_DOCUMENT_HANDLERS;     \
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override

// The stored part of a filter that keeps nothing but its version (the unit
// includes pipeio.h).
#define KV_SPOOL_FILTER_VERSION_PART(X)                                     \
  KV_DEFINE_VERSION_ONLY_PART(X, GPeripheral)                               \
  bool X::IsEqualTo(const MPersistentObject* other) const {                 \
    return other && other->IsA() == IsA() && GPeripheral::IsEqualTo(other); \
  }

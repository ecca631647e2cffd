// The job-side extension manager, as the chain's extension filters reach it:
// the document and page events of a job, to which loaded extensions may add
// raw data. This is its behaviour for a printer with no extensions
// registered: every event passes unchanged.
#pragma once

#include "framework/object/persist/countptr.h"

class GSettingsStore;
struct GExtensionSharedBlock;

class GExtensionManager {
 public:
  explicit GExtensionManager(GSettingsStore* store = nullptr) : fStore(store) {}
  GExtensionManager(const GExtensionManager&) = delete;
  GExtensionManager& operator=(const GExtensionManager&) = delete;
  virtual ~GExtensionManager() = default;

  // Loads the extensions that the settings name; the result is not used.
  virtual void OnDocumentStart(const GCountedPtr& /*documentStart*/) {}
  // The command that goes on in place of the page start: the page start
  // itself, or a composite of it and the extensions' pass-through data.
  // which: 0 at the first pass of the commands, 1 at the second.
  virtual GCountedPtr OnPageStart(const GCountedPtr& pageStart, int /*which*/) { return pageStart; }
  virtual GCountedPtr OnPageEnd(const GCountedPtr& pageEnd, int /*which*/) { return pageEnd; }
  // Lets the extensions see the document end and unloads them.
  virtual void OnDocumentEnd(const GCountedPtr& /*documentEnd*/) {}
  // Registration (on) or removal (off) of the extension library of that
  // name; the 16-bit code of the extension interface. This manager loads no
  // extension libraries, so every name answers 1 (library not loadable).
  virtual uint16_t Register(const char16_t* /*libraryName*/) { return 1; }
  virtual uint16_t Unregister(const char16_t* /*libraryName*/) { return 1; }
  // Extensions registered and loaded for the current document.
  virtual uint16_t GetCount() const { return 0; }

  // The block that the value providers read; null while no job or page
  // settings are shared with extensions.
  virtual const GExtensionSharedBlock* GetSharedBlock() const { return nullptr; }

  GSettingsStore* GetStore() const { return fStore; }

 private:
  GSettingsStore* fStore;
};

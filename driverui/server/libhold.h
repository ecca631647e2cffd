// Keeps one outside library loaded on behalf of a printer, and starts it
// only when the network registry agent asked for an update of the printer
// (or was never asked).
#pragma once

#include <cstdint>

#include "platform/rw/wstring.h"

class GLibraryHolder {
 public:
  GLibraryHolder(const RWWString& printer, uint32_t handle);
  virtual ~GLibraryHolder();
  GLibraryHolder(const GLibraryHolder&) = delete;
  GLibraryHolder& operator=(const GLibraryHolder&) = delete;

  // Called after the library was loaded; 0 or 1 keeps it.
  virtual int32_t Start() = 0;
  virtual void Stop() = 0;

  int32_t IsLoaded() const { return fLoaded; }

 protected:
  RWWString fPrinter;
  uint32_t fHandle;
  int32_t fLoaded = 0;
  RWWString fLibraryPath;
  void* fModule = nullptr;
};

class GUpdateRequestLibrary : public GLibraryHolder {
 public:
  GUpdateRequestLibrary(const RWWString& printer, uint32_t handle);
  ~GUpdateRequestLibrary() override;

  virtual int32_t IsStarted();                 // 0 here
  virtual int32_t PrepareStart(int32_t flag);  // 1 here; the result is not used

  // Reads "KvrdbUpdateRequest" of the printer: absent (written 0) or 1
  // starts the library; any other value leaves it alone.
  void StartIfRequested();
  // 1 when the library loaded and its start answered 0 or 1.
  int32_t Load();
  void Unload();
};

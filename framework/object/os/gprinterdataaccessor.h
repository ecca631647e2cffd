// Binds the OS factory's printer-data operations to one printer object.
#pragma once

#include <cstdint>

#include "platform/rw/wstring.h"

class GOSFactory;
class GSettingsStore;
class MPersistentObject;

// The constructor only stores the two pointers, neither copying nor checking them. The trailing
// numbers count the virtual methods in declaration order after the destructor, so adding or moving
// one shifts the slots that already built callers use.
class GPrinterDataAccessor {
 public:
  GPrinterDataAccessor(GSettingsStore* store, GOSFactory* factory)
      : fStore(store), fFactory(factory) {}
  virtual ~GPrinterDataAccessor();

  virtual int32_t WriteNumber(const char16_t* name, uint32_t value);                      // 1
  virtual int32_t WriteText(const char16_t* name, const char16_t* text);                  // 2
  virtual int32_t WriteBinary(const char16_t* name, const void* bytes, uint32_t length);  // 3
  virtual int32_t SaveObject(const char16_t* name, MPersistentObject* object);            // 4
  virtual int32_t SaveObjectByNumber(uint32_t number, MPersistentObject* object);         // 5
  // The answer is the value itself, so a caller cannot tell a missing number from a stored one
  // that equals the fallback. ReadBinary instead answers a status and hands the length back
  // through a pointer.
  virtual uint32_t ReadNumber(const char16_t* name, uint32_t fallback);                   // 6
  virtual RWWString ReadText(const char16_t* name, const RWWString& fallback);            // 7
  virtual int32_t ReadBinary(const char16_t* name, void* buffer, uint32_t size,
                             uint32_t* length);                              // 8
  virtual MPersistentObject* LoadObject(const char16_t* name, int flag);     // 9
  virtual MPersistentObject* LoadObjectByNumber(uint32_t number, int flag);  // 10

 private:
  GSettingsStore* fStore;
  GOSFactory* fFactory;
};

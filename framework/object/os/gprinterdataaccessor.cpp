// Binds the OS factory's printer-data operations to one printer object.
#include "framework/object/os/gprinterdataaccessor.h"

#include <cstdio>

#include "framework/object/os/gosfactory.h"
#include "framework/object/os/unicode.h"

namespace {

// The value name of a numbered object: the number in decimal.
RWWString NumberName(uint32_t number) {
  // The largest 32-bit number, 4294967295, needs 10 digits and a terminator, so the text is never
  // cut short.
  char text[100];
  std::snprintf(text, sizeof text, "%u", number);
  RWWString name;
  ToWideString(text, name);
  return name;
}

}  // namespace

GPrinterDataAccessor::~GPrinterDataAccessor() = default;

// Like the other methods here, passes the call on with the bound store and returns the factory's
// answer unchanged. fFactory and fStore are not checked, so both must still be valid at the time
// of the call.
int32_t GPrinterDataAccessor::WriteNumber(const char16_t* name, uint32_t value) {
  return fFactory->WritePrinterDword(fStore, name, value);
}

int32_t GPrinterDataAccessor::WriteText(const char16_t* name, const char16_t* text) {
  return fFactory->WritePrinterString(fStore, name, text);
}

int32_t GPrinterDataAccessor::WriteBinary(const char16_t* name, const void* bytes,
                                          uint32_t length) {
  return fFactory->WriteChunkedValue(fStore, name, bytes, length);
}

int32_t GPrinterDataAccessor::SaveObject(const char16_t* name, MPersistentObject* object) {
  return fFactory->SaveObjectByName(fStore, name, object);
}

int32_t GPrinterDataAccessor::SaveObjectByNumber(uint32_t number, MPersistentObject* object) {
  // The number 7 is saved under the name "7". The temporary string lives until the whole call has
  // returned, so the pointer from data() stays good during the save; it must not be kept longer.
  return SaveObject(NumberName(number).data(), object);
}

uint32_t GPrinterDataAccessor::ReadNumber(const char16_t* name, uint32_t fallback) {
  return fFactory->ReadPrinterDword(fStore, name, fallback);
}

RWWString GPrinterDataAccessor::ReadText(const char16_t* name, const RWWString& fallback) {
  return fFactory->ReadPrinterString(fStore, name, fallback);
}

// The caller's buffer, its size and the length pointer go straight to the factory; nothing is
// checked or adjusted on the way.
int32_t GPrinterDataAccessor::ReadBinary(const char16_t* name, void* buffer, uint32_t size,
                                         uint32_t* length) {
  return fFactory->ReadChunkedValue(fStore, name, buffer, size, length);
}

MPersistentObject* GPrinterDataAccessor::LoadObject(const char16_t* name, int flag) {
  return fFactory->LoadObjectByName(fStore, name, flag);
}

MPersistentObject* GPrinterDataAccessor::LoadObjectByNumber(uint32_t number, int flag) {
  // Builds the name with the same helper as SaveObjectByNumber, so both sides agree on it.
  // Changing the format in one place only would make saved objects impossible to find by number.
  return LoadObject(NumberName(number).data(), flag);
}

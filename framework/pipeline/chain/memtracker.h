// The device's account of the printer memory its downloads occupy, and the
// abstract configuration-value accessor the OS factory makes for a printer.
#pragma once

#include <cstdint>

class GMemoryTracker {
 public:
  static constexpr uint32_t kDefaultCapacity = 1048576;

  GMemoryTracker() = default;
  explicit GMemoryTracker(uint32_t capacity) : fCapacity(capacity) {}

  // Each answers the bytes that remain afterwards.
  uint32_t Release(uint32_t n);      // more than is used empties the account
  uint32_t Reserve(uint32_t n);      // more than remains fills the account (0)
  uint32_t SetCapacity(uint32_t n);  // and nothing used; answers n
  uint32_t Reset();                  // nothing used; answers the capacity
  uint32_t GetRemaining() const { return fCapacity >= fUsed ? fCapacity - fUsed : 0; }
  uint32_t GetCapacity() const { return fCapacity; }
  uint32_t GetUsed() const { return fUsed; }
  void SetFlag(uint16_t flag) { fFlag = flag; }
  uint16_t GetFlag() const { return fFlag; }

  bool operator==(const GMemoryTracker&) const = default;

 private:
  uint32_t fUsed = 0;
  uint32_t fCapacity = kDefaultCapacity;
  uint16_t fFlag = 1;
};

// Reads and writes a printer's configuration values; the OS factory's
// implementation forwards each operation to the factory with its handle.
class GConfigValueAccessor {
 public:
  virtual ~GConfigValueAccessor();
  virtual uint32_t ReadValue(const char16_t* name, uint32_t defaultValue) = 0;
  virtual int32_t WriteValue(const char16_t* name, uint32_t value) = 0;
  virtual int32_t ReadBinary(const char16_t* name, void* buffer, uint32_t size,
                             uint32_t* needed) = 0;
  virtual int32_t WriteBinary(const char16_t* name, const void* data, uint32_t size) = 0;
  virtual int32_t DeleteValue(const char16_t* name) = 0;
};

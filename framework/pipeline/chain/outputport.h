// The output port: the sink of a device's finished printer-language bytes,
// with its four states (closed, opened, started, shut). A concrete port
// supplies the raw write and the validity test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rw/wstring.h"

class GOutputPort {
 public:
  enum State : int32_t { kClosed = 0, kOpened = 1, kStarted = 2, kShut = 3 };

  explicit GOutputPort(const RWWString& name);
  GOutputPort(const GOutputPort&) = delete;
  GOutputPort& operator=(const GOutputPort&) = delete;

  // Results: 0 done, non-zero refused or failed. Slot order.
  virtual ~GOutputPort();
  virtual uint16_t Open(const RWWString& documentName);
  virtual uint16_t Start();
  virtual uint16_t IsClosed();  // 0 while opened or started
  // Sends the bytes; stores how many went out. A concrete port starts an
  // opened port first and writes only when started.
  virtual uint16_t WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) = 0;
  virtual uint16_t Write(const std::string& buffer, uint32_t* written);
  virtual uint16_t End();
  virtual uint16_t Close();
  virtual uint16_t Shut();
  virtual int32_t IsValid() = 0;

  int32_t IsOpen() const { return fState == kOpened || fState == kStarted ? 1 : 0; }
  uint32_t GetCount() const { return fCount; }
  const RWWString& GetName() const { return fName; }
  int32_t GetState() const { return fState; }

 protected:
  uint32_t fCount = 0;

 private:
  uint16_t BaseEnd();
  uint16_t BaseClose();

  RWWString fName;
  int32_t fState = kClosed;
};

// The output port's state machine.
#include "framework/pipeline/chain/outputport.h"

GOutputPort::GOutputPort(const RWWString& name) : fName(name) {}

GOutputPort::~GOutputPort() {
  // Virtual calls would not reach a derived port here; the base steps run.
  if (fState == kStarted) BaseEnd();
  if (fState == kOpened) BaseClose();
}

uint16_t GOutputPort::Open(const RWWString&) {
  // A shut port is refused here too, so shutting is final.
  if (fState != kClosed) return 1;
  fState = kOpened;
  return 0;
}

uint16_t GOutputPort::Start() {
  if (fState == kOpened) fState = kStarted;
  // Starting a started port is no error.
  return fState == kStarted ? 0 : 1;
}

uint16_t GOutputPort::IsClosed() { return fState == kOpened || fState == kStarted ? 0 : 1; }

uint16_t GOutputPort::Write(const std::string& buffer, uint32_t* written) {
  if (fState == kOpened) {
    uint16_t result = Start();
    if (result != 0) return result;
  }
  // Reached with another state when the port was closed or shut, or when an overriding Start
  // answered 0 without starting it.
  if (fState != kStarted) return 1;
  return WriteRaw(reinterpret_cast<const uint8_t*>(buffer.data()),
                  static_cast<uint32_t>(buffer.size()), written);
}

uint16_t GOutputPort::BaseEnd() {
  if (fState == kStarted) fState = kOpened;
  // An opened port has nothing to end and answers 0.
  return fState == kOpened ? 0 : 1;
}

uint16_t GOutputPort::End() { return BaseEnd(); }

uint16_t GOutputPort::BaseClose() {
  if (fState != kOpened) return 1;
  fState = kClosed;
  return 0;
}

uint16_t GOutputPort::Close() {
  if (fState == kStarted) {
    uint16_t result = End();
    // An overriding End may leave the port started; then it is not closed. A failure code from an
    // End that did reach opened is passed on after closing.
    if (fState != kOpened) return 1;
    fState = kClosed;
    return result;
  }
  return BaseClose();
}

uint16_t GOutputPort::Shut() {
  uint16_t result = 0;
  if (fState == kStarted) result = End();
  if (fState == kOpened) result = Close();
  // Set whatever the steps above answered.
  fState = kShut;
  return result;
}

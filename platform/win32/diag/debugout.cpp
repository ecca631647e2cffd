// Debugger output of the stand-in layer.
#include "platform/win32/diag/debugout.h"

#include <mutex>

namespace {

constexpr size_t kKeep = 64 * 1024;

struct Capture {
  std::mutex fMutex;
  std::string fText;
};

Capture& TheCapture() {
  static Capture* capture = new Capture();
  return *capture;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.fMutex);
  c.fText += text;
  // Trimmed in steps, so that a long trace costs no copy per line.
  if (c.fText.size() > 2 * kKeep) c.fText.erase(0, c.fText.size() - kKeep);
}

std::string KvTakeDebugOutput() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.fMutex);
  std::string text;
  text.swap(c.fText);
  return text;
}

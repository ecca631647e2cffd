// The recording peripheral: each handler runs the base one, logs and answers.
#include "testing/recordingperipheral.h"

// Both lists grow together, so one index names the same call in each. An answer set for the
// handler, even 0, wins over the general one.
uint16_t RecordingPeripheral::Record(const char* handler, const void* object) {
  fLog.emplace_back(handler);
  fReceived.push_back(object);
  auto it = fAnswers.find(handler);
  return it == fAnswers.end() ? fAnswer : it->second;
}

// A non-zero base result hides the chosen answer, but the call is logged regardless.
#define KV_RECORD(Handler, Type)                        \
  uint16_t RecordingPeripheral::Handler(Type* object) { \
    uint16_t base = GPeripheral::Handler(object);       \
    uint16_t answer = Record(#Handler, object);         \
    return base != 0 ? base : answer;                   \
  }
#include "testing/recordinghandlers.inc"
#undef KV_RECORD

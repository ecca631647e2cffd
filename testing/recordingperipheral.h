// A peripheral for tests that logs every handler it receives, by name, and
// answers a chosen result (1 by default, which the base Handle reads as
// "pass on"; 0 makes it refuse). Each handler runs the base handler first,
// so the document and page transitions still happen.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/pipeline/chain/peripheral.h"

class RecordingPeripheral : public GPeripheral {
 public:
  RecordingPeripheral() = default;
  explicit RecordingPeripheral(const uint32_t* key) : GPeripheral(key) {}
  RecordingPeripheral(const RecordingPeripheral& other) = default;

  RecordingPeripheral* Copy() const override { return new RecordingPeripheral(*this); }
  RecordingPeripheral* NewSpecies() const override { return new RecordingPeripheral(); }
  uint32_t GetProcessingFlags() override { return fFlags; }

  // Every handler answers this unless a handler has an answer of its own.
  void SetAnswer(uint16_t answer) { fAnswer = answer; }
  void SetAnswerFor(const std::string& handler, uint16_t answer) { fAnswers[handler] = answer; }
  void SetProcessingFlags(uint32_t flags) { fFlags = flags; }
  const std::vector<std::string>& Log() const { return fLog; }
  // The job objects the handlers received, in order (not owned).
  const std::vector<const void*>& Received() const { return fReceived; }
  void ClearLog() {
    fLog.clear();
    fReceived.clear();
  }

#define KV_RECORD(Handler, Type) uint16_t Handler(Type* object) override;
#include "testing/recordinghandlers.inc"
#undef KV_RECORD

 private:
  uint16_t Record(const char* handler, const void* object);

  uint16_t fAnswer = 1;
  uint32_t fFlags = 0;
  std::map<std::string, uint16_t> fAnswers;
  std::vector<std::string> fLog;
  std::vector<const void*> fReceived;
};

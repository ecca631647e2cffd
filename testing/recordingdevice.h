// A page-description device for tests: logs every handler it receives (as
// the recording peripheral does), reads handler results as error codes (0
// done), and writes a marker for the document and page handlers to the
// document's output port, so a test sees where its output falls between
// the PJL header and trailer.
#pragma once

#include <string>

#include "framework/object/settings/settingkeys.h"
#include "testing/recordingperipheral.h"

class RecordingDevice : public RecordingPeripheral {
 public:
  static constexpr RWClassID kPdlDeviceId = 765;
  static constexpr uint32_t kDeviceKey = kvkeys::kDeviceChild;

  RecordingDevice();
  RecordingDevice(const RecordingDevice& other) = default;
  RecordingDevice* Copy() const override { return new RecordingDevice(*this); }
  RecordingDevice* NewSpecies() const override { return new RecordingDevice(); }
  bool IsKindOf(RWClassID id) const override {
    return id == kPdlDeviceId || RecordingPeripheral::IsKindOf(id);
  }
  RWWString GetName() const override { return u"TESTPDL"; }

  // Non-zero handler results become error commands; 0 passes.
  GCountedPtr Handle(const GCountedPtr& command) override;

  KV_DECLARE_DOCUMENT_HANDLERS;

 private:
  uint16_t Emit(const std::string& marker);
};

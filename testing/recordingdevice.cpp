/*
 * Brackets a document's output with markers and reports refused commands as errors. Handle
 * dispatches through Accept to the handlers, which record first; a document or page marker is
 * written only if that step answers 0. They share the output channel, set by StartDocument and
 * cleared by EndDocument or AbortJob.
 */
#include "testing/recordingdevice.h"

#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/commands/command.h"

RecordingDevice::RecordingDevice() : RecordingPeripheral(&kDeviceKey) {
  SetName(u"TESTPDL");
  // The inherited default of 1 would be read here as an error code.
  SetAnswer(0);
}

GCountedPtr RecordingDevice::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  uint16_t code = cmd->Accept(this);
  if (code == 0) return command;
  return GCountedPtr(new GErrorCommand(code, cmd, nullptr));
}

uint16_t RecordingDevice::Emit(const std::string& marker) {
  GOutputPort* port = GetOutputChannel();
  // Without a channel the marker is dropped and counts as success.
  if (!port) return 0;
  uint32_t written = 0;
  return port->Write(marker, &written);
}

uint16_t RecordingDevice::StartDocument(GDocumentStart* command) {
  if (uint16_t answer = RecordingPeripheral::StartDocument(command)) return answer;
  SetOutputChannel(command->GetOutputChannel(), 0);
  return Emit("<doc>");
}

uint16_t RecordingDevice::EndDocument(GDocumentEnd* command) {
  if (uint16_t answer = RecordingPeripheral::EndDocument(command)) return answer;
  // The marker has to go out before the channel is cleared.
  uint16_t result = Emit("</doc>");
  SetOutputChannel(nullptr, 0);
  return result;
}

uint16_t RecordingDevice::StartPage(GPageStart* command) {
  if (uint16_t answer = RecordingPeripheral::StartPage(command)) return answer;
  return Emit("<page>");
}

uint16_t RecordingDevice::EndPage(GPageEnd* command) {
  if (uint16_t answer = RecordingPeripheral::EndPage(command)) return answer;
  return Emit("</page>");
}

uint16_t RecordingDevice::AbortJob(GJobAbort* command) {
  uint16_t answer = RecordingPeripheral::AbortJob(command);
  SetOutputChannel(nullptr, 0);
  return answer;
}

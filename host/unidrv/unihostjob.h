// The host's document starts: a printer context over a small rendering
// driver whose only answer is the job-storage query's reply, taken from
// the script, and the records the dialog library was handed.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

namespace unihost {

// "reply3900 STORAGE DUPLEX [USER [JOB]]": the two words the reply's
// dialogs are chosen by, and its user and job names (the three positions
// are 120 340, 130 350, 140 360). False for bad words.
bool SetJobStorageReply(const std::vector<std::string>& words);
// A document JOB started on the printer with the device mode: the plug-in
// hears of it once the spooler gave the job its id. The transcript shows
// the job's id and how often the driver was asked.
bool StartDocument(const std::u16string& printer, const std::vector<BYTE>& devMode,
                   const std::u16string& job);
// The records logged since the last call, by entry, with their main fields.
void ShowJobStoreCalls();

}  // namespace unihost

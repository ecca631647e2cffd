// Sending a buffer to a printer as one raw document, as the toolbox and
// its services do for their ready-made jobs.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"

inline constexpr const char* kRawJobDocument = "Printer Services";

// Opens the printer (no defaults), starts a level-1 document named
// "Printer Services" (data type "RAW" on the NT family, none elsewhere),
// starts a page and writes until every byte is taken; ends the page and
// the document and closes the printer. TRUE only when every byte was
// written; FALSE when the printer cannot be opened, the document or the
// page cannot be started, a write fails, or a write takes nothing.
extern "C" BOOL SendRawJob(const char* printer, const uint8_t* bytes, DWORD length);

// How the information page recognises its printer among the spooler's records.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/spool/winspool.h"

namespace infopage {

// Printer names as the spooler compares them: without case.
bool SameName(const CString& a, const CString& b);
// "<server>\<share>" of a connection's record.
CString ConnectionName(const PRINTER_INFO_2A& record);
// A connection matches by its printer name or by its server and share.
bool MatchesConnection(const PRINTER_INFO_2A& record, const CString& name);

}  // namespace infopage

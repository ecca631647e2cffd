// Answers to the spooler's bidirectional queries: "EnumSchema", "Get" and
// "GetAll" over the eight schema paths of the table in lmbidi.cpp, built in
// the router's containers.
#pragma once

#include <optional>

#include "langmon/lmport.h"
#include "platform/spool/bidi.h"

// ERROR_SUCCESS with a container; ERROR_INVALID_PARAMETER without a request
// container or out pointer (or for a port that is not open),
// ERROR_NOT_SUPPORTED for another action, ERROR_OUTOFMEMORY when an
// allocator is missing or fails (nothing is handed back then).
DWORD LmSendRecvBidiDataFromPort(HANDLE port, DWORD accessBit, LPCWSTR action,
                                 BIDI_REQUEST_CONTAINER* request,
                                 BIDI_RESPONSE_CONTAINER** response);

struct VStatusRecord;
// A fresh read of the port's status (control id 0x16000C), parsed; none
// when it cannot be read or holds no status value.
std::optional<VStatusRecord> LmQueryStatus(LmPort* port);

LONG LmQueryPenStatus(LmPort* port);   // -1 without an answer
BOOL LmQueryDuplexUnit(LmPort* port);  // FALSE without an answer
float LmQueryInputBin(LmPort* port);   // 0.0 without an answer
// The answers from a parsed record.
LONG LmPenStatusOf(const VStatusRecord& status);

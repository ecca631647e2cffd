// Calls into the universal driver's service interface that a device state
// holds; each answers failure without one.
#pragma once

#include "platform/unidrv/renderoem.h"

struct IPrintOemDriverUni;

DWORD ServicesWriteSpool(IPrintOemDriverUni* services, PDEVOBJ device, const void* bytes,
                         DWORD size);
bool ServicesMoveTo(IPrintOemDriverUni* services, PDEVOBJ device, INT position, DWORD flags,
                    bool vertical, INT* residue);
bool ServicesGetStandardVariable(IPrintOemDriverUni* services, PDEVOBJ device, DWORD index,
                                 void* buffer, DWORD size, DWORD* needed);
// The current option of a feature into output (size bytes); needed gets the
// size of the answer.
bool ServicesGetDriverSetting(IPrintOemDriverUni* services, PDEVOBJ device, const char* feature,
                              void* output, DWORD size, DWORD* needed);
// Printer-description data of a type (1: the OEM custom data).
bool ServicesGetGpdData(IPrintOemDriverUni* services, PDEVOBJ device, DWORD type, void* input,
                        void* output, DWORD size, DWORD* needed);

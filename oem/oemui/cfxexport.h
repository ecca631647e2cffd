// The value steps of the configuration export: each works out one store
// feature's current value into a buffer of kCfxTextChars characters, left
// empty when it finds nothing (an empty value is not exported).
#pragma once

#include "platform/unidrv/prcomoem.h"

class COemUI;

void PhysicalExportValue(COemUI* ui, OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR out);
void PrintingExportValue(COemUI* ui, OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR out);
void SourceItemValue(COemUI* ui, OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR out);
// Mode 0: the input-bin keyword of bin `id`; 1: the media-type keyword.
void BinOrMediaKeyword(OEMCUIPPARAM* param, DWORD id, LPWSTR out, int mode);
void PostScriptItemValue(OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR out);
void TargetSizeKeyword(OEMCUIPPARAM* param, LPWSTR out);

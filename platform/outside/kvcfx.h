// The maker's configuration library, kvcfx: prepared settings of a printer,
// as texts under feature paths ("printing/Orientation"), each feature with
// named attributes ("lock"). The stand-in keeps one text file per printer
// in its folder (KvCfxSetFolder; by default the KV_CFX_DIR environment
// variable, else the working folder), named after the printer with every
// character but letters, digits, '-' and '_' written as "%XXXX".
//
// File grammar, one entry a line (UTF-8; blank lines and lines starting
// with '#' are skipped):
//   <context>/<feature> = <text>            the feature's text
//   <context>/<feature> @<name> = <text>    a named attribute of the feature
// The context is everything before the last '/' ("physical", "printing",
// "factory/printing"); blanks around '=' and at the ends of the line are
// dropped, those inside the text kept. A line without '=', with an empty
// path, or with a path, name or text of more than 254 characters is skipped;
// a later line for the same path replaces an earlier one. An export writes
// the features back in the same grammar, keeping the other lines' entries.
//
// The entry points take wide texts; the library is never told a buffer's
// size: value and token buffers hold 254 characters and a terminator, the
// feature list 1,023 and a terminator. Modes 0 (a new printer) and 3 (a
// driver upgrade) of CFXStartConfig open.
//
// A current context is set by CFXSetContext (a stored path, a context with
// features, or a top context such as "printing"), CFXSetContextRelative
// (a feature below it) and CFXSetContextPRV ("factory/<context>/": the
// file's factory lines, or the context itself when it has none;
// "current/<context>/": the context itself). CFXGet and the attribute
// reads take a name below the current context or a path; CFXEnumFeatures
// with "" or a feature's name lists what is below the current context or
// that feature ("]@[" for nothing), with a context name that context's
// features; CFXSetExport of a bare name sets it in the current context.
// Context names compare ignoring case.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/win32/base/windef.h"

inline constexpr size_t kCfxValueChars = 254;
inline constexpr size_t kCfxListChars = 1023;
// The list of a context or feature with nothing below it.
inline constexpr char16_t kCfxNoFeatures[] = u"]@[";

extern "C" {
int32_t CFXStartConfig(const char16_t* printer, int32_t mode, const char16_t* context, int32_t);
int32_t CFXStartExport(const char16_t* printer, const char16_t* context, int32_t);
int32_t CFXSetListSeparator(const char16_t* separator);
int32_t CFXSetContextRelative(const char16_t* path);
int32_t CFXSetContext(const char16_t* path);
int32_t CFXSetExport(const char16_t* path, const char16_t* text);
int32_t CFXGetOptionAttribute(const char16_t* name, char16_t* value);
int32_t CFXGetNamedOptionAttribute(const char16_t* option, const char16_t* name, char16_t* value);
int32_t CFXGetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value);
int32_t CFXGetListSeparator(char16_t* separator);
int32_t CFXGetFeatureAttribute(const char16_t* name, char16_t* value);
int32_t CFXGetContext(char16_t* path);
int32_t CFXGet(const char16_t* path, char16_t* value);
int32_t CFXGetPRV(const char16_t* path, char16_t* value);
int32_t CFXEnumOptions(const char16_t* path, char16_t* list);
int32_t CFXEnumOptionAttributes(const char16_t* option, char16_t* list);
int32_t CFXEnumListToken(char16_t* token, char16_t* list);
int32_t CFXEnumFeatures(const char16_t* context, char16_t* list);
int32_t CFXEnumFeatureAttributes(const char16_t* path, char16_t* list);
char16_t* CFXCharToWide(char16_t* destination, const char* source);
int32_t CFXWideToChar(char* destination, const char16_t* source);
int32_t CFXEndConfig();
int32_t CFXEndExport();
int32_t DllRegisterServer();
int32_t DllUnregisterServer();
int32_t CFXSet(const char16_t* path, const char16_t* text);
int32_t CFXGetLastCOMError();
int32_t CFXGetContextPRV(char16_t* path);
int32_t CFXSetContextPRV(const char16_t* path);
}

// The folder of the printers' files ("" restores the default).
void KvCfxSetFolder(const std::string& folder);
// The file that holds the printer's configuration.
std::string KvCfxFileOf(const std::u16string& printer);
// The 29 entry points by name, for registering the stand-in in-process.
std::map<std::string, FARPROC> KvCfxEntryPoints();

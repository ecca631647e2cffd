// The constant PostScript texts of the prolog: the procsets and the error handler.
#pragma once

#include <string>
#include <string_view>

struct GPSProcSetEntry {
  std::string_view name;
  std::string_view version;
  std::string_view revision;
  std::string_view body;  // CR LF line ends; ends in a space, without a line end
};

// Indexes 0 and 1; index 2 is an alias of 0 that only EmitProcSet knows.
const GPSProcSetEntry& PSProcSet(int index);

inline constexpr std::string_view kPSErrorHandlerName = "KV_PS_ErrorHandler";
inline constexpr std::string_view kPSErrorHandlerVersion = "1.0 0";
// The resource text between its %%BeginResource and %%EndResource lines.
std::string_view PSErrorHandlerText();

// A text kept with LF line ends, as the stream writes it: CR LF.
std::string PSWithCrLf(std::string_view text);

// The texts themselves, with LF line ends.
extern const char kPSStandardProcText[];
extern const char kPSWin35ProcText[];
extern const char kPSErrorHandlerSource[];

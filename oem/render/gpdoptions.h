// The printer-description features the plug-in reads, and the option tables
// whose positions it stores.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/unidrv/renderoem.h"

// An option table: the position of an option's keyword is what is stored.
using GpdOptionTable = std::span<const char* const>;

inline constexpr const char* kPrinterCodeOptions[] = {
    "MODEL_NOT_NEEDED", "KVCTN9", "KVC7500", "KVC7550", "KVC9300", "KVC9350", "KVWM6325"};
inline constexpr const char* kColorModeOptions[] = {"INVALID_COLOR_MODE", "MONOCHROME_MODE",
                                                    "COLOR_MODE"};
inline constexpr const char* kPdlOptions[] = {"INVALID_PDL", "PDL_PCL5", "PDL_PCL6", "PDL_PS",
                                              "PDL_PCL3"};
inline constexpr const char* kMaxResolutionOptions[] = {"PDM_INVALID_RESOLUTION", "PDM_150DPI",
                                                        "PDM_300DPI", "PDM_600DPI", "PDM_1200DPI"};
inline constexpr const char* kJobAccountingOptions[] = {
    "INVALID_KVJOBACCT", "KVJOBACCT_JOBACNT", "KVJOBACCT_TIMESTAMP", "KVJOBACCT_JOBACNT_TIMESTAMP"};
inline constexpr const char* kPjlEncodingOptions[] = {"INVALID_KVENCODING", "UTF8", "7bitEncoding",
                                                      "8bitEncoding", "UTF8Subset"};
inline constexpr const char* kPosterOptions[] = {"POSTER_2", "POSTER_3", "POSTER_4", "POSTER_5"};

// Positions in the tables that the code tests by name.
inline constexpr uint32_t kColorModeMonochrome = 1;
inline constexpr uint32_t kColorModeColor = 2;
inline constexpr uint32_t kJobAccountingOff = 0;
inline constexpr uint32_t kJobAccountingAttributes = 1;
inline constexpr uint32_t kJobAccountingTimeStamp = 2;
inline constexpr uint32_t kJobAccountingBoth = 3;
inline constexpr uint32_t kPjlEncodingUtf8 = 1;
inline constexpr uint32_t kPjlEncodingUtf8Subset = 4;

// The encoding's name by its position (the first name for one past the table).
const char* PjlEncodingName(uint32_t index);

// The position of option in table (the last equal entry), or none.
std::optional<uint32_t> OptionIndex(std::string_view option, GpdOptionTable table);

// The current option keyword of a feature (UTF-16), or none when the
// feature is absent; needs the device state and its driver services.
std::optional<std::u16string> ReadGpdOption(PDEVOBJ device, std::u16string_view feature);
// The option's position in table; none for a keyword longer than 255
// characters, an absent feature or an option in no entry.
std::optional<uint32_t> ReadGpdOptionIndex(PDEVOBJ device, std::u16string_view feature,
                                           GpdOptionTable table);

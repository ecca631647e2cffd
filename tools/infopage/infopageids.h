// Resource ids of the information-page tool.
#pragma once

#include <cstdint>

namespace infopage {

// Labels of the page's lines.
inline constexpr unsigned kIdsDriverFile = 59141;
inline constexpr unsigned kIdsPrinterName = 59142;
inline constexpr unsigned kIdsDriverName = 59143;
inline constexpr unsigned kIdsMonitor = 59144;
inline constexpr unsigned kIdsDataFile = 59145;
inline constexpr unsigned kIdsConfigFile = 59146;
inline constexpr unsigned kIdsHelpFile = 59147;
inline constexpr unsigned kIdsDriverVersion = 59148;
inline constexpr unsigned kIdsEnvironment = 59149;
inline constexpr unsigned kIdsPort = 59150;
inline constexpr unsigned kIdsDataType = 59151;
inline constexpr unsigned kIdsShareName = 59152;
inline constexpr unsigned kIdsLocation = 59153;
inline constexpr unsigned kIdsComment = 59154;
inline constexpr unsigned kIdsDependentFiles = 59155;
inline constexpr unsigned kIdsHeading = 59156;
inline constexpr unsigned kIdsDocumentName = 59157;
inline constexpr unsigned kIdsSentDialog = 59158;
inline constexpr unsigned kIdsComputerName = 59159;
inline constexpr unsigned kIdsDate = 59160;
inline constexpr unsigned kIdsTime = 59161;
inline constexpr unsigned kIdsSentMessage = 59162;
// The page could not be printed: in the dialog and in the message box.
inline constexpr unsigned kIdsFailedDialog = 59163;
inline constexpr unsigned kIdsFailedMessage = 59164;

// The result dialog's message control and its close button.
inline constexpr int kIdcMessage = 1012;
inline constexpr int kIdcClose = 1013;

inline constexpr int kLogoColour = 231;
inline constexpr int kLogoPlain = 233;

}  // namespace infopage

// Enters the tool's string tables, dialog templates and logos into the
// program's own module (generated from infopage.rct).
void RegisterInfoPageResources();

// The driver features that carry the plug-ins' own data (their keywords
// begin with "KV") and the printer-data names both plug-ins read: one
// table, so that the user-interface and the rendering plug-in ask the
// driver for the same keywords.
#pragma once

#include "platform/win32/base/windef.h"

enum class OemFeature {
  kPrinterCode,
  kColorMode,
  kPDLType,
  kMaxResolution,
  kFontInstaller,
  kPosterPrinting,
  kPosterPrintingOption,
  kStraightPaperPath,
  kManualFeedOrientation,
  kManualDuplexDialogItems,
  kCustomDuplexableRange,
  kReportPQToApplication,
  kConfigureCartridge,
  kTintwise,
};

struct OemFeatureName {
  OemFeature fFeature;
  const char* fKeyword;
};

inline constexpr OemFeatureName kOemFeatures[] = {
    {OemFeature::kPrinterCode, "KVPrinterCode"},
    {OemFeature::kColorMode, "KVColorMode"},
    {OemFeature::kPDLType, "KVPDLType"},
    {OemFeature::kMaxResolution, "KVMaxResolution"},
    {OemFeature::kFontInstaller, "KVFontInstaller"},
    {OemFeature::kPosterPrinting, "KVPosterPrinting"},
    {OemFeature::kPosterPrintingOption, "KVPosterPrintingOption"},
    {OemFeature::kStraightPaperPath, "KVStraightPaperPath"},
    {OemFeature::kManualFeedOrientation, "KVManualFeedOrientation"},
    {OemFeature::kManualDuplexDialogItems, "KVManualDuplexDialogItems"},
    {OemFeature::kCustomDuplexableRange, "KVCustomDUplexableRange"},
    {OemFeature::kReportPQToApplication, "KVReportPQToApplication"},
    {OemFeature::kConfigureCartridge, "KVConfigureCartridge"},
    {OemFeature::kTintwise, "KVTintwise"},
};

// The keyword of a feature, as the driver's configuration names it.
constexpr const char* OemFeatureKeyword(OemFeature feature) {
  for (const OemFeatureName& f : kOemFeatures)
    if (f.fFeature == feature) return f.fKeyword;
  return "";
}

// Printer data of the plug-ins.
inline constexpr WCHAR kOemPresetRootKey[] = u"KVPresetRoot";
inline constexpr WCHAR kOemRestrictedUserGuid[] = u"KVRestrictedUserGuid";
inline constexpr WCHAR kOemMediaCount[] = u"KVMediaCount";
inline constexpr WCHAR kOemCombinedMediaStatus[] = u"CombinedMediaStatus";
inline constexpr WCHAR kOemInstallationComplete[] = u"InstallationComplete";
inline constexpr WCHAR kOemUserDefinedMedia[] = u"UserDefinedMedia";

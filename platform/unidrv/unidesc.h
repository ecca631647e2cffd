// The universal driver's printer description: a text file of features
// (keyword, display name, public id, options with keyword and display name
// or resource id), settings that have no item, constraints, the paper, bin
// and media lists the driver answers for DeviceCapabilities, and the
// plug-ins' custom data. One statement a line:
//   feature KEYWORD|- "NAME" [pub N] [sel N] [on document|device|both]
//                                               ("-": a public item, or with no
//                                               public id one of the driver's own)
//   option KEYWORD "NAME"|#ID                   (of the feature above)
//   setting KEYWORD VALUE
//   constraint FEATURE OPTION FEATURE OPTION    (the first forbids the second;
//                                               pub:N names a public item)
//   paper ID "NAME" [WIDTH HEIGHT]               (tenths of a millimetre)
//   bin|media ID "NAME"
//   oem KEY VALUE
// Words are split at blanks; a word in double quotes may hold blanks and
// the escapes \\ and \"; "#" at the start of a word begins a comment except
// where an option names its resource id.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unidrv/unidrvui.h"
#include "platform/unidrv/uniitems.h"

struct KvUniDescription {
  std::vector<KvUniFeature> fFeatures;
  std::vector<KvUniConstraint> fConstraints;
  std::vector<KvUniSetting> fSettings;
  KvUniDriverList fPapers, fBins, fMedia;
  std::vector<std::pair<std::string, std::string>> fOemData;

  // A fresh item set of the description for one sheet (OEMCUIP_DOCPROP or
  // OEMCUIP_PRNPROP): the features of that sheet; those of the other sheet
  // answer as settings with their selected option.
  std::unique_ptr<KvUniItems> MakeItems(DWORD sheet) const;
};

// Reads a description; on a fault `error` says "line N: ..." and `out` is
// left as it was.
bool KvParseUniDescription(std::string_view text, KvUniDescription* out, std::string* error);
// The same from a file; a file that cannot be read is refused as well.
bool KvLoadUniDescription(const std::string& path, KvUniDescription* out, std::string* error);

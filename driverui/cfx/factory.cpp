// The translator list: the feature names in the order they are compared.
#include "driverui/cfx/layout.h"
#include "driverui/cfx/physical.h"
#include "driverui/cfx/printing.h"
#include "driverui/cfx/translator.h"
#include "driverui/cfx/watermark.h"

// The positions matter as well as the names: the switch in CreateTranslator uses them as case
// labels, so 1 is ScaleFromLargePaper, 10 is Memory, 17 is AccessoryOutputBins and 32 is
// Watermarks. An entry put in or taken out before position 32 shifts the labels behind it, while
// one added at the end leaves them alone. The array size and the loop bound in CreateTranslator
// both say 54 and have to change together.
const char16_t* const kCfxFeatureNames[54] = {u"KVTintwise",
                                              u"ScaleFromLargePaper",
                                              u"OptionalPaperSources",
                                              u"MediaType",
                                              u"PrintColorAsGray",
                                              u"InputBin",
                                              u"PrintQuality",
                                              u"PaperSize",
                                              u"DuplexUnit",
                                              u"Duplex",
                                              u"Memory",
                                              u"PrinterHardDisk",
                                              u"DeviceIsReplicon",
                                              u"DriverWorkSpaceSetting",
                                              u"JobRetentionAvailable",
                                              u"JobRetention",
                                              u"EnvFeeder",
                                              u"AccessoryOutputBins",
                                              u"EconoMode",
                                              u"Orientation",
                                              u"StaplerChoice",
                                              u"Stapling",
                                              u"OutputBin",
                                              u"Copies",
                                              u"TextAsBlack",
                                              u"NUpChoice",
                                              u"FitToOtherSizeChoice",
                                              u"ScalePageChoice",
                                              u"ScaleChoice",
                                              u"BookletPrintingChoice",
                                              u"TTAsBitmapSetting",
                                              u"BookletTargetSize",
                                              u"Watermarks",
                                              u"BinderUnit",
                                              u"ScannerChoice",
                                              u"CollationUnit",
                                              u"MonoChromeChoice",
                                              u"Resolution",
                                              u"EdgeToEdge",
                                              u"JobRetentionModeChoice",
                                              u"RasterizationChoice",
                                              u"MetChoice",
                                              u"RetChoice",
                                              u"PatternScalingChoice",
                                              u"UseDiffFirstPageChoice",
                                              u"BinderChoice",
                                              u"IgnoreCollationChoice",
                                              u"PageOrder",
                                              u"ManualDuplex",
                                              u"StraightPaperPath",
                                              u"DryTime",
                                              u"KVEmulateTNMargins",
                                              u"KVSymmetricalMargins",
                                              u"KVAutoDuplexScaling"};

// Gives the caller a new translator for one feature, or null. The name must equal a list entry
// exactly. A listed name can still give null, because the last step hands the decision to
// CreateLayoutTranslator, which returns null for a name it has no translator for.
std::unique_ptr<GSettingsTranslator> CreateTranslator(const RWWString& name, GCfxLibrary* library,
                                                      GSettingsStore* store) {
  int index = -1;
  // The loop ends at the first match, as index is then no longer negative. An index still at -1
  // means the name is not in the list.
  for (int i = 0; i < 54 && index < 0; ++i) {
    if (RWWString(kCfxFeatureNames[i]) == name) index = i;
  }
  if (index < 0) return nullptr;
  const RWWString feature(kCfxFeatureNames[index]);
  // The two tables of plain enumerations are asked before the switch. A name found in either gets
  // a GEnumTranslator built from its row and does not reach the switch, so a case label works only
  // for a name that both tables lack.
  if (const GCfxEnumSpec* spec = FindPhysicalEnum(feature))
    return std::make_unique<GEnumTranslator>(library, *spec);
  if (const GCfxEnumSpec* spec = FindPrintingEnum(feature))
    return std::make_unique<GEnumTranslator>(library, *spec);
  // These features have a class of their own. Only the optional paper sources and the accessory
  // output bins are also given the store; the other four work from the library alone.
  switch (index) {
    case 1:
      return std::make_unique<GScaleFromLargePaperTranslator>(library);
    case 2:
      return std::make_unique<GOptionalPaperSourcesTranslator>(library, store);
    case 10:
      return std::make_unique<GMemoryTranslator>(library);
    case 13:
      return std::make_unique<GDriverWorkSpaceSettingTranslator>(library);
    case 17:
      return std::make_unique<GAccessoryOutputBinsTranslator>(library, store);
    case 32:
      return std::make_unique<GWatermarksTranslator>(library);
    default:
      // The printing factory is asked first and the layout factory only when it returns null, so a
      // name known to both would get the printing translator. For example, Duplex at position 9
      // has no case label and comes through here unless a table above claimed it.
      if (auto t = CreatePrintingTranslator(feature, library, store)) return t;
      return CreateLayoutTranslator(feature, library, store);
  }
}

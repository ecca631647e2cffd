// Translators of the quality, colour and job settings (nodes 362, 364).
#pragma once

#include "driverui/cfx/physical.h"
#include "driverui/cfx/translator.h"

// The enumerated printing options, by feature name; null for other names.
const GCfxEnumSpec* FindPrintingEnum(const RWWString& name);
// The printing translators that are not plain enumerations; null for a
// name they do not serve.
std::unique_ptr<GSettingsTranslator> CreatePrintingTranslator(const RWWString& name,
                                                              GCfxLibrary* library,
                                                              GSettingsStore* store);

class GCopiesTranslator : public GPhysicalCountTranslator {
 public:
  explicit GCopiesTranslator(GCfxLibrary* library);
};

// Seconds of the dry-time codes 1 to 10.
class GDryTimeTranslator : public GNumberTranslator {
 public:
  explicit GDryTimeTranslator(GCfxLibrary* library);

 protected:
  bool Accept(int64_t number, int16_t& value) const override;
  int64_t Exported(int16_t value) const override;
};

class GResolutionTranslator : public GSettingsTranslator {
 public:
  explicit GResolutionTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

// Colour printed as gray, with its gray options once it is on.
class GPrintColorAsGrayTranslator : public GEnumTranslator {
 public:
  explicit GPrintColorAsGrayTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

// The print quality: attribute 901 when the tree has one, else a whole
// quality preset of the printer's configuration ("Best" 326, "Normal" 327).
class GPrintQualityTranslator : public GEnumTranslator {
 public:
  GPrintQualityTranslator(GCfxLibrary* library, GSettingsStore* store);
  KV_DECLARE_TRANSLATOR_PASSES;

 private:
  MPersistentObject* Preset(uint32_t id) const;
  // Copies the preset into the tree, or (copy false) answers whether the
  // tree holds the preset's values.
  bool Walk(MPersistentObject* preset, MPersistentObject* tree, GAttributeComposite* quickSet,
            bool copy) const;

  GSettingsStore* fStore;
};

class GTintwiseAttribute;

// The colour mode: "Manual" (304 = 6) with the colour-matching details of
// node 364's enhanced Tintwise attribute, of either generation.
class GTintwiseTranslator : public GSettingsTranslator {
 public:
  explicit GTintwiseTranslator(GCfxLibrary* library) : GSettingsTranslator(library) {}
  KV_DECLARE_TRANSLATOR_PASSES;

 private:
  int32_t ImportDetails();
  int32_t ExportDetails();
  // The colour-matching attribute of node 364: the first generation first.
  GTintwiseAttribute* Details() const;

  // The tree and Quick Set of the current call, for the detail steps.
  MPersistentObject* fTree = nullptr;
  GAttributeComposite* fQuickSet = nullptr;
};

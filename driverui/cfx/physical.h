// Translators of the printer's installed options (node 365).
#pragma once

#include "driverui/cfx/translator.h"

class GSettingsStore;

// The enumerated installed options, by feature name ("DuplexUnit", ...);
// null for other names.
const GCfxEnumSpec* FindPhysicalEnum(const RWWString& name);

// A memory size or work space: any number whose 16 bits are not 0; a
// number beyond 16 bits is refused.
class GPhysicalCountTranslator : public GNumberTranslator {
 public:
  using GNumberTranslator::GNumberTranslator;

 protected:
  bool Accept(int64_t number, int16_t& value) const override;
};

class GMemoryTranslator : public GPhysicalCountTranslator {
 public:
  explicit GMemoryTranslator(GCfxLibrary* library);
};

class GDriverWorkSpaceSettingTranslator : public GPhysicalCountTranslator {
 public:
  explicit GDriverWorkSpaceSettingTranslator(GCfxLibrary* library);
};

class GScaleFromLargePaperTranslator : public GSettingsTranslator {
 public:
  using GSettingsTranslator::GSettingsTranslator;
  KV_DECLARE_TRANSLATOR_PASSES;
};

// An installed accessory's name (string pattern); marks the configuration's
// paper-handling device of that name as installed.
class GAccessoryTranslator : public GSettingsTranslator {
 public:
  GAccessoryTranslator(GCfxLibrary* library, GSettingsStore* store, const char16_t* path,
                       uint32_t id, const char16_t* nothing)
      : GSettingsTranslator(library), fStore(store), fPath(path), fId(id), fNothing(nothing) {}
  KV_DECLARE_TRANSLATOR_PASSES;

 protected:
  void MarkInstalled(const RWCString& name);

  GSettingsStore* fStore;
  const char16_t* fPath;
  uint32_t fId;
  const char16_t* fNothing;
};

class GAccessoryOutputBinsTranslator : public GAccessoryTranslator {
 public:
  GAccessoryOutputBinsTranslator(GCfxLibrary* library, GSettingsStore* store);
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override;
};

class GOptionalPaperSourcesTranslator : public GAccessoryTranslator {
 public:
  GOptionalPaperSourcesTranslator(GCfxLibrary* library, GSettingsStore* store);
};

// A model bundle: the exchanged name selects the configuration's bundle,
// whose preset is applied to the tree.
class GBundlesTranslator : public GSettingsTranslator {
 public:
  GBundlesTranslator(GCfxLibrary* library, GSettingsStore* store);
  KV_DECLARE_TRANSLATOR_PASSES;

  // The bundles' names in the configuration by their exchanged texts.
  static const GCfxNameRow kRows[37];

 private:
  GSettingsStore* fStore;
};

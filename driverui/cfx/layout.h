// Translators of the paper, finishing and layout settings.
#pragma once

#include "driverui/cfx/translator.h"

// The plain enumerated layout choices, by feature name; null for others.
const GCfxEnumSpec* FindLayoutEnum(const RWWString& name);
// The layout translators that are not plain enumerations.
std::unique_ptr<GSettingsTranslator> CreateLayoutTranslator(const RWWString& name,
                                                            GCfxLibrary* library,
                                                            GSettingsStore* store);

// The scale in percent, 25 to 400.
class GScaleChoiceTranslator : public GNumberTranslator {
 public:
  explicit GScaleChoiceTranslator(GCfxLibrary* library);

 protected:
  bool Accept(int64_t number, int16_t& value) const override;
};

// Duplex printing when a duplex unit or manual duplex is there; its edge,
// back-to-front order and the auto-duplex scaling follow it.
class GDuplexTranslator : public GEnumTranslator {
 public:
  explicit GDuplexTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

class GAutoDuplexScalingTranslator : public GEnumTranslator {
 public:
  explicit GAutoDuplexScalingTranslator(GCfxLibrary* library);
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override;
};

// True when the printer duplexes: manual duplex (3) or a duplex unit.
bool CfxCanDuplex(MPersistentObject* tree);

// The output bin, refined by the installed output accessory.
class GOutputBinTranslator : public GEnumTranslator {
 public:
  explicit GOutputBinTranslator(GCfxLibrary* library);
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override;
};

// Only with manual duplex.
class GStraightPaperPathTranslator : public GEnumTranslator {
 public:
  explicit GStraightPaperPathTranslator(GCfxLibrary* library);
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override;
};

// A booklet forces one page per sheet.
class GBookletPrintingChoiceTranslator : public GEnumTranslator {
 public:
  explicit GBookletPrintingChoiceTranslator(GCfxLibrary* library);
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override;
};

// Pages per sheet, with their order and borders; refused for a booklet.
class GNUpChoiceTranslator : public GEnumTranslator {
 public:
  explicit GNUpChoiceTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

// Stapling when a stapler is installed, with its pattern or stitching.
class GStaplerChoiceTranslator : public GEnumTranslator {
 public:
  explicit GStaplerChoiceTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

class GStaplingTranslator : public GEnumTranslator {
 public:
  explicit GStaplingTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

// The media type of the first page (variant 0), of the other pages (1) or
// of the back cover (2); the attribute holds the configuration's media key.
class GMediaTypeTranslator : public GSettingsTranslator {
 public:
  GMediaTypeTranslator(GCfxLibrary* library, int variant);
  KV_DECLARE_TRANSLATOR_PASSES;

  // The media keys by their exchanged texts.
  static const GCfxNameRow kRows[44];

 private:
  int fVariant;
};

// The tray of the first page (variant 0), of the other pages (1) or of the
// back cover (2), found among the installed input devices by name.
class GInputBinTranslator : public GSettingsTranslator {
 public:
  GInputBinTranslator(GCfxLibrary* library, GSettingsStore* store, int variant);
  KV_DECLARE_TRANSLATOR_PASSES;

  // The tray names by their exchanged texts.
  static const GCfxNameRow kRows[22];
  static constexpr int16_t kAutomatic = 19;

 private:
  // The id of the installed input tray named `name`: a tray of exactly that
  // name first, else the first whose name contains it; automatic when none.
  int16_t TrayIdOf(const RWCString& name) const;
  // The name of the first installed input tray with the id ("" when none).
  RWCString TrayNameOf(int16_t id) const;

  GSettingsStore* fStore;
  int fVariant;
};

// A different first page: the other pages' media and tray, and the back cover.
class GUseDiffFirstPageChoiceTranslator : public GEnumTranslator {
 public:
  GUseDiffFirstPageChoiceTranslator(GCfxLibrary* library, GSettingsStore* store);
  KV_DECLARE_TRANSLATOR_PASSES;

 private:
  GSettingsStore* fStore;
};

// The back cover: with its own source, the cover's media and tray.
class GBackCoverChoiceTranslator : public GEnumTranslator {
 public:
  GBackCoverChoiceTranslator(GCfxLibrary* library, GSettingsStore* store);
  KV_DECLARE_TRANSLATOR_PASSES;

 private:
  GSettingsStore* fStore;
};

// The paper size of the document (variant 0) or the size fitted to
// (variant 1): a driver paper id, exchanged by its paper code.
class GPaperSizeTranslator : public GSettingsTranslator {
 public:
  GPaperSizeTranslator(GCfxLibrary* library, GSettingsStore* store, int variant);
  KV_DECLARE_TRANSLATOR_PASSES;

  static const GCfxRow kRows[69];

 private:
  // The paper code of a driver paper id: a spooler form's (from 0x4001) is
  // that of the medium behind the form.
  int16_t PaperCodeOf(MPersistentObject* tree, int16_t id) const;

  GSettingsStore* fStore;
  int fVariant;
};

// Printing fitted to another size, with the size it is fitted to.
class GFitToOtherSizeChoiceTranslator : public GEnumTranslator {
 public:
  GFitToOtherSizeChoiceTranslator(GCfxLibrary* library, GSettingsStore* store);
  KV_DECLARE_TRANSLATOR_PASSES;

 private:
  GSettingsStore* fStore;
};

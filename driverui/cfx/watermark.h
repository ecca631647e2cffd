// Translators of the watermark settings: the watermark chosen by its index
// (364/379/1112) and six drawing options of the current watermark (node
// 379 below 364), written back into the watermark pool (378).
#pragma once

#include "driverui/cfx/translator.h"

// Ids of the watermark settings.
namespace cfxwm {
inline constexpr uint32_t kCurrent = 379;
inline constexpr uint32_t kPool = 378;
inline constexpr uint32_t kIndex = 1112;
inline constexpr uint32_t kText = 383;
inline constexpr uint32_t kEntryText = 384;
inline constexpr uint32_t kFontName = 386;
inline constexpr uint32_t kFontValue = 387;
inline constexpr uint32_t kFontStyle = 388;
inline constexpr uint32_t kFurther = 390;
inline constexpr uint32_t kPageRule = 382;
inline constexpr uint32_t kAngleChoice = 393;
inline constexpr uint32_t kCustomAngle = 394;
inline constexpr uint32_t kRed = 398;
inline constexpr uint32_t kGreen = 399;
inline constexpr uint32_t kBlue = 400;
inline constexpr uint32_t kShade = 403;
}  // namespace cfxwm

// The two steps of a watermark option's import: the defaults it adds to the
// current watermark and the library's text it applies. Written with a
// semicolon after it.
#define KV_DECLARE_WM_OPTION_STEPS                                                                \
  void AddDefaults(MPersistentObject* current) override;                                          \
  int32_t Apply(MPersistentObject* current, const RWWString& text, GAttributeComposite* quickSet) \
      override

// The base of the six options: the import works on node 379 of the tree
// (adding missing attributes with their defaults first); the export reads
// the object it is given, a pool entry.
class GWMOptionTranslator : public GSettingsTranslator {
 public:
  GWMOptionTranslator(GCfxLibrary* library, const char16_t* path, uint16_t rows = 0)
      : GSettingsTranslator(library, rows), fPath(path) {}
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override;

 protected:
  virtual void AddDefaults(MPersistentObject* current) = 0;
  // Sets the option from the library's text; 1 when it was recognised.
  virtual int32_t Apply(MPersistentObject* current, const RWWString& text,
                        GAttributeComposite* quickSet) = 0;
  // The value attribute `id` of the object, added with `value` when missing.
  static GValueAttribute* Ensure(MPersistentObject* object, uint32_t id, int16_t value);
  static GValueAttribute* ValueIn(MPersistentObject* object, uint32_t id);

  const char16_t* fPath;
};

// An option held in one value attribute.
class GWMValueTranslator : public GWMOptionTranslator {
 public:
  int32_t ConfigToSettings(MPersistentObject* object) override;

 protected:
  GWMValueTranslator(GCfxLibrary* library, const char16_t* path, uint32_t id, int16_t fallback,
                     const GCfxRow* rows, uint16_t count);
  KV_DECLARE_WM_OPTION_STEPS;

  uint32_t fId;
  int16_t fDefault;
  const GCfxRow* fRows;
};

class GWMShadeLevelTranslator : public GWMValueTranslator {
 public:
  explicit GWMShadeLevelTranslator(GCfxLibrary* library);
};

class GWMFontStyleTranslator : public GWMValueTranslator {
 public:
  explicit GWMFontStyleTranslator(GCfxLibrary* library);
};

// Exported from the tree's current watermark rather than a pool entry.
class GWMFirstPageOnlyTranslator : public GWMValueTranslator {
 public:
  explicit GWMFirstPageOnlyTranslator(GCfxLibrary* library);
  int32_t ConfigToSettings(MPersistentObject* tree) override;
};

// The angle choice, and the angle in degrees of the custom one.
class GWMFontEscapementTranslator : public GWMValueTranslator {
 public:
  explicit GWMFontEscapementTranslator(GCfxLibrary* library);
  int32_t ConfigToSettings(MPersistentObject* object) override;

 protected:
  int32_t Apply(MPersistentObject* current, const RWWString& text,
                GAttributeComposite* quickSet) override;
};

class GWMFontTranslator : public GWMOptionTranslator {
 public:
  explicit GWMFontTranslator(GCfxLibrary* library);
  int32_t ConfigToSettings(MPersistentObject* object) override;

 protected:
  KV_DECLARE_WM_OPTION_STEPS;
};

// The colour as red, green and blue, exchanged by name.
class GWMColorTranslator : public GWMOptionTranslator {
 public:
  explicit GWMColorTranslator(GCfxLibrary* library);
  int32_t ConfigToSettings(MPersistentObject* object) override;

 protected:
  KV_DECLARE_WM_OPTION_STEPS;
};

// The watermark by its index; its text and options come from the pool
// entry of that index, and the imported options go back into the entry.
class GWatermarksTranslator : public GSettingsTranslator {
 public:
  explicit GWatermarksTranslator(GCfxLibrary* library);
  KV_DECLARE_TRANSLATOR_PASSES;
};

// Settings translators: each carries one feature of the configuration
// library into the settings tree (SettingsToConfig, the import) and back
// (ConfigToSettings, the export). A translator is made for one pass and
// destroyed right after it; its results are its only report.
#pragma once

#include <cstdint>
#include <memory>

#include "driverui/cfx/cfxlib.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class MPersistentObject;
class GAttributeComposite;
class GValueAttribute;
class GStringAttribute;
class GSettingsStore;

// Ids of the settings tree's nodes.
namespace cfxnode {
inline constexpr uint32_t kPrinting = 362;
inline constexpr uint32_t kDocument = 364;
inline constexpr uint32_t kPhysical = 365;
inline constexpr uint32_t kAdmin = 366;
inline constexpr uint32_t kLocks = 1102;
inline constexpr uint32_t kQuickSet = 1101;
}  // namespace cfxnode

// A row of a value table: the first row whose text matches gives the value
// (import), the first whose value matches gives the text (export).
struct GCfxRow {
  int16_t value;
  const char16_t* text;
};

// A row of a name table: a name on the printer's side (a media key, a tray
// name, a bundle's name in the configuration) and its exchanged text. As in
// a value table, the first matching row wins each way.
struct GCfxNameRow {
  const char* name;
  const char16_t* text;
};

// The two passes of a translator that overrides both: the import
// (SettingsToConfig) and the export (ConfigToSettings). Written with a
// semicolon after it.
#define KV_DECLARE_TRANSLATOR_PASSES                                                         \
  int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) override; \
  int32_t ConfigToSettings(MPersistentObject* tree) override

class GSettingsTranslator {
 public:
  explicit GSettingsTranslator(GCfxLibrary* library, uint16_t rows = 0)
      : fLibrary(library), fRowCount(rows) {}
  virtual ~GSettingsTranslator() = default;
  GSettingsTranslator(const GSettingsTranslator&) = delete;
  GSettingsTranslator& operator=(const GSettingsTranslator&) = delete;

  // Non-zero when the library's value was recognised and written into the tree.
  virtual int32_t SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) = 0;
  // Non-zero when a value was written into the library.
  virtual int32_t ConfigToSettings(MPersistentObject* tree) = 0;

 protected:
  // The first attribute `id` below the first node `node` (depth first);
  // null when either is missing or the attribute is of another kind.
  static GValueAttribute* FindValue(MPersistentObject* tree, uint32_t node, uint32_t id);
  static GStringAttribute* FindString(MPersistentObject* tree, uint32_t node, uint32_t id);
  static MPersistentObject* FindNode(MPersistentObject* tree, uint32_t node);
  // CFXSetContext, then CFXGet of the current feature into a value buffer
  // of `limit` characters; false when the path is unknown, the call fails,
  // or the value has no terminator within `limit` characters.
  bool ReadFeature(const char16_t* path, size_t limit, RWWString& text);
  // ReadFeature, narrowed through the library.
  bool ReadNarrow(const char16_t* path, size_t limit, RWCString& text);
  int32_t Export(const char16_t* path, const RWWString& text);
  int32_t ExportNarrow(const char16_t* path, const RWCString& text);
  // Appends a copy of the attribute to the Quick Set (null ignored).
  static void Remember(GAttributeComposite* quickSet, const GValueAttribute* attribute);
  static void Remember(GAttributeComposite* quickSet, const GStringAttribute* attribute);
  // When the feature carries "lock" = "TRUE" or "true", adds the id to the
  // lock list (366/1102) unless it is there already.
  void Lock(MPersistentObject* tree, const char16_t* path, uint32_t id);

  // The table searches: the first row of the text (a value or a name
  // table), of the value, of the name; null when none.
  template <typename Row>
  static const Row* RowOfText(const Row* rows, uint16_t count, const RWWString& text);
  static const GCfxRow* RowOfValue(const GCfxRow* rows, uint16_t count, int16_t value);
  static const GCfxNameRow* RowOfName(const GCfxNameRow* rows, uint16_t count,
                                      const RWCString& name);

  GCfxLibrary* fLibrary;
  uint16_t fRowCount;
};

// The enumeration pattern: a value attribute and a table.
struct GCfxEnumSpec {
  const char16_t* importPath;
  const char16_t* exportPath;
  uint32_t node;
  uint32_t id;
  const GCfxRow* rows;
  uint16_t count;
  uint16_t limit;   // value buffer, in characters
  uint32_t lockId;  // 0: the feature is never locked
};

// An enumerated feature by its name in the translator list.
struct GCfxNamedEnum {
  const char16_t* name;
  GCfxEnumSpec spec;
};
const GCfxEnumSpec* FindEnumSpec(const GCfxNamedEnum* list, size_t count, const RWWString& name);

class GEnumTranslator : public GSettingsTranslator {
 public:
  GEnumTranslator(GCfxLibrary* library, const GCfxEnumSpec& spec)
      : GSettingsTranslator(library, spec.count), fSpec(spec) {}
  KV_DECLARE_TRANSLATOR_PASSES;

 protected:
  // Reads the feature and sets the attribute from the first matching row,
  // remembering it in the Quick Set; 1 on a match.
  int32_t ImportValue(GValueAttribute* attribute, GAttributeComposite* quickSet);

  GCfxEnumSpec fSpec;
};

// The number pattern: decimal text, a range rule, a 16-bit value.
class GNumberTranslator : public GSettingsTranslator {
 public:
  GNumberTranslator(GCfxLibrary* library, const char16_t* path, uint32_t node, uint32_t id,
                    uint16_t limit)
      : GSettingsTranslator(library), fPath(path), fNode(node), fId(id), fLimit(limit) {}
  KV_DECLARE_TRANSLATOR_PASSES;

  // Leading blanks skipped, digits up to the first non-digit, 0 when none;
  // saturates at INT64_MAX rather than overflowing.
  static int64_t ParseDecimal(const char* text);

 protected:
  // The range rule: true and the value to store when accepted.
  virtual bool Accept(int64_t number, int16_t& value) const = 0;
  // The exported number (unsigned 16-bit by default).
  virtual int64_t Exported(int16_t value) const { return static_cast<uint16_t>(value); }

  const char16_t* fPath;
  uint32_t fNode;
  uint32_t fId;
  uint16_t fLimit;
};

// Makes the translator of a feature name (exact, case-sensitive); null for
// a name that no translator serves.
std::unique_ptr<GSettingsTranslator> CreateTranslator(const RWWString& name, GCfxLibrary* library,
                                                      GSettingsStore* store);
// The feature names in the order CreateTranslator compares them.
extern const char16_t* const kCfxFeatureNames[54];

/*
 * Moves feature values between the configuration library and the settings tree. An import finds
 * the target attribute first, reads the feature's text, turns it into a value through a table row
 * or a decimal parse, stores it and appends a copy to the Quick Set. An export takes the
 * attribute's value back to text and hands it to the library. A step that finds nothing ends the
 * pass with 0, and on import that happens before the attribute is changed.
 */
#include "driverui/cfx/translator.h"

#include <climits>
#include <cstdio>

#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"

MPersistentObject* GSettingsTranslator::FindNode(MPersistentObject* tree, uint32_t node) {
  return tree ? tree->FindByKey(&node) : nullptr;
}

GValueAttribute* GSettingsTranslator::FindValue(MPersistentObject* tree, uint32_t node,
                                                uint32_t id) {
  MPersistentObject* n = FindNode(tree, node);
  return n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
}

GStringAttribute* GSettingsTranslator::FindString(MPersistentObject* tree, uint32_t node,
                                                  uint32_t id) {
  MPersistentObject* n = FindNode(tree, node);
  return n ? dynamic_cast<GStringAttribute*>(n->FindByKey(&id)) : nullptr;
}

bool GSettingsTranslator::ReadFeature(const char16_t* path, size_t limit, RWWString& text) {
  if (!fLibrary || !fLibrary->CFXSetContext(path)) return false;
  // The library writes up to its own limit whatever the translator's.
  GCfxBuffer buffer(GCfxBuffer::kValue);
  // The null name makes CFXGet read the current feature, the one CFXSetContext selected just
  // before, so the two calls must stay in this order.
  if (!fLibrary->CFXGet(nullptr, buffer.data())) return false;
  return buffer.Text(limit, text);
}

bool GSettingsTranslator::ReadNarrow(const char16_t* path, size_t limit, RWCString& text) {
  RWWString wide;
  if (!ReadFeature(path, limit, wide)) return false;
  GCfxNarrow narrow(wide.length());
  if (!fLibrary->CFXWideToChar(narrow.data(), wide.data())) return false;
  text = RWCString(narrow.c_str());
  return true;
}

int32_t GSettingsTranslator::Export(const char16_t* path, const RWWString& text) {
  return fLibrary ? fLibrary->CFXSetExport(path, text.data()) : 0;
}

int32_t GSettingsTranslator::ExportNarrow(const char16_t* path, const RWCString& text) {
  if (!fLibrary) return 0;
  GCfxBuffer wide(text.length());
  if (!fLibrary->CFXCharToWide(wide.data(), text.data())) return 0;
  RWWString out;
  if (!wide.Text(text.length(), out)) return 0;
  return fLibrary->CFXSetExport(path, out.data());
}

// The copy holds the value of the moment, so callers must set the attribute before calling this.
void GSettingsTranslator::Remember(GAttributeComposite* quickSet, const GValueAttribute* a) {
  if (quickSet && a) quickSet->AddChild(new GValueAttribute(*a));
}

void GSettingsTranslator::Remember(GAttributeComposite* quickSet, const GStringAttribute* a) {
  if (quickSet && a) quickSet->AddChild(new GStringAttribute(*a));
}

void GSettingsTranslator::Lock(MPersistentObject* tree, const char16_t* path, uint32_t id) {
  if (!fLibrary || id == 0) return;
  GCfxBuffer buffer(GCfxBuffer::kValue);
  // Anything but exactly 1 counts as having no lock attribute.
  if (fLibrary->CFXGetNamedFeatureAttribute(path, u"lock", buffer.data()) != 1) return;
  RWWString text;
  if (!buffer.Text(GCfxBuffer::kValue, text)) return;
  // Just these two spellings lock; "True" does not.
  if (text != RWWString(u"TRUE") && text != RWWString(u"true")) return;
  auto* locks = dynamic_cast<GAttributeComposite*>(
      FindNode(FindNode(tree, cfxnode::kAdmin), cfxnode::kLocks));
  if (!locks) return;
  // Each id once, however often the configuration is imported.
  const auto& children = locks->Children();
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* v = dynamic_cast<GValueAttribute*>(children[i].Get());
    // The cast undoes the narrowing below: id 40000 is stored as -25536 and reads back as 40000.
    // Without it the negative value would never equal the id, and another import would add a
    // duplicate.
    if (v && static_cast<uint16_t>(v->GetValue()) == id) return;
  }
  uint32_t zero = 0;
  // The locked id is the new attribute's value, while its key is 0. Entries made here share that
  // key and are told apart by value alone, which is why the loop above compares values.
  locks->AddChild(new GValueAttribute(static_cast<int16_t>(id), &zero));
}

template <typename Row>
const Row* GSettingsTranslator::RowOfText(const Row* rows, uint16_t count, const RWWString& text) {
  for (uint16_t i = 0; i < count; ++i) {
    if (RWWString(rows[i].text) == text) return &rows[i];
  }
  return nullptr;
}
// The template's body is in this source file, so other files can link only against the
// instantiations listed here. A new row type needs its own line.
template const GCfxRow* GSettingsTranslator::RowOfText(const GCfxRow*, uint16_t, const RWWString&);
template const GCfxNameRow* GSettingsTranslator::RowOfText(const GCfxNameRow*, uint16_t,
                                                           const RWWString&);

const GCfxNameRow* GSettingsTranslator::RowOfName(const GCfxNameRow* rows, uint16_t count,
                                                  const RWCString& name) {
  for (uint16_t i = 0; i < count; ++i) {
    if (name == RWCString(rows[i].name)) return &rows[i];
  }
  return nullptr;
}

const GCfxRow* GSettingsTranslator::RowOfValue(const GCfxRow* rows, uint16_t count, int16_t value) {
  for (uint16_t i = 0; i < count; ++i) {
    if (rows[i].value == value) return &rows[i];
  }
  return nullptr;
}

int32_t GEnumTranslator::SettingsToConfig(MPersistentObject* tree, GAttributeComposite* quickSet) {
  GValueAttribute* a = FindValue(tree, fSpec.node, fSpec.id);
  if (!a) return 0;
  int32_t result = ImportValue(a, quickSet);
  // The lock is taken over even when the text matched no row, but not when the attribute itself is
  // missing.
  Lock(tree, fSpec.importPath, fSpec.lockId);
  return result;
}

int32_t GEnumTranslator::ImportValue(GValueAttribute* a, GAttributeComposite* quickSet) {
  RWWString text;
  if (!ReadFeature(fSpec.importPath, fSpec.limit, text)) return 0;
  const GCfxRow* row = RowOfText(fSpec.rows, fRowCount, text);
  // Unknown text leaves the attribute and the Quick Set as they were.
  if (!row) return 0;
  a->SetValue(row->value);
  Remember(quickSet, a);
  return 1;
}

const GCfxEnumSpec* FindEnumSpec(const GCfxNamedEnum* list, size_t count, const RWWString& name) {
  for (size_t i = 0; i < count; ++i) {
    if (RWWString(list[i].name) == name) return &list[i].spec;
  }
  return nullptr;
}

int32_t GEnumTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* a = FindValue(tree, fSpec.node, fSpec.id);
  if (!a) return 0;
  const GCfxRow* row = RowOfValue(fSpec.rows, fRowCount, a->GetValue());
  if (!row) return 0;
  Export(fSpec.exportPath, RWWString(row->text));
  return 1;
}

int64_t GNumberTranslator::ParseDecimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
         *text == '\v') {
    ++text;
  }
  bool negative = false;
  // The increment steps past either sign, while the comparison records only a minus.
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    int digit = *text - '0';
    // Tests before multiplying, so the product cannot overflow. With n at 922337203685477580 a
    // further 7 gives exactly INT64_MAX, while an 8 saturates. Once saturated, n stays there for
    // the remaining digits, and negating it still fits.
    n = n > (INT64_MAX - digit) / 10 ? INT64_MAX : n * 10 + digit;
  }
  return negative ? -n : n;
}

int32_t GNumberTranslator::SettingsToConfig(MPersistentObject* tree,
                                            GAttributeComposite* quickSet) {
  GValueAttribute* a = FindValue(tree, fNode, fId);
  if (!a) return 0;
  RWCString text;
  if (!ReadNarrow(fPath, fLimit, text)) return 0;
  int16_t value = 0;
  // Text without digits arrives as 0, so the subclass's Accept decides whether 0 counts as a
  // value. A refused number leaves the attribute unchanged.
  if (!Accept(ParseDecimal(text.data()), value)) return 0;
  a->SetValue(value);
  Remember(quickSet, a);
  return 1;
}

int32_t GNumberTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* a = FindValue(tree, fNode, fId);
  if (!a) return 0;
  char narrow[64];
  // With the default Exported a stored -1 is written as "65535"; a subclass with signed values has
  // to override it. A 64-bit number needs at most 20 characters, well within the buffer.
  std::snprintf(narrow, sizeof narrow, "%lld", static_cast<long long>(Exported(a->GetValue())));
  return ExportNarrow(fPath, RWCString(narrow));
}

// The watermarks and the Watermark Details dialog.
#include "driverui/pages/watermarks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "driverui/pages/controlvalues.h"
#include "driverui/pages/documentpage.h"
#include "driverui/pages/fileversioninfo.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/previewmodel.h"
#include "driverui/pages/previewwrapper.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/os/unicode.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

using namespace kvkeys;

namespace {

// Keeps a UI context's watermarks and runs the dialog that edits them. The edit features of one
// context share a single working copy of a record and an edit mode, so the list, font, size and
// angle controls all act on the same watermark. Open makes the copy from the selected record, the
// setters change the copy and announce the change, and Commit hands it to the pool. The selection
// is kept as a name, so names in the pool have to stay unique, and the empty name stands for "no
// watermark". Open must run before the dialog does, and pending edits last only if Commit comes
// before the next Open.
constexpr uint32_t kKind = 1112;
constexpr uint32_t kDefaultShade = 924;
constexpr uint32_t kOwnRecordFlag = 1126;
constexpr uint32_t kSizeRange = 391;
// ColorPrinter reads this key from the configuration, where the value 1 means colour.
constexpr uint32_t kColorPrinter = kOptionSetChoice;  // 339
// The character set is stored under the key named kWatermarkSize; the size in points has its own
// key, kWatermarkPointSize. Swapping the two would write a font size as a character set.
constexpr uint32_t kCharSetKey = kWatermarkSize;      // 387
// The kWatermarkScope value that New gives a record made under lock bit 3. A record with this
// value stays editable while the lock is on.
constexpr int16_t kOwnRecord = 2;
constexpr uint32_t kNoneText = 11060;
constexpr uint32_t kUntitled = 11029;
constexpr uint32_t kNumberMark = 11072;
constexpr uint32_t kListFull = 11081;
constexpr uint32_t kDeleteQuestion = 13600;
constexpr uint32_t kWarning = 13601;
constexpr uint32_t kReservedName = 13602;
// Applied twice: as the edit field's limit, and again when TextEdited reads the field.
constexpr size_t kTextLimit = 255;
// This and the next three are system colour indexes for GetSysColor and GetSysColorBrush, used by
// the owner-drawn colour list.
constexpr int kWindowColour = 5;
constexpr int kWindowTextColour = 8;
constexpr int kHighlightColour = 13;
constexpr int kHighlightTextColour = 14;

// The fallback is used when the string loads with no characters, as happens for an absent id.
// Where the fallback is empty, the control simply shows an empty text.
std::u16string UIText(uint32_t id, const char16_t* fallback) {
  std::u16string text;
  if (!LoadUIString(id, &text)) text = fallback;
  return text;
}

// The list shows this text in place of the empty name. OpenEntry turns it back into the empty
// name, and TextEdited refuses it as a message, since the two could not be told apart in the list.
std::u16string NoneText() { return UIText(kNoneText, u" (none)"); }

// Strips spaces only; tabs and other blanks stay. For "  ab " the first kept index is 2 and the
// last is 3, so two characters are copied. A text of nothing but spaces has no first index and
// gives an empty string.
std::u16string Trimmed(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// Gives the first child with the key in iteration order, or null. A null record is accepted, so
// the getters can be called before Open has made a copy. Callers must not release the result,
// which stays with the record.
MPersistentObject* DirectChild(MPersistentObject* record, uint32_t key) {
  if (!record) return nullptr;
  for (std::unique_ptr<GIterator> it = record->CreateIterator(); it && it->Next();)
    if (it->Current() && it->Current()->GetKey() == key) return it->Current();
  return nullptr;
}

// Gives an empty string for a null record, a missing child and a child that is not a string alike,
// so a caller cannot tell an absent name from an empty one.
std::u16string StringOf(MPersistentObject* record, uint32_t key) {
  auto* text = dynamic_cast<GStringAttribute*>(DirectChild(record, key));
  if (!text) return {};
  RWWString wide;
  ToWideString(text->GetString(), wide);
  return wide.str();
}

// Both the type and the key must match. The cast comes first and fails on null, so GetKey is not
// reached for an empty iterator position.
bool IsRecord(MPersistentObject* object) {
  return dynamic_cast<GAttributeComposite*>(object) && object->GetKey() == kWatermark;
}

// The string id doubles as the item data in the shade list, so a chosen entry leads back to its
// row without comparing translated text.
struct ShadeRow {
  uint32_t text;
  int16_t value;
};
// Below 255 the values go down from 224 in steps of 32. ShadeText wants an exact match, so a
// stored value between two rows, such as 200, is shown as the 224 row.
constexpr ShadeRow kShades[] = {{11089, 255}, {11090, 224}, {11091, 192},
                                {11092, 160}, {11093, 128}, {11094, 96},
                                {11095, 64},  {11096, 32},  {11097, 0}};
struct ColorRow {
  uint32_t text;
  const char16_t* fallback;
  int16_t red, green, blue;
};
// Gray has to stay first. It is the only row offered without a colour printer, the answer of
// ColorText for unlisted colours, and the one row DrawColorItem does not paint in its own
// components.
constexpr ColorRow kColors[] = {{11067, u"Gray", 255, 255, 255}, {11083, u"Red", 255, 0, 0},
                                {11084, u"Yellow", 255, 255, 0}, {11085, u"Green", 0, 255, 0},
                                {11086, u"Cyan", 0, 255, 255},   {11087, u"Blue", 0, 0, 255},
                                {11088, u"Magenta", 255, 0, 255}};
// The four style names have consecutive ids from here, and a style is stored as the distance from
// the first: id 11063 is style 2.
constexpr uint32_t kFirstStyleText = 11061;

}  // namespace

// The names are compared with the texts of the resource module now in use, not with fixed words,
// so the same stored name can be one of the three presets in one language and 999 in another.
int16_t WatermarkKind(const std::u16string& name) {
  if (name.empty() || name == NoneText()) return 0;
  if (name == UIText(11074, u"Confidential")) return 1;
  if (name == UIText(11075, u"Draft")) return 2;
  if (name == UIText(11076, u"SAMPLE")) return 3;
  return 999;
}

// Sets both outputs for any code page. The face is Arial unless the page is 932, 936, 949 or 950,
// which bring a face of their own; the character sets are GDI's lfCharSet numbers.
void DefaultWatermarkFace(uint16_t codePage, int16_t* charSet, std::u16string* face) {
  *face = u"Arial";
  switch (codePage) {
    case 874:
      *charSet = 222;
      break;
    case 932:
      *charSet = 128, *face = u"\uFF2D\uFF33 \uFF30\u660E\u671D";
      break;
    case 936:
      *charSet = 134, *face = u"\u5B8B\u4F53";
      break;
    case 949:
      *charSet = 129, *face = u"\uBC14\uD0D5";
      break;
    case 950:
      *charSet = 136, *face = u"\u65B0\u7D30\u660E\u9AD4";
      break;
    // Page 1200, UTF-16, says nothing about a script, so it shares the Western character set 0
    // with 1252.
    case 1200:
    case 1252:
      *charSet = 0;
      break;
    case 1250:
      *charSet = 238;
      break;
    case 1251:
      *charSet = 204;
      break;
    case 1253:
      *charSet = 161;
      break;
    case 1254:
      *charSet = 162;
      break;
    case 1255:
      *charSet = 177;
      break;
    case 1256:
      *charSet = 178;
      break;
    case 1257:
      *charSet = 186;
      break;
    case 1361:
      *charSet = 130;
      break;
    // Any page not listed gets 255, OEM_CHARSET, and keeps Arial.
    default:
      *charSet = 255;
      break;
  }
}

// The shared edit state: one per UI context, held by every editing feature
// of that context and freed with the last of them.
struct GWatermarkEditState {
  int32_t references = 0;
  // None means the record with the empty name, saved a named record as it is in the pool, and
  // changed an edited copy that will replace it. The two new modes stand for a record that is not
  // in the pool yet; they differ in whether the user has typed a message.
  int16_t mode = kWatermarkNone;
  MPersistentObject* copy = nullptr;  // the record being edited (owned)
};

namespace {

// Keyed by the context's address. The last feature to go erases the entry, so a later context at
// the same address starts with a fresh state.
std::map<const GUIContext*, GWatermarkEditState*>& EditStates() {
  static std::map<const GUIContext*, GWatermarkEditState*> states;
  return states;
}

}  // namespace

GWatermarkEditFeature::GWatermarkEditFeature(GUIContext* context) : GFeature(context) {
  // Indexing the map adds a null slot for a context seen for the first time, and the reference
  // lets the next line fill that slot directly.
  GWatermarkEditState*& state = EditStates()[context];
  if (!state) state = new GWatermarkEditState;
  ++state->references;
  fState = state;
}

GWatermarkEditFeature::~GWatermarkEditFeature() {
  // Only the last feature frees the shared copy. Releasing it earlier would leave the context's
  // other features with a dangling record.
  if (--fState->references > 0) return;
  StoreRelease(fState->copy);
  delete fState;
  EditStates().erase(fContext);
}

// The font, size and angle wrappers pass this one constraint to SetVisibility, so the three groups
// are shown or disabled together.
int16_t GWatermarkEditFeature::GetState() {
  int16_t state = kStateEnabled;
  fContext->Constraints().GetInt(kWatermarkDialogState, &state);
  return state;
}

int16_t GWatermarkEditFeature::Mode() const { return fState->mode; }

// A value outside the range is ignored and the old mode stays. The test relies on kWatermarkNone
// being the lowest mode constant and kWatermarkChanged the highest.
void GWatermarkEditFeature::SetMode(int16_t mode) {
  if (mode >= kWatermarkNone && mode <= kWatermarkChanged) fState->mode = mode;
}

MPersistentObject* GWatermarkEditFeature::Pool() { return fContext->GetWatermarkList(); }

std::vector<MPersistentObject*> GWatermarkEditFeature::Records() {
  return WatermarkRecords(fContext);
}

// The pointers belong to the pool. Commit and DeleteSelected can release a record, so the list has
// to be taken afresh after either. The record with the empty name is included.
std::vector<MPersistentObject*> WatermarkRecords(GUIContext* context) {
  std::vector<MPersistentObject*> records;
  MPersistentObject* pool = context->GetWatermarkList();
  if (!pool) return records;
  for (std::unique_ptr<GIterator> it = pool->CreateIterator(); it && it->Next();)
    if (IsRecord(it->Current())) records.push_back(it->Current());
  return records;
}

std::u16string GWatermarkEditFeature::RecordName(MPersistentObject* record) {
  return StringOf(record, kWatermarkName);
}

// The fallback also covers a child of the wrong type, not only a missing one.
int16_t GWatermarkEditFeature::RecordInt(MPersistentObject* record, uint32_t key,
                                         int16_t fallback) {
  auto* value = dynamic_cast<GValueAttribute*>(DirectChild(record, key));
  return value ? value->GetValue() : fallback;
}

// Exact comparison, first match. An empty name is a valid request and finds the "none" record.
MPersistentObject* GWatermarkEditFeature::Find(const std::u16string& name) {
  for (MPersistentObject* record : Records())
    if (RecordName(record) == name) return record;
  return nullptr;
}

std::u16string GWatermarkEditFeature::SelectedName() {
  std::u16string name;
  fContext->Settings().GetString(kWatermarkSelected, &name);
  return name;
}

// The kind is worked out from the name, so both are written together; setting the name alone would
// leave the settings with the kind of the former watermark. An empty name gives kind 0.
void GWatermarkEditFeature::Select(const std::u16string& name) {
  GSettingsAccessor settings = fContext->Settings();
  settings.SetInt(kKind, WatermarkKind(name));
  settings.SetString(kWatermarkSelected, name);
}

// Edited files each change under this one key, so a single question covers the name, font, size,
// angle, shade and colour.
bool GWatermarkEditFeature::AnyChanged() {
  return fContext->Settings().HasChanged(kWatermarkCopyChange) != 0;
}

// Reports the pool as it stands, so it has to be called before records are added or removed;
// called afterwards it would report the new state. The deep copy is released again on return.
void GWatermarkEditFeature::RecordPool() {
  MPersistentObject* pool = Pool();
  if (!pool) return;
  std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> copy(pool->DeepCopy(),
                                                                        StoreRelease);
  fContext->RecordChange(copy.get(), std::nullopt);
}

// Builds a record with an empty name and the "none" text. The caller owns it until it is added to
// a pool. AddDefaults uses it as the template for the presets and casts its children without
// checking, so the name, text, style and point size must remain here with these types.
MPersistentObject* GWatermarkEditFeature::MakeNoneRecord() {
  const uint32_t key = kWatermark;
  auto* record = new GAttributeComposite(&key);
  int16_t charSet = 0;
  std::u16string face;
  DefaultWatermarkFace(GFileVersionInfo(UIResourceModule()).CodePage(), &charSet, &face);
  int16_t shade = 224;
  // Sets 224 again on failure, so that the outcome does not depend on what a failed read leaves in
  // the variable.
  if (!fContext->Settings().GetInt(kDefaultShade, &shade)) shade = 224;
  auto text = [record](uint32_t id, const std::u16string& value) {
    RWCString narrow;
    ToNarrowString(value.c_str(), narrow);
    record->AddChild(new GStringAttribute(narrow, &id));
  };
  auto number = [record](uint32_t id, int16_t value) {
    record->AddChild(new GValueAttribute(value, &id));
  };
  text(kWatermarkName, u"");
  text(kWatermarkText, NoneText());
  text(kWatermarkFace, face);
  number(kCharSetKey, charSet);
  number(kWatermarkStyle, 0);
  number(389, 0);
  int64_t size = 150;
  ReadDecimal(UIText(11077, u"150"), 5, &size);
  // The attribute holds a signed 16-bit number, so the size is capped at 32767; a text of 40000
  // would otherwise turn negative.
  number(kWatermarkPointSize, static_cast<int16_t>(std::min<int64_t>(size, 0x7FFF)));
  number(kWatermarkFontValue, 0);
  // Mode 1 is the diagonal. The angle stored next can stay 0, because the angle wrapper works the
  // diagonal out from the paper whenever this mode is shown.
  number(kWatermarkEscapement, 1);
  number(kWatermarkAngle, 0);
  number(kWatermarkValue396, 0);
  number(kWatermarkValue397, 0);
  number(kWatermarkShade, shade);
  // Equal components make a gray of the default shade.
  for (uint32_t id : {kWatermarkRed, kWatermarkGreen, kWatermarkBlue}) number(id, shade);
  return record;
}

void GWatermarkEditFeature::AddDefaults() {
  MPersistentObject* pool = Pool();
  if (!pool) return;
  // The pool is reported while it still lacks the defaults.
  RecordPool();
  pool->AddChild(MakeNoneRecord());
  static constexpr struct {
    uint32_t text, size;
    const char16_t *name, *points;
  } kDefaults[] = {{11074, 11078, u"Confidential", u"90"},
                   {11076, 11079, u"SAMPLE", u"140"},
                   {11075, 11080, u"Draft", u"220"}};
  for (const auto& d : kDefaults) {
    MPersistentObject* record = MakeNoneRecord();
    const std::u16string name = UIText(d.text, d.name);
    RWCString narrow;
    ToNarrowString(name.c_str(), narrow);
    // A preset starts with its name and its message alike. UniqueName later makes the name differ
    // from the message only when that name is taken.
    for (uint32_t key : {kWatermarkName, kWatermarkText})
      static_cast<GStringAttribute*>(DirectChild(record, key))->SetString(narrow);
    static_cast<GValueAttribute*>(DirectChild(record, kWatermarkStyle))->SetValue(1);
    int64_t size = 0;
    // A translated size that is no number gives way to the built-in points, which are digits and
    // can be read.
    if (!ReadDecimal(UIText(d.size, d.points), 5, &size)) ReadDecimal(d.points, 5, &size);
    static_cast<GValueAttribute*>(DirectChild(record, kWatermarkPointSize))
        ->SetValue(static_cast<int16_t>(std::min<int64_t>(size, 0x7FFF)));
    pool->AddChild(record);
  }
}

// Starts an edit from the current selection. The former copy is dropped with whatever was not
// committed, so a caller that wants to keep it must call Commit first.
void GWatermarkEditFeature::Open() {
  StoreRelease(fState->copy);
  fState->copy = nullptr;
  // An empty pool is filled first, so that the search below has at least the "none" record to fall
  // back on.
  if (Records().empty()) AddDefaults();
  const std::u16string selected = SelectedName();
  MPersistentObject* record = selected.empty() ? nullptr : Find(selected);
  // A selected name that is no longer in the pool is cleared from the settings, and the edit falls
  // back to the "none" record.
  if (!record) {
    if (!selected.empty() || WatermarkKind(u"") != 0) Select(u"");
    record = Find(u"");
  }
  // The edit works on a deep copy, so the pool's record stays as it is until Commit. If the pool
  // has no record with an empty name either, a fresh one is made.
  fState->copy = record ? record->DeepCopy() : MakeNoneRecord();
  // Asks for the selection again because it may just have been cleared: only a named record that
  // was found counts as saved.
  fState->mode = record && !SelectedName().empty() ? kWatermarkSaved : kWatermarkNone;
}

// Stores the copy in the pool and selects it. Nothing happens in the modes none and saved, where
// the copy holds no pending edit, nor for an empty name, which is reserved for the "none" record.
void GWatermarkEditFeature::Commit() {
  const int16_t mode = fState->mode;
  if (mode == kWatermarkNone || mode == kWatermarkSaved) return;
  if (!fState->copy || Name().empty()) return;
  MPersistentObject* pool = Pool();
  if (!pool) return;
  RecordPool();
  // The copy may already carry a new name, but the selection still holds the old one, and that is
  // how the record to replace is found. Select therefore has to wait until after this step. A new
  // record replaces nothing.
  if (mode == kWatermarkChanged)
    if (MPersistentObject* saved = Find(SelectedName()))
      StoreRelease(pool->RemoveDescendant(saved));
  pool->AddChild(fState->copy);
  // The pool now owns the record just added, so editing goes on with a fresh deep copy. Keeping
  // the old pointer would let later edits reach the pool directly, and the next Open would release
  // a record that the pool still holds.
  fState->copy = fState->copy->DeepCopy();
  Select(Name());
  fState->mode = kWatermarkSaved;
}

// Removes the selected record from the pool, but only in the modes saved and changed; a new record
// is not in the pool, so clearing the selection is enough. The working copy is left alone, and
// Delete replaces it by calling Open afterwards.
void GWatermarkEditFeature::DeleteSelected() {
  const int16_t mode = fState->mode;
  if (mode == kWatermarkSaved || mode == kWatermarkChanged) {
    const std::u16string selected = SelectedName();
    if (selected.empty()) return;
    if (MPersistentObject* saved = Find(selected)) {
      RecordPool();
      // Pool() cannot be null here, since Find has just found a record in it.
      StoreRelease(Pool()->RemoveDescendant(saved));
    }
  }
  Select(u"");
}

// Answers the question and also sets the constraints behind the "list full" tip, so calling it
// changes what the dialog shows.
bool GWatermarkEditFeature::IsListFull() {
  int32_t count = static_cast<int32_t>(Records().size());
  // A new record that is not committed yet will need a place and counts already. A changed one
  // takes the place of its saved record and adds nothing.
  if (fState->mode == kWatermarkNew || fState->mode == kWatermarkNewText) ++count;
  GSettingsAccessor constraints = fContext->Constraints();
  if (count < kMaxWatermarks) {
    constraints.SetInt(kWatermarkListFullState, kStateHidden);
    return false;
  }
  constraints.SetInt(kWatermarkListFullMessage, static_cast<int16_t>(kListFull));
  constraints.SetInt(kWatermarkListFullState, kStateDisabled);
  return true;
}

// Finds a name for a message that no record in the pool has. If "Draft" and "Draft #2" are taken,
// the text "Draft" gives "Draft #3" with the fallback mark. An empty text gives an empty name,
// which Commit refuses to store.
std::u16string GWatermarkEditFeature::UniqueName(const std::u16string& text) {
  if (text.empty()) return {};
  // A changed record whose message is back to the saved one keeps its saved name. Without this,
  // "Draft #2" with the message "Draft" would find its own names taken and move on to another
  // number.
  if (fState->mode == kWatermarkChanged) {
    const std::u16string selected = SelectedName();
    if (MPersistentObject* saved = Find(selected); saved && StringOf(saved, kWatermarkText) == text)
      return selected;
  }
  if (!Find(text)) return text;
  const std::u16string mark = UIText(kNumberMark, u" #");
  // At most 31 records can carry a candidate, so one of the first 32 is free.
  for (int32_t n = 2;; ++n) {
    const std::u16string candidate = text + mark + DecimalText(n);
    if (!Find(candidate)) return candidate;
  }
}

// The current copy.

std::u16string GWatermarkEditFeature::Name() { return StringOf(fState->copy, kWatermarkName); }
std::u16string GWatermarkEditFeature::Text() { return StringOf(fState->copy, kWatermarkText); }
std::u16string GWatermarkEditFeature::Face() { return StringOf(fState->copy, kWatermarkFace); }
int16_t GWatermarkEditFeature::CharSet() { return RecordInt(fState->copy, kCharSetKey, 0); }
int16_t GWatermarkEditFeature::Style() { return RecordInt(fState->copy, kWatermarkStyle, 0); }
int16_t GWatermarkEditFeature::Size() { return RecordInt(fState->copy, kWatermarkPointSize, 0); }
int16_t GWatermarkEditFeature::AngleMode() {
  return RecordInt(fState->copy, kWatermarkEscapement, 0);
}
int16_t GWatermarkEditFeature::Angle() { return RecordInt(fState->copy, kWatermarkAngle, 0); }
// The fallback is the same 224 that MakeNoneRecord uses, so a record without a shade shows the
// default one.
int16_t GWatermarkEditFeature::Shade() { return RecordInt(fState->copy, kWatermarkShade, 224); }
int16_t GWatermarkEditFeature::Origin() { return RecordInt(fState->copy, kWatermarkScope, 0); }

void GWatermarkEditFeature::Color(int16_t* red, int16_t* green, int16_t* blue) {
  *red = RecordInt(fState->copy, kWatermarkRed, 255);
  *green = RecordInt(fState->copy, kWatermarkGreen, 255);
  *blue = RecordInt(fState->copy, kWatermarkBlue, 255);
}

// Announces an edit. A copy of the attribute is recorded under kWatermarkCopyChange, which is what
// AnyChanged looks for, and the other wrappers refresh on that.
void GWatermarkEditFeature::Edited(uint32_t key, bool changesMode) {
  if (MPersistentObject* attribute = DirectChild(fState->copy, key)) {
    std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> copy(attribute->Copy(),
                                                                          StoreRelease);
    // Only the copy gets the new key. Changing the key of the record's own attribute would hide it
    // from DirectChild.
    copy->SetKey(kWatermarkCopyChange);
    fContext->RecordChange(copy.get(), std::nullopt);
  }
  // Only a saved record becomes changed. The new modes must stay as they are, because Commit would
  // otherwise look for a saved record to replace.
  if (changesMode && fState->mode == kWatermarkSaved) fState->mode = kWatermarkChanged;
}

void GWatermarkEditFeature::WriteInt(uint32_t key, int16_t value) {
  if (!fState->copy) return;
  if (auto* attribute = dynamic_cast<GValueAttribute*>(DirectChild(fState->copy, key))) {
    attribute->SetValue(value);
    return;
  }
  // Reached when the key is missing or holds another kind of attribute. Taking that child out
  // before adding the new one keeps a single child per key, which DirectChild's first match
  // depends on.
  StoreRelease(fState->copy->RemoveDescendant(DirectChild(fState->copy, key)));
  fState->copy->AddChild(new GValueAttribute(value, &key));
}

// Works like WriteInt. The text is stored in narrow form, and StringOf turns it back into wide
// characters on reading.
void GWatermarkEditFeature::WriteString(uint32_t key, const std::u16string& text) {
  if (!fState->copy) return;
  RWCString narrow;
  ToNarrowString(text.c_str(), narrow);
  if (auto* attribute = dynamic_cast<GStringAttribute*>(DirectChild(fState->copy, key))) {
    attribute->SetString(narrow);
    return;
  }
  StoreRelease(fState->copy->RemoveDescendant(DirectChild(fState->copy, key)));
  fState->copy->AddChild(new GStringAttribute(narrow, &key));
}

// Announces the change but leaves the mode alone. Names are derived from the message, and
// TextEdited decides the mode once the new name is set.
void GWatermarkEditFeature::SetName(const std::u16string& name) {
  WriteString(kWatermarkName, name);
  Edited(kWatermarkName, false);
}
// Announces nothing by itself; New and TextEdited follow it with SetName, which does.
void GWatermarkEditFeature::SetText(const std::u16string& text) {
  WriteString(kWatermarkText, text);
}
// Silent as well: in this code it comes right after SetFace, whose announcement covers the pair.
void GWatermarkEditFeature::SetCharSet(int16_t charSet) { WriteInt(kCharSetKey, charSet); }
void GWatermarkEditFeature::SetFace(const std::u16string& face) {
  WriteString(kWatermarkFace, face);
  Edited(kWatermarkFace, true);
}
void GWatermarkEditFeature::SetStyle(int16_t style) {
  WriteInt(kWatermarkStyle, style);
  Edited(kWatermarkStyle, true);
}
void GWatermarkEditFeature::SetSize(int16_t size) {
  WriteInt(kWatermarkPointSize, size);
  Edited(kWatermarkPointSize, true);
}
void GWatermarkEditFeature::SetAngleMode(int16_t mode) {
  WriteInt(kWatermarkEscapement, mode);
  Edited(kWatermarkEscapement, true);
}
void GWatermarkEditFeature::SetAngle(int16_t angle) {
  WriteInt(kWatermarkAngle, angle);
  Edited(kWatermarkAngle, true);
}
void GWatermarkEditFeature::SetShade(int16_t shade) {
  WriteInt(kWatermarkShade, shade);
  Edited(kWatermarkShade, true);
}
void GWatermarkEditFeature::SetColor(int16_t red, int16_t green, int16_t blue) {
  WriteInt(kWatermarkRed, red);
  WriteInt(kWatermarkGreen, green);
  WriteInt(kWatermarkBlue, blue);
  // One announcement stands for all three components, made after the last is written so that a
  // refresh finds the colour complete.
  Edited(kWatermarkRed, true);
}
void GWatermarkEditFeature::SetOrigin(int16_t origin) { WriteInt(kWatermarkScope, origin); }

// The Edit button.

const GControlPair GWatermarkEditWrapper::kControls[] = {{6013, 502}, {0, 0}};

// Takes over both the feature and the dialog; the destructor deletes them.
GWatermarkEditWrapper::GWatermarkEditWrapper(GWatermarkEditFeature* feature, GModalDialog* dialog,
                                             const GControlPair* controls)
    : GWrapper(feature, controls), fDialogObject(dialog) {}

GWatermarkEditWrapper::~GWatermarkEditWrapper() {
  delete fDialogObject;
  delete fFeature;
}

void GWatermarkEditWrapper::UpdateState() {
  ShowAll(1);
  int16_t state = 0;
  fFeature->Context()->Constraints().GetInt(kWatermarkEditState, &state);
  // The button is disabled only when the edit state is nonzero and lock bit 3 is clear. With the
  // bit set it stays enabled whatever the state.
  EnableAll(!(state != 0 && !fFeature->Context()->LockBit3()));
}

int32_t GWatermarkEditWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != BN_CLICKED)
    return 0;
  GWatermarkEditFeature* edit = Edit();
  GUIContext* context = edit->Context();
  // Prepares the shared copy before the dialog runs, since the wrappers inside it read that copy
  // through their own features.
  edit->Open();
  // Read after Open, which may have cleared a stale selection, so the remembered name is one the
  // pool had or is empty.
  const std::u16string remembered = edit->SelectedName();
  const INT_PTR answer = fDialogObject->Run(fDialog, 0);
  GSettingsAccessor settings = context->Settings();
  if (answer == IDOK) {
    const int16_t mode = edit->Mode();
    // Only a pending edit is stored here. Moving to another entry or pressing New has already
    // committed earlier ones.
    if (mode == kWatermarkNew || mode == kWatermarkNewText || mode == kWatermarkChanged)
      edit->Commit();
    if (settings.Has(kOwnRecordFlag)) settings.SetInt(kOwnRecordFlag, 0);
    const std::u16string name = edit->SelectedName();
    int16_t pages = 0;
    settings.GetInt(kWatermarkPages, &pages);
    // No watermark sets the pages value to 2. With one chosen, a value of 1 is kept and anything
    // else becomes 0, so a 2 left from "none" does not survive the choice of a watermark.
    if (name.empty() || name == NoneText())
      settings.SetInt(kWatermarkPages, 2);
    else if (pages != 1)
      settings.SetInt(kWatermarkPages, 0);
  } else {
    // This branch puts back the selection only, and only if its record still exists; it does not
    // touch the pool.
    if (edit->Find(remembered)) edit->Select(remembered);
    edit->SetMode(remembered.empty() ? kWatermarkNone : kWatermarkSaved);
    if (settings.Has(kOwnRecordFlag)) settings.SetInt(kOwnRecordFlag, 0);
  }
  return 1;
}

// The list of watermarks.

namespace {

constexpr WPARAM kKeyUp = 0x26;
constexpr WPARAM kKeyDown = 0x28;

bool InMode(int16_t mode, std::initializer_list<int16_t> modes) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

}  // namespace

// The wrapper addresses its controls by position: 0 is the list, 1 the New button, 2 the Delete
// button and 3 the message field. Reordering the rows would break each GetControlId call below.
const GControlPair GWatermarkListWrapper::kControls[] = {
    {5002, 510}, {5003, 511}, {5004, 512}, {5006, 521}, {5001, kNoHelp}, {5005, kNoHelp}, {0, 0}};

GWatermarkListWrapper::GWatermarkListWrapper(GWatermarkEditFeature* feature,
                                             const GControlPair* controls)
    : GWrapper(feature, controls) {}

GWatermarkListWrapper::~GWatermarkListWrapper() { delete fFeature; }

void GWatermarkListWrapper::InitControls() {
  fList.Bind(fDialog, GetControlId(0));
  SendDlgItemMessageW(fDialog, GetControlId(3), EM_LIMITTEXT, kTextLimit, 0);
}

// Rebuilds the list from the pool and then lays the uncommitted copy over it. Item data 0 marks
// the "none" entry, the own records and the copy; 1 marks the other records.
void GWatermarkListWrapper::Fill() {
  GWatermarkEditFeature* edit = Edit();
  fList.Reset();
  for (MPersistentObject* record : edit->Records()) {
    const std::u16string name = GWatermarkEditFeature::RecordName(record);
    const bool own = GWatermarkEditFeature::RecordInt(record, kWatermarkScope, 0) == kOwnRecord;
    fList.AddItem(name.empty() ? NoneText() : name, name.empty() || own ? 0 : 1);
  }
  const int16_t mode = edit->Mode();
  // A changed record appears once, under its current name: the saved entry goes and the copy is
  // added below. "Draft" edited to "Draft v2" leaves only "Draft v2", at the end.
  if (mode == kWatermarkChanged) fList.DeleteByText(edit->SelectedName());
  if (InMode(mode, {kWatermarkNew, kWatermarkNewText, kWatermarkChanged}) && !edit->Name().empty())
    fList.AddItem(edit->Name(), 0);
}

void GWatermarkListWrapper::Refresh(int32_t force) {
  GWatermarkEditFeature* edit = Edit();
  GSettingsAccessor settings = edit->Context()->Settings();
  // The list is filled before the selection is set, because the entry to select may be new.
  if (force || settings.HasChanged(kWatermarks)) Fill();
  HWND message = GetDlgItem(fDialog, GetControlId(3));
  if (force || settings.HasChanged(kWatermarkSelected)) {
    const std::u16string name = edit->Name();
    // The "none" record has no name, but its message is the very text the list shows for it.
    fList.SelectByText(name.empty() ? edit->Text() : name);
    // Written only when it differs, because setting the text moves the caret and can bring an
    // EN_CHANGE back to TextEdited. By then the field equals the copy, so that call changes no
    // text.
    if (kvwin::WindowText(message) != edit->Text()) SetWindowTextW(message, edit->Text().c_str());
    // For an untouched record the whole message is selected, so that typing replaces it. Once an
    // edit has begun this would disturb the user's caret.
    if (!edit->AnyChanged() && InMode(edit->Mode(), {kWatermarkNone, kWatermarkSaved})) {
      SendMessageW(message, EM_SETSEL, 0, -1);
      SetFocus(message);
    }
  }
  const bool lockBit = edit->Context()->LockBit3() != 0;
  // A named record that is not an own one. With the lock on, it can be neither deleted nor given
  // another message.
  if (edit->Origin() != kOwnRecord && edit->Mode() != kWatermarkNone) {
    if (settings.Has(kOwnRecordFlag)) settings.SetInt(kOwnRecordFlag, 0);
    if (lockBit) {
      EnableControl(2, 0);
      EnableControl(3, 0);
    }
  } else {
    EnableControl(2, edit->Mode() != kWatermarkNone);
    // Typing over the "none" entry starts a new record, so the field is open only while the list
    // has room.
    EnableControl(3, !edit->IsListFull());
    if (settings.Has(kOwnRecordFlag)) settings.SetInt(kOwnRecordFlag, 1);
  }
}

void GWatermarkListWrapper::UpdateState() {
  GWatermarkEditFeature* edit = Edit();
  EnableControl(2, edit->Mode() != kWatermarkNone);
  // Asked once and kept, since each call also writes the constraints of the tip.
  const bool full = edit->IsListFull();
  EnableControl(1, !full);
  // In a full list an existing record may still be edited, but typing over "none" would need a new
  // place. While there is room, the field keeps the state that Refresh gave it.
  if (full) EnableControl(3, edit->Mode() != kWatermarkNone);
}

// Selects an entry and opens it as the new copy. A negative index, meaning no entry, is ignored.
// Open drops an uncommitted copy, so the list's click handler commits before it comes here.
void GWatermarkListWrapper::OpenEntry(int32_t index) {
  if (index < 0) return;
  fList.Select(index);
  std::u16string text;
  if (!fList.GetSelectedText(&text)) return;
  GWatermarkEditFeature* edit = Edit();
  edit->Select(text == NoneText() ? std::u16string() : text);
  edit->Open();
  Refresh(1);
}

// Starts a new record from the one being edited, so font, size, angle and colour carry over.
// Commit comes first because the same copy is then overwritten; it has already handed its record
// to the pool and holds a separate one.
void GWatermarkListWrapper::New() {
  GWatermarkEditFeature* edit = Edit();
  edit->Commit();
  // Set before UniqueName, which in the changed mode could return the old record's name.
  edit->SetMode(kWatermarkNew);
  const std::u16string text = UIText(kUntitled, u"Untitled");
  edit->SetText(text);
  edit->SetName(edit->UniqueName(text));
  // Marks the record as an own one, so that it stays editable under the lock.
  if (edit->Context()->LockBit3()) edit->SetOrigin(kOwnRecord);
  Refresh(1);
}

void GWatermarkListWrapper::Delete() {
  const int answer = UIMessageBox(fDialog, UIText(kDeleteQuestion, u""), UIText(kWarning, u""),
                                  MB_ICONWARNING | MB_OKCANCEL);
  if (answer != IDOK) return;
  GWatermarkEditFeature* edit = Edit();
  // Comes before the mode is reset, because DeleteSelected uses the mode to tell whether the pool
  // holds a record to remove.
  edit->DeleteSelected();
  edit->SetMode(kWatermarkNone);
  // The selection is empty now, so this opens the "none" record.
  edit->Open();
  Refresh(1);
  SetFocus(GetDlgItem(fDialog, GetControlId(0)));
}

// Called on each change of the field, and with `final` set when the field loses the focus. Each
// new text also gives the copy a new unique name, and the list is rebuilt to show it.
void GWatermarkListWrapper::TextEdited(bool final) {
  GWatermarkEditFeature* edit = Edit();
  HWND message = GetDlgItem(fDialog, GetControlId(3));
  std::u16string text = kvwin::WindowText(message).substr(0, kTextLimit);
  // Spaces are trimmed only at the end. Doing so on each keystroke would make the copy lose a
  // space the user has just typed between two words.
  if (final) text = Trimmed(text);
  if (text != edit->Text()) {
    // The list uses this text for the empty name, so it is refused and the copy keeps its former
    // message.
    if (text == NoneText()) {
      UIMessageBox(fDialog, UIText(kReservedName, u""), UIText(kWarning, u""), MB_ICONWARNING);
      return;
    }
    edit->SetText(text);
    edit->SetName(edit->UniqueName(text));
    Fill();
    fList.SelectByText(edit->Name());
    if (!final) {
      // The mode is read once, so the second test sees the mode from before the first could change
      // it. Typing over "none" or over the "Untitled" text makes a new text; typing over a saved
      // record makes it changed.
      const int16_t mode = edit->Mode();
      if (mode == kWatermarkNone || mode == kWatermarkNew) edit->SetMode(kWatermarkNewText);
      if (mode == kWatermarkSaved) edit->SetMode(kWatermarkChanged);
    }
  } else if (!final && edit->Mode() == kWatermarkNew) {
    // New writes the "Untitled" text into the field, which can come back here as a change that
    // changes nothing. Selecting it all lets the first keystroke replace it.
    SendMessageW(message, EM_SETSEL, 0, -1);
    SetFocus(message);
  }
}

int32_t GWatermarkListWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VKEYTOITEM) {
    // The message names the list box it comes from in lParam; keys from any other list are left
    // alone.
    if (reinterpret_cast<HWND>(lParam) != GetDlgItem(fDialog, GetControlId(0))) return 0;
    const int32_t count = fList.Count(), selected = fList.GetSelection();
    if (count <= 0) return 1;
    // The arrow keys wrap round. In a list of four, Up from entry 0 opens entry 3 and Down from
    // entry 3 opens entry 0. With nothing selected, Up opens the last entry, and Down opens entry
    // 1, or entry 0 if it is the only one.
    if (LOWORD(wParam) == kKeyUp)
      OpenEntry(selected <= 0 ? count - 1 : selected - 1);
    else if (LOWORD(wParam) == kKeyDown)
      OpenEntry(selected < 0 ? std::min(1, count - 1) : (selected + 1) % count);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  GWatermarkEditFeature* edit = Edit();
  if (id == GetControlId(0) && code == LBN_SELCHANGE) {
    const int32_t chosen = fList.GetSelection();
    // A pending edit is stored before the move, but only if the message field is not empty;
    // otherwise the chosen entry is opened and the copy is dropped.
    if (InMode(edit->Mode(), {kWatermarkNew, kWatermarkNewText, kWatermarkChanged}) &&
        !kvwin::WindowText(GetDlgItem(fDialog, GetControlId(3))).empty()) {
      // The chosen entry is remembered by its text, not its index. Commit puts a changed record at
      // the end of the pool, so after Fill the old index may belong to another record.
      std::u16string text;
      fList.GetSelectedText(&text);
      edit->Commit();
      Fill();
      OpenEntry(fList.SelectByText(text));
      return 1;
    }
    OpenEntry(chosen);
    return 1;
  }
  if (id == GetControlId(1) && code == BN_CLICKED) {
    New();
    return 1;
  }
  if (id == GetControlId(2) && code == BN_CLICKED) {
    Delete();
    return 1;
  }
  if (id == GetControlId(3) && (code == EN_KILLFOCUS || code == EN_CHANGE)) {
    // Losing the focus is the final call, which trims; a change while typing is not.
    TextEdited(code == EN_KILLFOCUS);
    return 1;
  }
  return 0;
}

// Font attributes.

const GControlPair GWMFontWrapper::kControls[] = {
    {5012, 515}, {5014, 516}, {5019, 517}, {5027, 523},     {5011, 515},
    {5013, 516}, {5018, 517}, {5026, 523}, {5010, kNoHelp}, {0, 0}};

GWMFontWrapper::GWMFontWrapper(GWatermarkEditFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GWMFontWrapper::~GWMFontWrapper() { delete fFeature; }

// Only the exact value 1 counts as colour.
bool GWMFontWrapper::ColorPrinter() {
  int16_t colour = 0;
  Edit()->Context()->Configuration().GetInt(kColorPrinter, &colour);
  return colour == 1;
}

uint32_t GWMFontWrapper::ShadeText(int16_t shade) {
  for (const ShadeRow& row : kShades)
    if (row.value == shade) return row.text;
  return 11090;
}

// A colour outside the table is shown as Gray. That includes the default record, whose components
// all hold the shade, for example 224, 224, 224.
uint32_t GWMFontWrapper::ColorText(int16_t red, int16_t green, int16_t blue) {
  for (const ColorRow& row : kColors)
    if (row.red == red && row.green == green && row.blue == blue) return row.text;
  return kColors[0].text;
}

// The character set travels as the item data, so the chosen face brings its set along when it is
// written to the copy.
int32_t GWMFontWrapper::AddFace(const char16_t* face, int16_t charSet) {
  fFace.AddItem(face, charSet);
  return 1;
}

// `user` carries the wrapper that started the enumeration. Faces that are not TrueType are passed
// over, and the return value 1 keeps the enumeration going, where 0 would end it.
int GWMFontWrapper::EnumMethodWrapper(const void* logFont, const void*, uint32_t fontType,
                                      intptr_t user) {
  const auto* font = static_cast<const ENUMLOGFONTW*>(logFont);
  if (font && (fontType & TRUETYPE_FONTTYPE))
    reinterpret_cast<GWMFontWrapper*>(user)->AddFace(
        reinterpret_cast<const char16_t*>(font->elfLogFont.lfFaceName), font->elfLogFont.lfCharSet);
  return 1;
}

namespace {

int EnumFaces(const ENUMLOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM user) {
  return GWMFontWrapper::EnumMethodWrapper(font, metrics, type, static_cast<intptr_t>(user));
}

}  // namespace

void GWMFontWrapper::InitControls() {
  fFace.Bind(fDialog, GetControlId(0));
  fShade.Bind(fDialog, GetControlId(1));
  fStyle.Bind(fDialog, GetControlId(2));
  fColor.Bind(fDialog, GetControlId(3));
  fFace.Reset();
  HDC screen = GetDC(nullptr);
  // With no family name GDI reports one font for each family, so a family is not listed again for
  // its bold and italic fonts.
  EnumFontFamiliesW(screen, nullptr, EnumFaces, reinterpret_cast<LPARAM>(this));
  ReleaseDC(nullptr, screen);
  fShade.Reset();
  for (const ShadeRow& row : kShades) fShade.AddItem(UIText(row.text, u""), row.text);
  fStyle.Reset();
  for (uint32_t id = kFirstStyleText; id < kFirstStyleText + 4; ++id)
    fStyle.AddItem(UIText(id, u""), id);
  fColor.Reset();
  const bool colour = ColorPrinter();
  for (const ColorRow& row : kColors) {
    fColor.AddItem(UIText(row.text, row.fallback), row.text);
    // Without a colour printer the list ends after its first row, Gray.
    if (!colour) break;
  }
}

void GWMFontWrapper::Refresh(int32_t force) {
  GWatermarkEditFeature* edit = Edit();
  if (!force && !edit->AnyChanged()) return;
  // The record's face is not in the list, so Arial is taken, or else the first entry, and written
  // to the copy. This counts as an edit: a saved record shown this way becomes changed.
  if (fFace.SelectByText(edit->Face()) < 0) {
    if (fFace.SelectByText(u"Arial") < 0) fFace.Select(0);
    std::u16string face;
    fFace.GetSelectedText(&face);
    const intptr_t charSet = fFace.GetSelectedData();
    edit->SetFace(face);
    // A negative item data means that no set is known, and 1 is DEFAULT_CHARSET.
    edit->SetCharSet(charSet < 0 ? 1 : static_cast<int16_t>(charSet));
  }
  const int16_t style = edit->Style();
  // A stored style outside 0 to 3 is shown as the first style; the record itself is not altered.
  fStyle.SelectByData(style >= 0 && style <= 3 ? kFirstStyleText + style : kFirstStyleText);
  fShade.SelectByData(ShadeText(edit->Shade()));
  if (ColorPrinter()) {
    int16_t red = 0, green = 0, blue = 0;
    edit->Color(&red, &green, &blue);
    fColor.SelectByData(ColorText(red, green, blue));
  } else {
    // The list then holds only Gray. The copy keeps its stored colour.
    fColor.Select(0);
  }
}

void GWMFontWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

void GWMFontWrapper::DrawColorItem(const void* data) {
  const auto* item = static_cast<const DRAWITEMSTRUCT*>(data);
  // An item id of -1 is what Windows sends for a combo box with nothing to draw.
  if (!item || !item->hDC || item->itemID == static_cast<UINT>(-1)) return;
  RECT swatch = item->rcItem;
  // The left quarter holds the swatch and the rest the text. In an item 100 wide that starts at 0,
  // the swatch runs from 2 to 23, the text ground starts at 25 and the text itself at 25 + 12 =
  // 37.
  const LONG width = item->rcItem.right - item->rcItem.left;
  swatch.left += 2;
  swatch.right = item->rcItem.left + width / 4 - 2;
  swatch.top += 3;
  swatch.bottom -= 3;
  // Gray keeps this middle gray, since its table row is all 255 and would be painted white.
  COLORREF colour = RGB(127, 127, 127);
  for (const ColorRow& row : kColors)
    if (row.text == item->itemData && row.text != kColors[0].text)
      colour = RGB(row.red, row.green, row.blue);
  HBRUSH fill = CreateSolidBrush(colour);
  FillRect(item->hDC, &swatch, fill);
  DeleteObject(fill);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  // Four strips one pixel thick just outside the swatch; the margins of 2 and 3 pixels taken off
  // above leave room for them. The upper and lower strips include the corners.
  const RECT edges[] = {{swatch.left - 1, swatch.top - 1, swatch.right + 1, swatch.top},
                        {swatch.left - 1, swatch.bottom, swatch.right + 1, swatch.bottom + 1},
                        {swatch.left - 1, swatch.top, swatch.left, swatch.bottom},
                        {swatch.right, swatch.top, swatch.right + 1, swatch.bottom}};
  for (const RECT& edge : edges) FillRect(item->hDC, &edge, black);
  DeleteObject(black);
  RECT textArea = item->rcItem;
  textArea.left = item->rcItem.left + width / 4;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // The highlight fills the text part only, so the swatch keeps its colour when the row is
  // selected.
  HBRUSH ground = GetSysColorBrush(selected ? kHighlightColour : kWindowColour);
  FillRect(item->hDC, &textArea, ground);
  std::u16string text = UIText(static_cast<uint32_t>(item->itemData), u"");
  SetTextColor(item->hDC, GetSysColor(selected ? kHighlightTextColour : kWindowTextColour));
  SetBkMode(item->hDC, TRANSPARENT);
  // The former font is put back before returning, because the context belongs to the sender of the
  // message. A stock font needs no deletion.
  HGDIOBJ old = SelectObject(item->hDC, GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{};
  GetTextExtentPoint32W(item->hDC, reinterpret_cast<LPCWSTR>(text.c_str()),
                        static_cast<int>(text.size()), &extent);
  const int x = textArea.left + width / 8;
  // Centres the text vertically: with an item 16 high and text 13 high it starts 1 pixel down.
  const int y = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - extent.cy) / 2;
  TextOutW(item->hDC, x, y, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()));
  SelectObject(item->hDC, old);
}

int32_t GWMFontWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    if (LOWORD(wParam) != GetControlId(3)) return 0;
    DrawColorItem(reinterpret_cast<const void*>(lParam));
    return 1;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return 0;
  GWatermarkEditFeature* edit = Edit();
  const WORD id = LOWORD(wParam);
  if (id == GetControlId(0)) {
    std::u16string face;
    if (!fFace.GetSelectedText(&face)) return 1;
    edit->SetFace(face);
    const intptr_t charSet = fFace.GetSelectedData();
    edit->SetCharSet(charSet < 0 ? 1 : static_cast<int16_t>(charSet));
  } else if (id == GetControlId(1)) {
    // The item data is the row's string id, which leads back to the value. With nothing selected
    // no row matches and the shade stays.
    for (const ShadeRow& row : kShades)
      if (row.text == static_cast<uint32_t>(fShade.GetSelectedData())) edit->SetShade(row.value);
  } else if (id == GetControlId(2)) {
    const intptr_t text = fStyle.GetSelectedData();
    // The range test also turns away the case of no selection; 11063 would give style 2.
    if (text >= kFirstStyleText && text < kFirstStyleText + 4)
      edit->SetStyle(static_cast<int16_t>(text - kFirstStyleText));
  } else if (id == GetControlId(3)) {
    // The only entry is then Gray, and storing it would overwrite a colour chosen earlier for a
    // colour printer.
    if (!ColorPrinter()) return 1;
    for (const ColorRow& row : kColors)
      if (row.text == static_cast<uint32_t>(fColor.GetSelectedData()))
        edit->SetColor(row.red, row.green, row.blue);
  } else {
    return 0;
  }
  return 1;
}

// Size.

const GControlPair GWatermarkSizeWrapper::kControls[] = {
    {5016, 518}, {5017, 518}, {5015, 518}, {0, 0}};

GWatermarkSizeWrapper::GWatermarkSizeWrapper(GWatermarkEditFeature* feature,
                                             const GControlPair* controls)
    : GWrapper(feature, controls) {
  // The limits are read once, here, so they stay the same for as long as the wrapper lives. A
  // limit that cannot be read becomes 0.
  GSettingsAccessor config = feature->Context()->Configuration();
  if (!config.GetRangeMaximum(kSizeRange, &fMaximum)) fMaximum = 0;
  if (!config.GetRangeMinimum(kSizeRange, &fMinimum)) fMinimum = 0;
}

GWatermarkSizeWrapper::~GWatermarkSizeWrapper() { delete fFeature; }

void GWatermarkSizeWrapper::InitControls() {
  // The spin only tells the direction. Its range of 0 to 1 has nothing to do with the sizes, whose
  // limits StepBy applies.
  SendDlgItemMessageW(fDialog, GetControlId(1), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
}

void GWatermarkSizeWrapper::Show() {
  // The size as an unsigned number.
  const auto size = static_cast<uint16_t>(Edit()->Size());
  SetDlgItemTextW(fDialog, GetControlId(0), DecimalText(size).c_str());
}

void GWatermarkSizeWrapper::Store() {
  HWND edit = GetDlgItem(fDialog, GetControlId(0));
  const std::u16string text = kvwin::WindowText(edit);
  // Only a text the user changed is taken.
  if (text == DecimalText(static_cast<uint16_t>(Edit()->Size()))) return;
  int64_t typed = 0;
  // With limits of 10 and 300, a typed 5 is raised to 10, while 301, 0 and a text that is no
  // number are refused. Show then writes the size now in force over whatever was typed.
  if (ReadDecimal(text, 15, &typed) && typed > 0 && typed <= fMaximum)
    Edit()->SetSize(static_cast<int16_t>(std::max<int64_t>(typed, fMinimum)));
  Show();
}

void GWatermarkSizeWrapper::StepBy(int32_t delta) {
  // Takes in a number typed but not stored yet, so the step starts from what the user sees.
  Store();
  const int32_t size = Edit()->Size() + delta;
  Edit()->SetSize(
      static_cast<int16_t>(std::min<int32_t>(fMaximum, std::max<int32_t>(fMinimum, size))));
  Show();
}

void GWatermarkSizeWrapper::Refresh(int32_t force) {
  if (force || Edit()->AnyChanged()) Show();
}

void GWatermarkSizeWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GWatermarkSizeWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
      Store();
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom != GetControlId(1) || header->code != UDN_DELTAPOS) return 0;
      // Only the sign counts: an accelerated delta of 5 still moves the size by 1.
      StepBy(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1);
      return 1;  // the spin itself never moves
    }
    case WM_VSCROLL:
      if (LOWORD(wParam) == SB_LINEUP) StepBy(1);
      if (LOWORD(wParam) == SB_LINEDOWN) StepBy(-1);
      return 1;
    default:
      return 0;
  }
}

// Angle.

const GControlPair GWatermarkAngleWrapper::kControls[] = {
    {5008, 513}, {5009, 514}, {5021, 519}, {5022, 520}, {5028, 520}, {5007, kNoHelp}, {0, 0}};

GWatermarkAngleWrapper::GWatermarkAngleWrapper(GWatermarkEditFeature* feature,
                                               GPreviewFeature* preview,
                                               const GControlPair* controls)
    : GWrapper(feature, controls), fPreview(preview) {}

GWatermarkAngleWrapper::~GWatermarkAngleWrapper() {
  delete fPreview;
  delete fFeature;
}

// The angle of the paper's diagonal in whole degrees, cut off and not rounded: paper of 210 by 297
// gives 54.7 and so 54. The factor turns radians into degrees. A width of 0 or less gives 0 and
// avoids the division.
int16_t GWatermarkAngleWrapper::DiagonalAngle() {
  int32_t width = 0, height = 0;
  fPreview->PaperSize(&width, &height);
  if (width <= 0) return 0;
  return static_cast<int16_t>(std::atan(static_cast<double>(height) / width) * 57.29577951308232);
}

void GWatermarkAngleWrapper::InitControls() {
  // The upper limit goes in the low word and the lower one in the high word, so the spin runs from
  // 0 to 360.
  SendDlgItemMessageW(fDialog, GetControlId(4), UDM_SETRANGE, 0, MAKELPARAM(360, 0));
}

// Turns the three radio buttons into a mode: 1 for the diagonal, 0 for level text and 4 for a
// typed angle. The angle is stored with it in each case, except that a typed text that is no
// number leaves the former angle.
void GWatermarkAngleWrapper::Store() {
  GWatermarkEditFeature* edit = Edit();
  auto checked = [this](size_t index) {
    return IsDlgButtonChecked(fDialog, GetControlId(index)) == BST_CHECKED;
  };
  if (checked(0)) {
    edit->SetAngleMode(1);
    edit->SetAngle(DiagonalAngle());
  } else if (checked(1)) {
    edit->SetAngleMode(0);
    edit->SetAngle(0);
  } else if (checked(2)) {
    edit->SetAngleMode(4);
    int64_t typed = 0;
    // An angle above 360 is stored as 360; it is not wrapped round.
    if (ReadDecimal(kvwin::WindowText(GetDlgItem(fDialog, GetControlId(3))), 9, &typed))
      edit->SetAngle(static_cast<int16_t>(std::min<int64_t>(typed, 360)));
  }
}

void GWatermarkAngleWrapper::Refresh(int32_t force) {
  GWatermarkEditFeature* edit = Edit();
  // The preview counts too, because another paper size changes the diagonal.
  if (!force && !edit->AnyChanged() && !fPreview->HasChanged()) return;
  const int16_t mode = edit->AngleMode();
  // Any mode other than 0 and 1 is shown as the custom angle.
  const int checked = mode == 1 ? 0 : mode == 0 ? 1 : 2;
  CheckRadioButton(fDialog, GetControlId(0), GetControlId(1), 0);
  // The three buttons are set one by one because their ids are not consecutive: a range from 5008
  // to 5021 would take in controls of the font and size groups.
  for (int index = 0; index < 3; ++index)
    CheckDlgButton(fDialog, GetControlId(index),
                   index == checked ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
  // The diagonal is worked out afresh and not read from the copy, so the field follows the paper
  // in use.
  const int16_t shown = mode == 1 ? DiagonalAngle() : mode == 0 ? 0 : edit->Angle();
  SetDlgItemTextW(fDialog, GetControlId(3), DecimalText(shown).c_str());
  const bool custom = checked == 2;
  // The field and its spin can be used only with the custom angle; in the other modes the field
  // just shows the result.
  EnableControl(3, custom);
  EnableControl(4, custom);
  if (custom)
    SendDlgItemMessageW(fDialog, GetControlId(4), UDM_SETPOS, 0,
                        MAKELPARAM(std::clamp<int16_t>(edit->Angle(), 0, 360), 0));
}

void GWatermarkAngleWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  // Runs after SetVisibility, so that the angle field and its spin end up enabled only in the
  // custom mode.
  if (fEnabled) Refresh(1);
}

int32_t GWatermarkAngleWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL: {
      // A start of -1 removes the selection from the field.
      SendDlgItemMessageW(fDialog, GetControlId(3), EM_SETSEL, static_cast<WPARAM>(-1), 0);
      // The position is in the low word of the result and an error flag in the high word; the cast
      // keeps the position.
      const auto position =
          static_cast<int16_t>(SendDlgItemMessageW(fDialog, GetControlId(4), UDM_GETPOS, 0, 0));
      // Using the spin is itself the choice of a custom angle.
      Edit()->SetAngleMode(4);
      Edit()->SetAngle(std::clamp<int16_t>(position, 0, 360));
      Refresh(1);
      return 1;
    }
    case WM_COMMAND:
      // The field is stored only when it loses the focus. Refresh writes the field again, so
      // acting on each keystroke would disturb the number being typed.
      if (LOWORD(wParam) == GetControlId(3) && HIWORD(wParam) != EN_KILLFOCUS) return 0;
      Store();
      Refresh(1);
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom == GetControlId(3)) return 0;
      Store();
      Refresh(1);
      return 1;
    }
    default:
      return 0;
  }
}

// The dialog.

void BuildWatermarkDialog(GModalDialog* dialog, GUIContext* context) {
  // Each wrapper gets a feature of its own because each deletes its feature. They still act on one
  // record, since the features of a context share their state.
  dialog->AddWrapper(new GWMFontWrapper(new GWatermarkEditFeature(context)));
  static const GControlPair kDialogTip[] = {{6533, kNoHelp}, {0, 0}};
  AddFeatureTip(dialog, context, kDialogTip, kWatermarkDialogState, kWatermarkDialogMessage);
  dialog->AddWrapper(new GWatermarkListWrapper(new GWatermarkEditFeature(context)));
  dialog->AddWrapper(new GWatermarkSizeWrapper(new GWatermarkEditFeature(context)));
  dialog->AddWrapper(
      new GWatermarkAngleWrapper(new GWatermarkEditFeature(context), new GPreviewFeature(context)));
  static const GControlPair kFullTip[] = {{5020, kNoHelp}, {0, 0}};
  // This tip follows the two constraints that IsListFull writes whenever the list wrapper asks it.
  AddFeatureTip(dialog, context, kFullTip, kWatermarkListFullState, kWatermarkListFullMessage);
  dialog->AddWrapper(NewPreviewWrapper(context));
  dialog->BuildHelpMap();
}

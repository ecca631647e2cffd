// The watermarks: the records of pool 378, the four defaults, the editing
// feature every watermark control of a sheet shares, and the controls of
// the Watermark Details dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"

class GModalDialog;
class GPreviewFeature;
class MPersistentObject;

inline constexpr uint32_t kWatermarkListFullState = 0x4000005E;
inline constexpr uint32_t kWatermarkListFullMessage = 0x4000005F;
inline constexpr uint32_t kWatermarkDialogState = 0x400000E2;
inline constexpr uint32_t kWatermarkDialogMessage = 0x400000E3;
inline constexpr uint32_t kWatermarkEditState = 0x40000049;
inline constexpr uint32_t kWatermarkEditMessage = 0x4000004A;
// The key under which changes of the record being edited are recorded:
// no attribute of the settings carries it, so undoing them touches no
// saved record.
inline constexpr uint32_t kWatermarkCopyChange = 0x4000006F;

// The most records a pool holds.
inline constexpr int32_t kMaxWatermarks = 31;

// The edit modes.
enum : int16_t {
  kWatermarkNone = 0,     // the none record is selected
  kWatermarkNew = 1,      // a record just made with "New"
  kWatermarkNewText = 2,  // a new record whose text was edited
  kWatermarkSaved = 3,    // a saved record, unchanged
  kWatermarkChanged = 4,  // a saved record, changed
};

// The kind of a name (1112): 0 none, 1 "Confidential", 2 "Draft", 3 "SAMPLE", 999 other.
int16_t WatermarkKind(const std::u16string& name);
// The character set and face of the defaults for a code page.
void DefaultWatermarkFace(uint16_t codePage, int16_t* charSet, std::u16string* face);

// The records (attribute composites 380) of the sheet's pool, in order;
// members of other kinds are passed over.
std::vector<MPersistentObject*> WatermarkRecords(GUIContext* context);

struct GWatermarkEditState;

class GWatermarkEditFeature : public GFeature {
 public:
  explicit GWatermarkEditFeature(GUIContext* context);
  ~GWatermarkEditFeature() override;

  int16_t GetState() override;  // the dialog's state (0x400000E2)

  void Open();
  void Commit();
  void DeleteSelected();
  bool IsListFull();
  // A name no pool record carries, made from the text.
  std::u16string UniqueName(const std::u16string& text);

  int16_t Mode() const;
  void SetMode(int16_t mode);  // 0 to 4; other values are ignored

  // The pool's records (attribute composites 380), in order.
  std::vector<MPersistentObject*> Records();
  MPersistentObject* Find(const std::u16string& name);
  MPersistentObject* Pool();
  // The selected name (383), and writing it with its kind.
  std::u16string SelectedName();
  void Select(const std::u16string& name);
  bool AnyChanged();  // an attribute of the current copy changed

  // The current copy.
  std::u16string Name();
  std::u16string Text();
  std::u16string Face();
  int16_t CharSet();
  int16_t Style();
  int16_t Size();
  int16_t AngleMode();
  int16_t Angle();
  int16_t Shade();
  void Color(int16_t* red, int16_t* green, int16_t* blue);
  int16_t Origin();

  void SetName(const std::u16string& name);
  void SetText(const std::u16string& text);
  void SetFace(const std::u16string& face);
  void SetCharSet(int16_t charSet);
  void SetStyle(int16_t style);
  void SetSize(int16_t size);
  void SetAngleMode(int16_t mode);
  void SetAngle(int16_t angle);
  void SetShade(int16_t shade);
  void SetColor(int16_t red, int16_t green, int16_t blue);
  void SetOrigin(int16_t origin);

  // Of any record.
  static std::u16string RecordName(MPersistentObject* record);
  static int16_t RecordInt(MPersistentObject* record, uint32_t key, int16_t fallback);

 private:
  void AddDefaults();
  void RecordPool();
  void Edited(uint32_t key, bool changesMode);
  void WriteInt(uint32_t key, int16_t value);
  void WriteString(uint32_t key, const std::u16string& text);
  MPersistentObject* MakeNoneRecord();

  GWatermarkEditState* fState;
};

// The Effects tab's "Ed&it..." button, which runs Watermark Details.
class GWatermarkEditWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 6013
  // Takes the feature and the dialog.
  GWatermarkEditWrapper(GWatermarkEditFeature* feature, GModalDialog* dialog,
                        const GControlPair* controls = kControls);
  ~GWatermarkEditWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;
  GModalDialog* Dialog() const { return fDialogObject; }

 private:
  GWatermarkEditFeature* Edit() const { return static_cast<GWatermarkEditFeature*>(fFeature); }
  GModalDialog* fDialogObject;
};

class GWatermarkListWrapper : public GWrapper {
 public:
  // List 5002, New 5003, Delete 5004, message 5006, labels 5001 and 5005.
  static const GControlPair kControls[];
  explicit GWatermarkListWrapper(GWatermarkEditFeature* feature,
                                 const GControlPair* controls = kControls);
  ~GWatermarkListWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override;

 private:
  GWatermarkEditFeature* Edit() const { return static_cast<GWatermarkEditFeature*>(fFeature); }
  void Fill();
  void OpenEntry(int32_t index);
  void New();
  void Delete();
  void TextEdited(bool final);
  GListBoxControl fList;
};

class GWMFontWrapper : public GWrapper {
 public:
  // Face 5012, shading 5014, style 5019, colour 5027, and their labels and group.
  static const GControlPair kControls[];
  explicit GWMFontWrapper(GWatermarkEditFeature* feature, const GControlPair* controls = kControls);
  ~GWMFontWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override;

  // Adds a TrueType family's face with its character set.
  int32_t AddFace(const char16_t* face, int16_t charSet);
  // The font enumeration callback; the user value is the wrapper.
  static int EnumMethodWrapper(const void* logFont, const void* metrics, uint32_t fontType,
                               intptr_t user);
  // The texts the shade and the colour are shown as.
  static uint32_t ShadeText(int16_t shade);
  static uint32_t ColorText(int16_t red, int16_t green, int16_t blue);

 private:
  GWatermarkEditFeature* Edit() const { return static_cast<GWatermarkEditFeature*>(fFeature); }
  bool ColorPrinter();
  void DrawColorItem(const void* item);
  GComboBoxControl fFace, fShade, fStyle, fColor;
};

class GWatermarkSizeWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // edit 5016, spin 5017, label 5015
  explicit GWatermarkSizeWrapper(GWatermarkEditFeature* feature,
                                 const GControlPair* controls = kControls);
  ~GWatermarkSizeWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GWatermarkEditFeature* Edit() const { return static_cast<GWatermarkEditFeature*>(fFeature); }
  void Show();
  void StepBy(int32_t delta);
  int16_t fMaximum = 0;
  int16_t fMinimum = 0;
};

class GWatermarkAngleWrapper : public GWrapper {
 public:
  // Diagonal 5008, Horizontal 5009, "Ang&le:" 5021, edit 5022, spin 5028, group 5007.
  static const GControlPair kControls[];
  // Takes both features.
  GWatermarkAngleWrapper(GWatermarkEditFeature* feature, GPreviewFeature* preview,
                         const GControlPair* controls = kControls);
  ~GWatermarkAngleWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;
  // The paper diagonal in whole degrees.
  int16_t DiagonalAngle();

 private:
  GWatermarkEditFeature* Edit() const { return static_cast<GWatermarkEditFeature*>(fFeature); }
  GPreviewFeature* fPreview;
};

// Fills Watermark Details with its controls and builds its help map.
void BuildWatermarkDialog(GModalDialog* dialog, GUIContext* context);

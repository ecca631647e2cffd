// Custom paper sizes: the user's own sizes, kept as user forms of the
// print server and mirrored in the custom size list 276 of the settings.
// The size being edited (the scratch) lives in the constraint composite so
// that every feature watching it sees its changes; the allowed range comes
// from the limit media of the printer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "driverui/pages/feature.h"

class GCustomMediaSize;
class MPersistentObject;

// Custom sizes carry the paper ids 0x4000 to 17383.
inline bool IsCustomPaperId(int16_t id) { return id >= 0x4000 && id <= 17383; }

// The scratch size in the constraint composite.
inline constexpr uint32_t kCustomScratchKey = 0x40000019;

class GCustomPaperFeature : public GValueFeature {
 public:
  // Loads the limits (17384/17385, or 17386/17387 when setting 977 names
  // a tray that no installed input device has).
  explicit GCustomPaperFeature(GUIContext* context);
  ~GCustomPaperFeature() override;

  int16_t GetState() override;            // hidden on the later first-page tabs
  void SetValue(int16_t value) override;  // through the paper size rules
  int32_t HasChanged() override;          // 260, 276, 264 or the scratch

  void LoadScratch(int16_t id);
  void RenameScratch(const std::string& name);
  std::string GetScratchName();
  int16_t GetScratchId();
  uint32_t GetScratchWidth();
  uint32_t GetScratchHeight();
  void SetScratchWidth(uint32_t value);
  void SetScratchHeight(uint32_t value);
  bool IsScratchNameStandard();
  // A stored size has the scratch's name and its size.
  int32_t IsScratchStored();
  // Names compare without regard to case.
  GCustomMediaSize* FindStoredByName(const std::string& name);
  GCustomMediaSize* FindStoredById(int16_t id);
  void ForEachStored(const std::function<void(const std::string& name, int16_t id)>& visit);
  // Stored portrait as a user form of the printer; the store's answer.
  int32_t SaveScratch();
  void DeleteStoredScratch();
  // 0 (hundredths of an inch) or 3 (micrometres), fixed on first use from
  // the regional settings.
  int32_t GetUnit();
  void SetUnit(int32_t unit);
  uint32_t GetMinWidth() const;
  uint32_t GetMinHeight() const;
  uint32_t GetMaxWidth() const;
  uint32_t GetMaxHeight() const;
  void SetPaperSizePlain(int16_t id);

  GCustomMediaSize* Scratch();
  int16_t LimitId() const { return fLimitId; }

 private:
  MPersistentObject* StoredList();
  // Loads the dimensions of the medium of the paper id into the size, in
  // the size's own unit; without a medium the size stays.
  void LoadFromPaper(GCustomMediaSize* size, int16_t id);
  // Takes the scratch out, records it, changes it and puts it back.
  void ChangeScratch(const std::function<void(GCustomMediaSize&)>& change);

  std::unique_ptr<GCustomMediaSize> fMin;
  std::unique_ptr<GCustomMediaSize> fMax;
  int16_t fLimitId = 17384;
};

// The texts of the width and height edits. Millimetre values are in
// micrometres (unit 3), inch values in hundredths (unit 0).
std::u16string FormatCustomDimension(uint32_t value, bool inches, char16_t separator);
// The typed text (its first 15 characters) as a value clamped to the
// limits; none for a text without a number or with a negative one.
std::optional<uint32_t> ParseCustomDimension(const std::u16string& text, bool inches,
                                             char16_t separator, uint32_t minimum,
                                             uint32_t maximum);

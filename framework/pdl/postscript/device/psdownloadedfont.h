// The PostScript device's download records, their reference and its
// downloaded-font list.
#pragma once

#include <cstdint>

#include "framework/pdl/downloadedfontlist.h"
#include "framework/pipeline/text/downloadedfont.h"
#include "framework/pipeline/text/sparsebitset.h"

// What a PostScript record asks of its device beyond the memory account.
class GPSFontDevice {
 public:
  virtual ~GPSFontDevice() = default;
  // The next PostScript font id of the device (the first is 1).
  virtual uint32_t NextFontId() = 0;
  virtual void ResetFontIds() = 0;
  // Redefines the printer fonts of slot `slot` (the font number of a
  // record's name) as empty fonts of kind `kind`, and forgets the slot.
  virtual void WriteFontRemoval(int16_t slot, int32_t kind) = 0;
};

// The font number at the front of a download name ("12TTArial" is 12):
// the leading decimal digits, with an optional minus, of at most the first
// 31 characters; 0 when there are none.
int16_t PSParseFontNumber(const RWWString& name);

class GPSDownloadedFont : public GDownloadedFont {
 public:
  using GDownloadedFont::GDownloadedFont;
  ~GPSDownloadedFont() override;

  // Writes the font's removal to the printer for the slot of its name
  // (unless resident), gives the bytes back and empties the glyph set, so
  // that a font defined again in that slot gets its glyphs again.
  void Release() override;
  // The id, drawn from the device's counter on first request.
  virtual uint32_t GetFontId();
  // Restarts the device's id counter; answers 1.
  virtual int32_t ResetFontIds();

  int16_t GetFontNumber() const { return fFontNumber; }
  void SetFontNumber(int16_t n) { fFontNumber = n; }

 private:
  GPSFontDevice* FontDevice() const;

  [[maybe_unused]] int32_t fValue4 = 0;
  int16_t fFontNumber = 0;
  uint32_t fFontId = 0;
  uint32_t fOwnIdCounter = 0;  // for a record without a device
};

class GPSDownloadedFontRef : public GDownloadedFontRef {
 public:
  // A new record for the device.
  explicit GPSDownloadedFontRef(GDownloadedFontDevice* device);
  // One more use of an existing record.
  explicit GPSDownloadedFontRef(GPSDownloadedFont* record);
  ~GPSDownloadedFontRef() override;

  GPSDownloadedFontRef* Copy() const override;
  uint32_t GetFontId() { return Record()->GetFontId(); }
  int32_t ResetFontIds() { return Record()->ResetFontIds(); }
  void SetFontNumber(int16_t n) { Record()->SetFontNumber(n); }
  int16_t GetFontNumber() const { return Record()->GetFontNumber(); }

 private:
  GPSDownloadedFont* Record() const { return static_cast<GPSDownloadedFont*>(GetRecord()); }
};

class GPSDownloadedFontList : public GDownloadedFontList {
 public:
  ~GPSDownloadedFontList() override;
  // The record already downloaded for the font. Outline records also
  // follow the request value 2 of the stored request: 2 needs the second
  // angle, requested italic and weight equal; 4 the italic and weight.
  GDownloadedFontRef* Find(GFont& font) override;
  // Bitmap, outline and Type 42 records can all be given up.
  bool IsEvictable(int32_t kind) const override;
  // Every record released, then the number set emptied.
  void ReleaseAll() override;

  // The Type 1 download's numbers.
  int32_t TestNumber(uint32_t n) const { return fNumbers.Test(n); }
  void AddNumber(uint32_t n) { fNumbers.Set(n); }

 private:
  GSparseBitSet fNumbers;
  int32_t fPosition = 0;
};

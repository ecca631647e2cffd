// The record of one font downloaded to a device, and the counted reference
// through which fonts and the device share it.
#pragma once

#include <cstdint>

#include "framework/pipeline/text/sparsebitset.h"
#include "platform/rw/wstring.h"

// What a download record asks of its device: the memory account and the
// removal of a font from the printer.
class GDownloadedFontDevice {
 public:
  virtual ~GDownloadedFontDevice();
  virtual void ReserveDeviceMemory(uint32_t bytes) = 0;
  virtual void ReleaseDeviceMemory(uint32_t bytes) = 0;
  virtual void RemoveDownloadedFont(const RWWString& name) = 0;
};

class GDownloadedFont {
 public:
  // Kinds kept in the permanent value.
  static constexpr int32_t kResident = 1;
  static constexpr int32_t kBitmap = 2;
  static constexpr int32_t kOutline = 3;
  static constexpr int32_t kType42 = 4;

  explicit GDownloadedFont(GDownloadedFontDevice* device);
  GDownloadedFont(const GDownloadedFont&) = delete;
  GDownloadedFont& operator=(const GDownloadedFont&) = delete;
  virtual ~GDownloadedFont();

  virtual void ClearFresh() { fFresh = 0; }
  virtual void SetPermanent(int32_t value) { fPermanent = value; }
  // Charges the device memory account.
  virtual void AddBytes(uint32_t n);
  // The first value may hold a pointer (the resident face of kind 1).
  virtual void SetValue1(intptr_t value) { fValue1 = value; }
  // Gives the bytes back (and, unless permanent, removes the font from the
  // printer); empties the glyph set. Nothing when no bytes are charged.
  virtual void Release();
  virtual void SetDeviceFontId(int16_t id) { fDeviceFontId = id; }
  virtual int16_t AddGlyphCount(int16_t n);
  virtual void SetValue2(int32_t value) { fValue2 = value; }
  virtual void SetValue3(int32_t value) { fValue3 = value; }
  virtual void AddGlyph(uint32_t code) { fGlyphs.Set(code); }
  virtual void RemoveGlyph(uint32_t code) { fGlyphs.ClearBit(code); }
  virtual int32_t IsPermanent() const { return fPermanent; }
  virtual uint32_t GetBytes() const { return fBytes; }
  virtual int32_t IsFresh() const { return fFresh; }
  virtual intptr_t GetValue1() const { return fValue1; }
  virtual int32_t GetValue2() const { return fValue2; }
  virtual int16_t GetDeviceFontId() const { return fDeviceFontId; }
  virtual int16_t GetGlyphCount() const { return fGlyphCount; }
  virtual int32_t GetValue3() const { return fValue3; }
  virtual int32_t HasGlyph(uint32_t code) const { return fGlyphs.Test(code); }
  virtual int32_t ForEachGlyph(GSparseBitSet::Callback f, void* user) const {
    return fGlyphs.ForEach(f, user);
  }

  const RWWString* GetName() const { return &fName; }
  void SetName(const RWWString& name) { fName = name; }
  GDownloadedFontDevice* GetDevice() const { return fDevice; }

 protected:
  // Gives the bytes back to the device and empties the counts and the glyph
  // set, removing nothing from the printer (the part of Release that every
  // record shares).
  void ReleaseCounts();

 public:
  // The references' use count: 32-bit, pinned at its maximum so that it
  // never wraps (a pinned record is never deleted).
  void TakeUse();
  // Answers 1 when the last use went and the record must be deleted.
  int32_t GiveUse();
  uint32_t GetUseCount() const { return fUseCount; }

 private:
  GDownloadedFontDevice* fDevice;
  RWWString fName;
  intptr_t fValue1 = 0;
  int32_t fFresh = 1;
  int16_t fDeviceFontId = -1;
  int16_t fGlyphCount = 0;
  uint32_t fBytes = 0;
  int32_t fValue2 = 0;
  int32_t fPermanent = 0;
  int32_t fValue3 = 0;
  GSparseBitSet fGlyphs;
  uint32_t fUseCount = 0;
};

// One use of a record; the record goes with its last reference. The devices
// derive their references, which create their own record subclasses.
class GDownloadedFontRef {
 public:
  explicit GDownloadedFontRef(GDownloadedFont* record);
  GDownloadedFontRef(const GDownloadedFontRef&) = delete;
  GDownloadedFontRef& operator=(const GDownloadedFontRef&) = delete;
  virtual ~GDownloadedFontRef();

  virtual int32_t IsPermanent() const { return fRecord->IsPermanent(); }
  virtual uint32_t GetBytes() const { return fRecord->GetBytes(); }
  virtual intptr_t GetValue1() const { return fRecord->GetValue1(); }
  virtual int16_t GetDeviceFontId() const { return fRecord->GetDeviceFontId(); }
  virtual int16_t GetGlyphCount() const { return fRecord->GetGlyphCount(); }
  virtual int32_t GetValue2() const { return fRecord->GetValue2(); }
  virtual int32_t GetValue3() const { return fRecord->GetValue3(); }
  virtual int32_t HasGlyph(uint32_t code) const { return fRecord->HasGlyph(code); }
  virtual int32_t ForEachGlyph(GSparseBitSet::Callback f, void* user) const {
    return fRecord->ForEachGlyph(f, user);
  }
  virtual int32_t IsFresh() const { return fRecord->IsFresh(); }
  virtual void ClearFresh() { fRecord->ClearFresh(); }
  // A new reference to the same record.
  virtual GDownloadedFontRef* Copy() const = 0;
  virtual void SetPermanent(int32_t value) { fRecord->SetPermanent(value); }
  virtual void AddBytes(uint32_t n) { fRecord->AddBytes(n); }
  virtual void SetValue1(intptr_t value) { fRecord->SetValue1(value); }
  virtual void Release() { fRecord->Release(); }
  virtual void SetDeviceFontId(int16_t id) { fRecord->SetDeviceFontId(id); }
  virtual int16_t AddGlyphCount(int16_t n) { return fRecord->AddGlyphCount(n); }
  virtual void SetValue2(int32_t value) { fRecord->SetValue2(value); }
  virtual void SetValue3(int32_t value) { fRecord->SetValue3(value); }
  virtual void AddGlyph(uint32_t code) { fRecord->AddGlyph(code); }
  virtual void RemoveGlyph(uint32_t code) { fRecord->RemoveGlyph(code); }

  const RWWString* GetName() const { return fRecord->GetName(); }
  void SetName(const RWWString& name) { fRecord->SetName(name); }
  GDownloadedFont* GetRecord() const { return fRecord; }

 private:
  GDownloadedFont* fRecord;  // shared through its use count
};

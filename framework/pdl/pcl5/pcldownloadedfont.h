// The PCL 5 device's download records (a soft-font id, or one id per page of
// 256 codes), their reference, its downloaded-font list and its
// character-code mapper.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/pdl/pclxl/xldownloadedfont.h"
#include "framework/pipeline/text/charcodemapper.h"

// What a PCL 5 record asks of its device beyond the memory account: soft-font
// ids from the device's own counter, and the deletion of a font.
class GPclFontHost {
 public:
  static constexpr int32_t kFirstSoftFontId = 1001;

  virtual ~GPclFontHost();
  virtual int32_t NextSoftFontId() = 0;
  // The next id is kFirstSoftFontId again.
  virtual void ResetSoftFontIds() = 0;
  virtual void DeleteFont(int32_t id) = 0;
};

// Codes below the first mapped code pass unchanged; others get new codes in
// order of first use: from 0x8000 in mode 1, from 256 in mode 0.
class GPclCharCodeMapper : public GCharCodeMapper {
 public:
  // Answered when the 16-bit range of new codes is used up: the character is
  // left out.
  static constexpr uint16_t kNoCode = 0;

  GPclCharCodeMapper() = default;
  ~GPclCharCodeMapper() override;

  uint16_t Map(uint16_t code) override;
  void Reset() override;
  void AdvanceCode() override;
  // Mode 1 maps from 128, any other mode from 256.
  void SetRange(int32_t mode);

  int32_t GetMode() const { return fMode; }
  uint16_t GetFirstMappedCode() const { return fFirstMapped; }

 private:
  using Page = std::array<uint16_t, 256>;
  // Offsets from the first mapped code reach page 255 when it is 128.
  std::unique_ptr<std::array<std::unique_ptr<Page>, 256>> fPages;
  int32_t fMode = 1;
  uint16_t fFirstMapped = 128;
  bool fExhausted = false;
};

class GPclDownloadedFont : public GDownloadedFont {
 public:
  using GDownloadedFont::GDownloadedFont;
  ~GPclDownloadedFont() override;

  // Deletes the font (or each page sent) on the printer; the page ids stay,
  // so that pages go out again under the same ids.
  void Release() override;

  virtual void MarkSent() { fSent = 1; }
  virtual void SetPageDownloaded(uint16_t code) { fPages[code >> 8].downloaded = 1; }
  // The id, drawn from the device's counter on first request (0 without a
  // device to draw from).
  virtual int32_t GetSoftFontId();
  virtual int32_t GetPageSoftFontId(uint16_t code);
  // Restarts the device's id counter; answers 1.
  virtual int32_t ResetSoftFontIds();
  virtual int32_t IsPageDownloaded(uint16_t code) const { return fPages[code >> 8].downloaded; }

  int32_t IsSent() const { return fSent; }
  int32_t GetValue4() const { return fValue4; }

 private:
  struct PageId {
    int32_t id = 0;
    int32_t downloaded = 0;
  };
  int32_t DrawId();

  int32_t fValue4 = 0;
  int32_t fSoftFontId = 0;
  std::array<PageId, 256> fPages{};
  int32_t fSent = 0;
};

class GPclDownloadedFontRef : public GDownloadedFontRef {
 public:
  // A new record for the device.
  explicit GPclDownloadedFontRef(GDownloadedFontDevice* device);
  // One more use of an existing record.
  explicit GPclDownloadedFontRef(GPclDownloadedFont* record);
  ~GPclDownloadedFontRef() override;

  GPclDownloadedFontRef* Copy() const override;
  void MarkSent() { Record()->MarkSent(); }
  void SetPageDownloaded(uint16_t code) { Record()->SetPageDownloaded(code); }
  int32_t GetSoftFontId() { return Record()->GetSoftFontId(); }
  int32_t GetPageSoftFontId(uint16_t code) { return Record()->GetPageSoftFontId(code); }
  int32_t ResetSoftFontIds() { return Record()->ResetSoftFontIds(); }
  int32_t IsPageDownloaded(uint16_t code) const { return Record()->IsPageDownloaded(code); }

 private:
  GPclDownloadedFont* Record() const { return static_cast<GPclDownloadedFont*>(GetRecord()); }
};

// Finds records as the PCL XL list does (same face, style and encoding, and
// a record of the kind the font needs).
class GPclDownloadedFontList : public GXLDownloadedFontList {
 public:
  ~GPclDownloadedFontList() override;
};

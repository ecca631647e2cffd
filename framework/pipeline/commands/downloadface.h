// The face download: asks the device to download a font face ahead of the
// text that uses it. It owns its font; the device value, face name and face
// value are set by the rendering driver and neither stored nor compared.
//
// Stored part, after the GCommand part:
//   version:u32 (1) font:object-reference (nil allowed; a reference into
//   the font download table) encoding:i32
// Before it is written the font makes the face ready, so that the font
// download table saved beside the page holds it. Another version leaves
// the fields as they were.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/commands/command.h"

class GFont;

class GDownloadFace : public GCommand {
  KV_DECLARE_PERSISTENT(GDownloadFace)

 public:
  static constexpr size_t kFaceNameLength = 128;  // characters, without the terminator

  GDownloadFace();
  GDownloadFace(std::unique_ptr<GFont> font, int32_t encoding);  // key 0
  GDownloadFace(const GDownloadFace& other);                     // a copy of the font
  ~GDownloadFace() override;

  RWspace BinaryStoreSize() const override;  // + 4 + the font's reference + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 806, 601, 751
  // Same class, encodings and fonts; the command parts are not compared.
  bool IsEqualTo(const MPersistentObject* other) const override;
  int32_t MakeOwnCopy() override;                     // the font makes the face ready
  uint16_t Accept(GPeripheral* peripheral) override;  // DownloadFace

  GFont* GetFont() const { return fFont.get(); }
  void SetFont(std::unique_ptr<GFont> font);  // the same object stays held
  int32_t GetEncoding() const { return fEncoding; }
  int16_t GetDeviceValue() const { return fDeviceValue; }
  int32_t SetDeviceValue(int16_t value);
  // Copy at most 128 characters and terminate; answer 1. The buffer of
  // GetFaceName holds 129 characters.
  int32_t GetFaceName(char* out) const;
  int32_t SetFaceName(const char* name);
  int32_t GetFaceValue() const { return fFaceValue; }
  int32_t SetFaceValue(int32_t value);

  static int32_t IsLeadByte(int32_t encoding, uint8_t byte);
  static int32_t GetCharKind(int32_t encoding);

 private:
  int32_t SecureCharSize() const;
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GFont> fFont;
  int32_t fEncoding = 0;
  int16_t fDeviceValue = 0;
  char fFaceName[kFaceNameLength + 1] = {};
  int32_t fFaceValue = 0;
};

// The driver's device mode: 1,172 bytes whose public part is the system's
// 220-byte device mode and whose private part carries the settings tree,
// written by the settings-tree codec and zlib-compressed.
//
// Layout (offsets from the start, little-endian):
//   0    public part (220): name 64, spec 64:u16 (0x401), driver version
//        66:u16 (24), size 68:u16 (220), extra 70:u16 (952), fields 72:u32,
//        orientation 76, paper 78, length 80, width 82, scale 84, copies 86,
//        source 88, quality 90, color 92, duplex 94, y resolution 96,
//        TT option 98, collate 100 (i16 each), form name 102 (64),
//        log pixels 166:u16, bits per pel 168 .. panning height 216 (u32
//        each; ICM method 188, ICM intent 192)
//   220  total size:u16 (1172)      222  private header size:u16 (46)
//   224  model name (32 bytes: the low byte of each character of the
//        driver name, zero-padded)
//   256  application flags:u32      260  time-zone offset:i16 (minutes)
//   262  version:u16 (4)            264  data offset from 220:u16 (50)
//   266  compressed length:u16      268  data capacity:u16 (902)
//   270  zlib stream (902 bytes): the SettingsTreeStream (16-bit form), or
//        the generic persistence on a portable text stream
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driverui/codec/setcodec.h"
#include "platform/rw/wstring.h"

struct GSize16;
class GPrinterBase;
class GPrinterKey;
class GSettingsStore;
class RWCString;
class MPersistentObject;

namespace devmode {
inline constexpr size_t kTotalSize = 1172;
inline constexpr size_t kPublicSize = 220;
inline constexpr size_t kPrivateHeaderSize = 46;
inline constexpr size_t kPrivateDataSize = 906;
inline constexpr size_t kDriverExtra = 952;
inline constexpr size_t kDataCapacity = 902;
inline constexpr uint16_t kSpecVersion = 0x401;
inline constexpr uint16_t kDriverVersion = 24;
inline constexpr uint16_t kPrivateVersion = 4;
inline constexpr uint16_t kDataOffset = 50;
inline constexpr size_t kWorkBuffer = 4096;
inline constexpr size_t kStubSize = 152;

// Runs the private part's codec (zlib, or LZW for the older form) over
// `size` bytes into `out`, which holds `capacity`; answers the bytes
// written, 0 when the codec fails or the result does not fit.
size_t RunPrivateCodec(bool compress, bool lzw, const uint8_t* data, size_t size, uint8_t* out,
                       size_t capacity);

// Public fields.
inline constexpr size_t kDeviceName = 0, kSpec = 64, kDrvVersion = 66, kSize = 68, kExtra = 70,
                        kFields = 72;
inline constexpr size_t kOrientation = 76, kPaperSize = 78, kPaperLength = 80, kPaperWidth = 82,
                        kScale = 84;
inline constexpr size_t kCopies = 86, kDefaultSource = 88, kPrintQuality = 90, kColor = 92,
                        kDuplex = 94;
inline constexpr size_t kYResolution = 96, kTTOption = 98, kCollate = 100, kFormName = 102,
                        kLogPixels = 166;
inline constexpr size_t kBitsPerPel = 168, kICMMethod = 188, kICMIntent = 192;
// Private header.
inline constexpr size_t kTotalField = 220, kHeaderField = 222, kModelName = 224,
                        kModelNameSize = 32;
inline constexpr size_t kAppFlags = 256, kTimeZone = 260, kVersion = 262, kOffsetField = 264;
inline constexpr size_t kLengthField = 266, kCapacityField = 268, kData = 270;
static_assert(kData + kDataCapacity == kTotalSize);
static_assert(kPublicSize + kDriverExtra == kTotalSize);
static_assert(kPrivateHeaderSize + kPrivateDataSize == kDriverExtra);
static_assert(kTotalField + kDataOffset == kData);

// dmFields bits.
inline constexpr uint32_t kDmOrientation = 0x1, kDmPaperSize = 0x2, kDmPaperLength = 0x4,
                          kDmPaperWidth = 0x8;
inline constexpr uint32_t kDmCopies = 0x100, kDmDefaultSource = 0x200, kDmPrintQuality = 0x400;
inline constexpr uint32_t kDmColor = 0x800, kDmDuplex = 0x1000, kDmYResolution = 0x2000,
                          kDmCollate = 0x8000;
inline constexpr uint32_t kDmFormName = 0x10000, kDmICMMethod = 0x800000, kDmICMIntent = 0x1000000;

// Application flag bits that ask for the 220-byte public device mode.
inline constexpr uint32_t kShortDevModeFlags = 0x40100;
}  // namespace devmode

class GDevModeBase {
 public:
  explicit GDevModeBase(GSettingsStore* store);
  virtual ~GDevModeBase();
  GDevModeBase(const GDevModeBase&) = delete;
  GDevModeBase& operator=(const GDevModeBase&) = delete;

  // The printer's driver name into the model name and its name into
  // dmDeviceName, each only when it differs.
  virtual void AttachPrinter(const GPrinterKey& key);

  // The target receives the device mode: 220 public bytes for flagged
  // applications, else the whole 1,172. Answers the bytes written.
  virtual size_t CopyOut(uint8_t* target, size_t capacity);
  // An application's device mode (size bytes at dm) into this one: the
  // private settings when compatible, the public fields always. 1.
  virtual int32_t Merge(const uint8_t* dm, size_t size);
  virtual int32_t CopyFrom(const GDevModeBase& other);
  // The tree (a copy is kept) or the held one into the buffer; 0 when the
  // private part does not fit.
  virtual int32_t Pack(MPersistentObject* tree);
  virtual void SettingsToPublic(MPersistentObject* tree, uint8_t* dm);
  virtual void PublicToSettings(const uint8_t* dm, MPersistentObject* tree);
  // dmDeviceName, and the model name (offset 224), as strings.
  virtual RWWString GetDeviceName() const;
  virtual RWWString GetModelName() const;
  // 1 when dm (size bytes) carries this driver's private header of at least
  // 46 bytes: its model name, and (without the settings-tree codec) today's
  // header words.
  virtual int32_t IsCompatible(const uint8_t* dm, size_t size);
  // The compressed length written into dm's data area, or 0.
  virtual size_t WritePrivate(uint8_t* dm, MPersistentObject* tree);
  // A new tree from dm's data area (flags bit 4: LZW; bit 1: generic
  // persistence), or null.
  virtual MPersistentObject* ReadPrivate(const uint8_t* dm, uint32_t flags);
  virtual void AdjustColor();
  virtual void AdjustCollate();
  // The failed fields' DM_ bits go to *failed; the answer is 1 when valid.
  virtual int32_t Validate(const uint8_t* dm, size_t size, int32_t mode, uint32_t* failed);
  virtual int32_t IsSame(const uint8_t* dm, size_t size);
  virtual void SetDefaults();
  // 1 when dm's form name is a form of the printer.
  virtual int32_t CheckFormName(const uint8_t* dm);
  // The resolution pair (and its variant 325) of a negative (DMRES) print
  // quality: the quality records of configuration node 903 when present,
  // else the resolution list 206 (draft and low its first entry, high its
  // last, medium the one between). 0 when the quality is unknown.
  virtual int32_t ResolutionForQuality(int16_t quality, int16_t* x, int16_t* y, int16_t* variant);
  // The quality mode (902) of a resolution pair. A record that has the pair
  // and the tree's other values matches exactly; otherwise the first record
  // with the pair gives the mode and, with a tree, its other values go into
  // the tree. 0 when no record has the pair.
  virtual int32_t QualityForResolution(int16_t x, int16_t y, MPersistentObject* tree,
                                       int16_t* mode);
  // The name of a named (extra) paper source for its bin number, and back;
  // the sources are node 701 of the tree.
  virtual bool BinNameForNumber(MPersistentObject* tree, int16_t number, RWCString* name);
  virtual bool BinNumberForName(MPersistentObject* tree, const RWCString& name, int16_t* number);

  // The print-quality and form-name lookups, consecutive in slot order.
  // The resolution values (323, 324, 325) of a print quality: the first row
  // of the quality table (903) whose conditions the tree meets and whose
  // quality (902) is the one asked for, its settings applied to the tree;
  // without a table the default quality list (206) by position (-4 first
  // to -1 fourth, the last row when shorter). Outputs are written only
  // from the row taken; 1 when one was, else 0.
  virtual int32_t ApplyPrintQuality(MPersistentObject* tree, int16_t quality, int16_t* x,
                                    int16_t* y, int16_t* depth);
  // The print quality of a resolution pair: a table row that matches it and
  // the tree, else the last row that matched all but a setting, whose
  // settings then go into the tree; without a table the first default row
  // with the pair. The output is written only when answering 1.
  virtual int32_t MatchPrintQuality(MPersistentObject* tree, int16_t x, int16_t y,
                                    int16_t* quality);
  // Slots the device mode does not implement; 0.
  virtual int32_t ReservedLookup(MPersistentObject* tree, int16_t a, int16_t* b, int16_t* c,
                                 int16_t* d);
  virtual int32_t ReservedLookup(MPersistentObject* tree, int16_t a);
  // The form name of a system paper-size number: through the store's form
  // mappings and the tree's form-name list (193), else the user forms.
  virtual int32_t GetFormName(MPersistentObject* tree, int16_t systemId, RWCString* name);
  // The system paper-size number of a form name (exact bytes); 0, the
  // output untouched, when no mapping knows the form's driver id.
  virtual int32_t GetFormSystemId(MPersistentObject* tree, const RWCString& name,
                                  int16_t* systemId);

  uint8_t* GetBuffer() { return fBuffer.get(); }
  const uint8_t* GetBuffer() const { return fBuffer.get(); }
  MPersistentObject* GetTree() const { return fTree; }
  int32_t IsTakenOver() const { return fTakenOver; }
  int32_t GetEmfFlag() const { return fEmf; }
  uint32_t GetPrivateValue256() const;
  void SetPrivateValue256(uint32_t value);
  int16_t GetPrivateValue260() const;
  void SetPrivateValue260(int16_t value);
  // The stub block of document-properties mode 0x100A, written into a
  // device mode the caller owns (capacity bytes).
  static void WriteStubBlock(uint8_t* dm, size_t capacity);
  // True when dm carries this driver's header exactly.
  static bool CheckHeader(const uint8_t* dm, size_t size);

 protected:
  // A device mode from outside, read only as far as the caller's size and
  // its own dmSize and dmDriverExtra reach: the public part as dmSize holds
  // it (the DM_ bits of fields past it cleared), the private part moved to
  // offset 220 and cut to dmDriverExtra, and a compressed length that runs
  // past the data present set to 0. The rest is zero.
  struct View {
    uint8_t bytes[devmode::kTotalSize];
    size_t publicSize;
    size_t extra;
  };
  static bool MakeView(const uint8_t* dm, size_t size, View* view);
  bool IsCompatibleView(const View& view);
  // The paper size (dots) of the media list's medium at the tree's
  // orientation and resolution.
  bool MediaPaperSize(MPersistentObject* tree, int16_t paperId, GSize16* size);
  void MergeResolution(const uint8_t* dm, MPersistentObject* tree);
  void MergeCustomSize(const uint8_t* dm, MPersistentObject* tree, bool fromFields);
  int16_t CodecFlag();
  void ReplaceTree(MPersistentObject* tree);
  MPersistentObject* ConvertOlder(const uint8_t* dm);
  void WriteModelName(const RWWString& driver);
  void WriteDeviceName(const RWWString& printer);

  GSettingsStore* fStore;
  std::unique_ptr<uint8_t[]> fBuffer;
  int32_t fTakenOver = 0;
  int32_t fOwnsBuffer = 1;
  uint32_t fBufferSize = devmode::kTotalSize;
  int16_t fCodecFlag = -1;
  GSettingsCodec fCodec;
  MPersistentObject* fTree = nullptr;
  int32_t fEmf = 0;
};

class GDevMode : public GDevModeBase {
 public:
  // Takes over the printer's default device mode when it is this driver's,
  // else the defaults.
  GDevMode(GSettingsStore* store, void* printerHandle);

  int32_t TakeOverPrinterDefault(void* printerHandle);
  // The form name for the source 15 (manual form selection) and back.
  void SettingsToPublic(MPersistentObject* tree, uint8_t* dm) override;
  void PublicToSettings(const uint8_t* dm, MPersistentObject* tree) override;
  // The 1-based position of the named spooler form when it fits the device
  // and, when the stored device settings assign forms to trays, a tray
  // holds it; else 0.
  int16_t FormIndexByName(const std::u16string& name, int32_t orientation);
  // The driver id of the named form at the device mode's orientation; an
  // unlisted built-in form counts only when allowed. 0 when none.
  int16_t FormByName(const std::u16string& name, int32_t orientation, int32_t allowUnlisted);

 private:
  void Construct(void* printerHandle);
  GPrinterBase* Printer() const;
};

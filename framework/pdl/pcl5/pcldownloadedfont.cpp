// PCL 5 download records, their reference and list, and the code mapper.
#include "framework/pdl/pcl5/pcldownloadedfont.h"

namespace {
// The counter starts at 256, so the first new code in mode 1 is 0x100 + 0x7F00 = 0x8000.
constexpr uint32_t kMode1Offset = 0x7F00;
}

GPclFontHost::~GPclFontHost() = default;

GPclCharCodeMapper::~GPclCharCodeMapper() = default;

// Call this before the first Map or after a Reset: entries are stored by their distance from
// fFirstMapped, and changing it would make old entries answer for other codes.
void GPclCharCodeMapper::SetRange(int32_t mode) {
  fMode = mode;
  fFirstMapped = mode == 1 ? 128 : 256;
}

uint16_t GPclCharCodeMapper::Map(uint16_t code) {
  if (code < fFirstMapped) return code;
  const uint32_t offset = code - fFirstMapped;
  if (!fPages) fPages = std::make_unique<std::array<std::unique_ptr<Page>, 256>>();
  auto& page = (*fPages)[offset >> 8];
  if (!page) page = std::make_unique<Page>(Page{});
  // Zero marks an entry without a code yet. A refused code stores nothing, so asking again is
  // refused again.
  uint16_t& entry = (*page)[offset & 0xFF];
  if (entry != 0) return entry;
  const uint32_t next = fNextCode;
  const uint32_t mapped = fMode != 0 ? next + kMode1Offset : next + fFirstMapped - 256u;
  // New codes never wrap into the codes already handed out.
  if (fExhausted || mapped > 0xFFFF) return kNoCode;
  entry = static_cast<uint16_t>(mapped);
  AdvanceCode();
  return entry;
}

void GPclCharCodeMapper::Reset() {
  GCharCodeMapper::Reset();
  fPages.reset();
  fExhausted = false;
}

// At 0xFFFF the counter stays put and the flag is raised instead, as a 16-bit increment would wrap
// to 0.
void GPclCharCodeMapper::AdvanceCode() {
  if (fNextCode == 0xFFFF)
    fExhausted = true;
  else
    ++fNextCode;
}

GPclDownloadedFont::~GPclDownloadedFont() = default;

int32_t GPclDownloadedFont::DrawId() {
  // The font host is a separate interface of the device object, hence the cast across; with no
  // device it yields null and the id 0.
  auto* host = dynamic_cast<GPclFontHost*>(GetDevice());
  return host ? host->NextSoftFontId() : 0;
}

int32_t GPclDownloadedFont::GetSoftFontId() {
  if (fSoftFontId == 0) fSoftFontId = DrawId();
  return fSoftFontId;
}

int32_t GPclDownloadedFont::GetPageSoftFontId(uint16_t code) {
  PageId& page = fPages[code >> 8];
  if (page.id == 0) page.id = DrawId();
  return page.id;
}

int32_t GPclDownloadedFont::ResetSoftFontIds() {
  if (auto* host = dynamic_cast<GPclFontHost*>(GetDevice())) host->ResetSoftFontIds();
  return 1;
}

void GPclDownloadedFont::Release() {
  if (GetBytes() == 0) return;
  auto* host = dynamic_cast<GPclFontHost*>(GetDevice());
  if (host && IsPermanent() != kResident) {
    // A whole-font id takes precedence over the pages and is cleared, so the next download draws a
    // new one.
    if (fSoftFontId != 0) {
      host->DeleteFont(fSoftFontId);
      fSoftFontId = 0;
    } else {
      for (PageId& page : fPages) {
        if (page.id == 0) continue;
        host->DeleteFont(page.id);
        page.downloaded = 0;
      }
    }
  }
  // The counts are cleared even when nothing was deleted, for resident fonts and without a host.
  ReleaseCounts();
}

GPclDownloadedFontRef::GPclDownloadedFontRef(GDownloadedFontDevice* device)
    : GDownloadedFontRef(new GPclDownloadedFont(device)) {}
GPclDownloadedFontRef::GPclDownloadedFontRef(GPclDownloadedFont* record)
    : GDownloadedFontRef(record) {}
GPclDownloadedFontRef::~GPclDownloadedFontRef() = default;

GPclDownloadedFontRef* GPclDownloadedFontRef::Copy() const {
  return new GPclDownloadedFontRef(Record());
}

GPclDownloadedFontList::~GPclDownloadedFontList() = default;

// Tables of the binary raster-operation mappings.
#include "framework/pdl/pdlrop.h"

namespace {

// Indexed by code - 1. Each entry is the ternary code whose pattern (P) and
// destination (D) columns give the binary mix: 1 black, 2 DPon, 3 DPna, 4 Pn,
// 5 PDna, 6 Dn, 7 DPx, 8 DPan, 9 DPa, 10 PDxn, 11 D, 12 DPno, 13 P, 14 PDno,
// 15 DPo, 16 white.
constexpr uint16_t kBaseRop[16] = {0,   5,   10,  15,  80,  85,  90,  95,
                                   160, 165, 170, 175, 240, 245, 250, 255};

constexpr uint16_t kSaltorRop[16] = {204, 1,   2,   3,   84,  221, 86,  87,
                                     168, 169, 170, 171, 252, 253, 252, 51};

// Codes outside 1-16 wrap onto the table as the low four bits of code - 1.
inline unsigned Index(int32_t code) { return (static_cast<uint32_t>(code) - 1u) & 0x0Fu; }

}  // namespace

uint16_t PdlMapBinaryRasterOperation(int32_t code) { return kBaseRop[Index(code)]; }

uint16_t SaltorMapBinaryRasterOperation(int32_t code) { return kSaltorRop[Index(code)]; }

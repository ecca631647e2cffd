// The image is compressed with the library's defaults, quality 95 with the
// baseline tables, colour space chosen by the library for RGB input (gray
// for one component). The destination collects 4,096-byte blocks from the
// compressor's pool and hands each full block, and the rest at the end, to
// the output the device gave.
#include "framework/pipeline/raster/jpegrowencoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {
constexpr size_t kBlockSize = 4096;
}

struct GJpegRowEncoder::Compressor {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_destination_mgr dest;
  std::jmp_buf recovery;
  GJpegRowEncoder* owner = nullptr;
  JOCTET* block = nullptr;
};

struct JpegDestination {
  static GJpegRowEncoder::Compressor* Of(j_compress_ptr cinfo) {
    return reinterpret_cast<GJpegRowEncoder::Compressor*>(cinfo->client_data);
  }
  static void Init(j_compress_ptr cinfo) {
    auto* c = Of(cinfo);
    c->block = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBlockSize));
    c->dest.next_output_byte = c->block;
    c->dest.free_in_buffer = kBlockSize;
  }
  static boolean Empty(j_compress_ptr cinfo) {
    auto* c = Of(cinfo);
    if (!c->owner->Emit(c->block, kBlockSize)) {
      cinfo->err->msg_code = JERR_FILE_WRITE;
      (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    c->dest.next_output_byte = c->block;
    c->dest.free_in_buffer = kBlockSize;
    return TRUE;
  }
  static void Term(j_compress_ptr cinfo) {
    auto* c = Of(cinfo);
    uint32_t rest = uint32_t(kBlockSize - c->dest.free_in_buffer);
    if (rest != 0 && !c->owner->Emit(c->block, rest)) {
      cinfo->err->msg_code = JERR_FILE_WRITE;
      (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
  }
  // The standard manager would end the process; return to the recovery point.
  [[noreturn]] static void ErrorExit(j_common_ptr cinfo) {
    auto* c = reinterpret_cast<GJpegRowEncoder::Compressor*>(cinfo->client_data);
    std::longjmp(c->recovery, 1);
  }
  static void Silent(j_common_ptr, int) {}
};

GJpegRowEncoder::GJpegRowEncoder(uint16_t unit, int32_t invert) : GRowEncoder(unit, invert) {}

GJpegRowEncoder::~GJpegRowEncoder() { Abort(); }

void GJpegRowEncoder::SetJpegOutput(uint8_t* buffer, uint32_t capacity) {
  fOutput = buffer;
  fCapacity = buffer ? capacity : 0;
  fSink = nullptr;
  fOutputSize = 0;
}

void GJpegRowEncoder::SetJpegOutput(std::vector<uint8_t>* sink) {
  fSink = sink;
  fOutput = nullptr;
  fCapacity = 0;
  fOutputSize = 0;
}

bool GJpegRowEncoder::Emit(const uint8_t* data, uint32_t size) {
  if (fSink) {
    fSink->insert(fSink->end(), data, data + size);
  } else {
    if (!fOutput || fCapacity - fOutputSize < size) return false;
    std::memcpy(fOutput + fOutputSize, data, size);
  }
  fOutputSize += size;
  return true;
}

void GJpegRowEncoder::Abort() {
  if (fCompressor) {
    jpeg_destroy_compress(&fCompressor->cinfo);
    fCompressor.reset();
  }
  fCompressing = 0;
}

int32_t GJpegRowEncoder::Start() {
  fStarted = 1;
  uint32_t nextMax = fNext ? fNext->GetMaxRowBytes() : 0;
  fRaw.assign(std::max(nextMax, ComputeRowBytes()), 0);
  fMaxRowBytes = 0;
  return 1;
}

int32_t GJpegRowEncoder::ReadRow(uint8_t*, uint16_t& rowNumber, uint32_t& length,
                                 uint8_t& repeatCount, uint8_t& rowCount) {
  repeatCount = 1;
  if (fDone || !fNext) {
    length = fDone ? fOutputSize : 0;
    return 0;
  }
  fCompressor = std::make_unique<Compressor>();
  Compressor* c = fCompressor.get();
  c->owner = this;
  c->cinfo.err = jpeg_std_error(&c->err);
  c->err.error_exit = &JpegDestination::ErrorExit;
  c->err.emit_message = &JpegDestination::Silent;
  // The library returns here on any error; nothing of this frame but the
  // members is used afterwards.
  if (setjmp(c->recovery) != 0) {
    Abort();
    fDone = 1;
    length = 0;
    repeatCount = 1;
    rowCount = 1;
    return 0;
  }
  Compress(rowCount);
  fDone = 1;
  rowNumber = fRowsCompressed;
  length = fOutputSize;
  repeatCount = 1;
  return 0;
}

void GJpegRowEncoder::Compress(uint8_t& rowCount) {
  Compressor* c = fCompressor.get();
  jpeg_create_compress(&c->cinfo);
  c->cinfo.client_data = c;
  fCompressing = 1;
  GRasterRect bounds = fNext->GetBounds();
  const uint32_t width = uint32_t(std::max(0, bounds.Width()));
  const uint32_t height = uint32_t(std::max(0, bounds.Height()));
  const int components = fNext->GetBitsPerPixel() / 8;
  if (width == 0 || height == 0 || (components != 1 && components != 3)) {
    c->err.msg_code = JERR_EMPTY_IMAGE;
    (*c->err.error_exit)(reinterpret_cast<j_common_ptr>(&c->cinfo));
  }
  c->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c->cinfo);
  c->cinfo.image_width = width;
  c->cinfo.image_height = height;
  c->cinfo.input_components = components;
  c->cinfo.data_precision = 8;
  jpeg_default_colorspace(&c->cinfo);
  jpeg_set_quality(&c->cinfo, 95, TRUE);
  c->dest.init_destination = &JpegDestination::Init;
  c->dest.empty_output_buffer = &JpegDestination::Empty;
  c->dest.term_destination = &JpegDestination::Term;
  c->cinfo.dest = &c->dest;
  jpeg_start_compress(&c->cinfo, TRUE);

  fRowsCompressed = 0;
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    uint16_t number = 0;
    uint32_t got = 0;
    uint8_t repeat = 1;
    uint8_t count = 1;
    fNext->ReadRow(fRaw.data(), number, got, repeat, count);
    if (got == 0) break;
    if (fInvert) {
      for (uint32_t k = 0; k < got; ++k) fRaw[k] = uint8_t(~fRaw[k]);
    }
    // A row that stands for several image rows is written that many times.
    JSAMPROW line = fRaw.data();
    for (uint32_t r = 0; r < (repeat ? repeat : 1u); ++r) {
      if (jpeg_write_scanlines(&c->cinfo, &line, 1) != 1) break;
      ++fRowsCompressed;
      ++rowCount;
    }
  }
  if (c->cinfo.next_scanline < c->cinfo.image_height) {
    // The image ended early: what was written is not a whole image.
    c->err.msg_code = JERR_TOO_LITTLE_DATA;
    (*c->err.error_exit)(reinterpret_cast<j_common_ptr>(&c->cinfo));
  }
  jpeg_finish_compress(&c->cinfo);
  Abort();
}

// Stream holders over files and memory blocks.
#include "framework/object/os/gfileinstream.h"

#include <fstream>
#include <istream>
#include <ostream>

#include "framework/object/os/unicode.h"
#include "framework/object/persist/membuf.h"
#include "platform/rw/bstream.h"
#include "platform/rw/estream.h"
#include "platform/rw/pstream.h"
#include "platform/rw/wstring.h"

namespace {

// Host path of a framework file name: the stand-in file layer names the same
// files with slashes for backslashes.
std::string HostPath(const char16_t* name) {
  // A null name is taken as an empty one, so the string is never built from a null pointer.
  RWCString narrow;
  ToNarrowString(RWWString(name ? name : u""), narrow);
  // A name such as data\list.bin becomes data/list.bin.
  std::string path = narrow.str();
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

// Built from the bottom up: the byte stream holds a pointer to the buffer, and the virtual stream
// a reference to the byte stream.
GFileInStream::GFileInStream(const void* data, uint32_t size, int kind) {
  fBuf = std::make_unique<GMemoryInBuf>(data, size);
  fBytes = std::make_unique<std::istream>(fBuf.get());
  Layer(kind);
}

// A failed open does not throw; it leaves both streams bad, so callers must ask IsGood before
// reading.
GFileInStream::GFileInStream(const char16_t* name, int kind) {
  auto file = std::make_unique<std::filebuf>();
  bool open = file->open(HostPath(name), std::ios::in | std::ios::binary) != nullptr;
  // Moved only after opening, since the std::streambuf type of fBuf has no open().
  fBuf = std::move(file);
  fBytes = std::make_unique<std::istream>(fBuf.get());
  // A stream over an existing buffer starts out good even when the file behind it is closed, so
  // the failure has to be set by hand.
  if (!open) fBytes->setstate(std::ios::badbit);
  Layer(kind);
  // Marked here as well, because IsGood looks at the virtual stream alone.
  if (!open && fStream) fStream->setstate(RWvios::badbit);
}

GFileInStream::~GFileInStream() {
  fStream.reset();  // the virtual stream first, then the bytes under it
  fBytes.reset();
  fBuf.reset();
}

// Needs fBytes in place. Any other kind leaves fStream null: IsGood is then false, yet the byte
// stream can still be used.
void GFileInStream::Layer(int kind) {
  switch (kind) {
    case 0:
      fStream = std::make_unique<RWpistream>(*fBytes);
      break;
    case 1:
      fStream = std::make_unique<RWbistream>(*fBytes);
      break;
    case 2:
      fStream = std::make_unique<RWeistream>(*fBytes);
      break;
    default:
      break;
  }
}

RWvistream* GFileInStream::GetStream() { return fStream.get(); }

uint32_t GFileInStream::GetPosition() {
  // A seek of 0 from the current place moves nothing and returns the offset. It asks the buffer
  // directly, so an end or error state on the streams does not matter; a refused seek is reported
  // as 0.
  auto pos = fBuf->pubseekoff(0, std::ios::cur, std::ios::in);
  return pos < 0 ? 0 : static_cast<uint32_t>(pos);
}

void GFileInStream::Reserved() {}

std::istream& GFileInStream::GetByteStream() { return *fBytes; }

bool GFileInStream::IsGood() { return fStream && fStream->good(); }

GFileOutStream::GFileOutStream(void* buffer, uint32_t capacity, int kind) {
  fBuf = std::make_unique<GMemoryOutBuf>(buffer, capacity);
  fBytes = std::make_unique<std::ostream>(fBuf.get());
  Layer(kind);
}

GFileOutStream::GFileOutStream(const char16_t* name, int kind) {
  auto file = std::make_unique<std::filebuf>();
  // Truncation happens on opening, so an existing file loses its content even if nothing is
  // written afterwards.
  bool open =
      file->open(HostPath(name), std::ios::out | std::ios::trunc | std::ios::binary) != nullptr;
  fBuf = std::move(file);
  fBytes = std::make_unique<std::ostream>(fBuf.get());
  if (!open) fBytes->setstate(std::ios::badbit);
  Layer(kind);
  if (!open && fStream) fStream->setstate(RWvios::badbit);
}

// Takes ownership of the buffer. The open flag opens nothing; it only decides whether the streams
// start out bad. The buffer must not be null, as the position calls go straight to it.
GFileOutStream::GFileOutStream(std::unique_ptr<std::streambuf> buffer, bool open, int kind) {
  fBuf = std::move(buffer);
  fBytes = std::make_unique<std::ostream>(fBuf.get());
  if (!open) fBytes->setstate(std::ios::badbit);
  Layer(kind);
  if (!open && fStream) fStream->setstate(RWvios::badbit);
}

GFileOutStream::~GFileOutStream() {
  // Flushed from the top down while the lower layers still exist, so that bytes held by the
  // virtual stream can reach the buffer before it is destroyed.
  if (fStream) fStream->flush();
  fStream.reset();
  if (fBytes) fBytes->flush();
  fBytes.reset();
  fBuf.reset();
}

void GFileOutStream::Layer(int kind) {
  switch (kind) {
    case 0:
      fStream = std::make_unique<RWpostream>(*fBytes);
      break;
    case 1:
      fStream = std::make_unique<RWbostream>(*fBytes);
      break;
    case 2:
      fStream = std::make_unique<RWeostream>(*fBytes);
      break;
    default:
      break;
  }
}

RWvostream* GFileOutStream::GetStream() { return fStream.get(); }

uint32_t GFileOutStream::GetPosition() {
  auto pos = fBuf->pubseekoff(0, std::ios::cur, std::ios::out);
  return pos < 0 ? 0 : static_cast<uint32_t>(pos);
}

// Moves the buffer itself, past both streams. GetPosition then answers the new offset rather than
// a count of bytes written.
void GFileOutStream::SetPosition(uint32_t offset) { fBuf->pubseekpos(offset, std::ios::out); }

std::ostream& GFileOutStream::GetByteStream() { return *fBytes; }

bool GFileOutStream::IsGood() { return fStream && fStream->good(); }

void GFileOutStream::Flush() {
  // The upper stream goes first, so that what it passes down is covered by the second flush;
  // without a virtual stream the byte stream is still flushed.
  if (fStream) fStream->flush();
  fBytes->flush();
}

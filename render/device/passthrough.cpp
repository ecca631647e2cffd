// The pass-through sink, buffer and channel.
#include "render/device/passthrough.h"

#include <algorithm>
#include <cstring>

#include "framework/pipeline/job/jobstate.h"

namespace {
// Gathers small writes of raw printer data in a fixed buffer and hands them to the job state as
// larger pass-through commands. The channel owns one sink: a query drops a sink that does not take
// the class, an install puts in another, and writes and flushes go through to it. Held bytes share
// one target kind and context, so a change of either sends them first. The last bytes need an
// explicit flush before the buffer is destroyed.
constexpr uint16_t kPassThroughCommandId = 608;
}  // namespace

GPassThroughSink::~GPassThroughSink() = default;

void GPassThroughSink::SetHolderAndTarget(GPassThroughChannel* holder, GJobState* target) {
  fHolder = holder;
  fTarget = target;
}

GPassThroughBuffer::~GPassThroughBuffer() = default;

int32_t GPassThroughBuffer::Accepts(uint16_t classId) const {
  return classId == kPassThroughCommandId ? 1 : 0;
}

// One command takes at most 65,535 bytes: longer data goes as several
// commands rather than lose its length's high bits.
uint16_t GPassThroughBuffer::Send(const uint8_t* data, uint32_t length) const {
  GJobState* target = GetTarget();
  if (!target) return 403;
  // 70,000 bytes go as 65,535 and 4,465. A failing command ends the loop, and the pieces after it
  // are not sent.
  for (uint32_t at = 0; at < length;) {
    const uint32_t piece = std::min(length - at, kMaxCommand);
    const uint16_t code = target->SendPassThrough(
        data + at, static_cast<uint16_t>(piece), fTargetKind, static_cast<int32_t>(fContext), 1, 0);
    if (code != 0) return code;
    at += piece;
  }
  return 0;
}

uint16_t GPassThroughBuffer::Flush() {
  if (fCount == 0) return 0;
  const uint32_t count = fCount;
  // Cleared before sending, so bytes whose sending failed are not sent again by a later flush.
  fCount = 0;
  return Send(fBuffer, count);
}

uint16_t GPassThroughBuffer::Write(const uint8_t* data, uint32_t length, uint16_t targetKind,
                                   uint32_t context) {
  if (fCount != 0 && (targetKind != fTargetKind || context != fContext))
    if (uint16_t code = Flush()) return code;
  if (fCount == 0) {
    fTargetKind = targetKind;
    fContext = context;
  }
  if (length == 0) return 0;
  if (!data) return 7;
  if (length >= kDirectPiece) {
    // Held bytes were written earlier, so they must leave before the large piece to keep the
    // order.
    if (uint16_t code = Flush()) return code;
    return Send(data, length);
  }
  if (fCount + length > kCapacity)
    if (uint16_t code = Flush()) return code;
  std::memcpy(fBuffer + fCount, data, length);
  fCount += length;
  return 0;
}

GPassThroughChannel::~GPassThroughChannel() = default;

int32_t GPassThroughChannel::Query(uint16_t classId) {
  if (fSink && fSink->Accepts(classId)) return 1;
  if (fSink) {
    fSink->Flush();
    fSink.reset();
  }
  return 2;
}

void GPassThroughChannel::Install(std::unique_ptr<GPassThroughSink> sink, GJobState* target) {
  fSink = std::move(sink);
  if (fSink) fSink->SetHolderAndTarget(this, target);
}

uint16_t GPassThroughChannel::Write(const uint8_t* data, uint32_t length, uint16_t targetKind,
                                    uint32_t context) {
  return fSink ? fSink->Write(data, length, targetKind, context) : GPassThroughSink::kNotTaken;
}

uint16_t GPassThroughChannel::Flush() { return fSink ? fSink->Flush() : 0; }

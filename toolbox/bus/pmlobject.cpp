/*
 * Sends get, set and subscription requests for one PML object over a shared channel and keeps the
 * last value read or notified. The value methods go through GetRequest or SetRequest into
 * Transact, which builds one request, submits it and decodes the answer. Negative codes travel
 * back up from there, and the value calls fold them to -1 as their last step. Plain objects hold a
 * 32-bit word, while CPMLObjectBuffer overrides the reading and text calls to hold bytes. A count
 * of notification users decides when subscription requests go out, and since the destructor may
 * send one too, the channel must outlive the object.
 */
#include "toolbox/bus/pmlobject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/lebytes.h"
#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/pmlrequest.h"

namespace {

constexpr uint32_t kRequestBufferSize = 1024;
// The prefix of a set text: the string's character set.
constexpr uint8_t kTextPrefix[2] = {0x01, 0x15};
// With the two prefix bytes a set carries at most 255 bytes, one less than kPMLObjectBufferSize.
constexpr uint32_t kSetTextMax = 253;

// Values travel as the channel stores them: a little-endian word.
uint32_t WordOf(const uint8_t* bytes, uint32_t length) {
  // Bytes 2C 01 give 0x012C, which is 300. Missing high bytes count as 0, an empty answer gives 0
  // and bytes past the fourth are ignored.
  uint32_t word = 0;
  for (uint32_t i = 0; i < length && i < 4; ++i) word |= uint32_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

// The id length is clamped first, and the copy in the body uses the clamped member rather than the
// row's own length.
CPMLObject::CPMLObject(const PMLObjectEntry& row, uint16_t rowIndex, const PMLObjectLinks& links)
    : fIdLength(std::min<uint16_t>(row.fIdLength, kPMLMaxIdLength)),
      fTableType(row.fType),
      fFlags(row.fFlags),
      fRow(rowIndex),
      fValueType(row.fType),
      fLinks(links) {
  std::memcpy(fId, row.fId, fIdLength);
}

// Objects that still have users unsubscribe on the way out. Nobody is left to take the code, so it
// is dropped.
CPMLObject::~CPMLObject() {
  if (fNotificationUsers > 0) DisableRequest();
}

// Two outcomes are kept apart: the return value says whether the exchange worked, and *result
// holds what the other side answered, which may itself be negative. Callers have to check both, in
// that order.
int CPMLObject::Transact(uint8_t command, const void* data, uint32_t length, uint8_t type,
                         uint8_t* destination, uint32_t capacity, int32_t* result,
                         uint8_t* answerType) {
  if (fIdLength < 1 || fIdLength > kPMLMaxObjectId || !result) return kPMLBadRequest;
  // The request's constructor reports through ok, so it has to be checked before the request is
  // filled.
  int ok = 0;
  CIORequest request(nullptr, 0, kRequestBufferSize, fLinks.fChannel, fLinks.fCodec,
                     fLinks.fTrapSupport, &ok);
  if (!ok) return kPMLRequestFailed;
  if (!FillPMLRequest(&request, command, fId, fIdLength, static_cast<const uint8_t*>(data), length,
                      type))
    return kPMLRequestFailed;
  if (fLinks.fChannel->Submit(&request) != 1) return kPMLRequestFailed;
  if (!ReadPMLAnswer(request, command, destination, capacity, result, answerType))
    return kPMLRequestFailed;
  return 0;
}

// Only a failed exchange is reported. A negative result in the answer is ignored here, whereas
// EnableRequest passes it on.
int CPMLObject::DisableRequest() {
  if (!fLinks.fDeviceNotifications) return 0;
  int32_t result = 0;
  const int code =
      Transact(kPMLDisableNotification, nullptr, 0, fTableType, nullptr, 0, &result, nullptr);
  return code < 0 ? code : 0;
}

int CPMLObject::EnableRequest() {
  if (!fLinks.fDeviceNotifications) return 0;
  int32_t result = 0;
  const int code =
      Transact(kPMLEnableNotification, nullptr, 0, fTableType, nullptr, 0, &result, nullptr);
  return code < 0 ? code : result;
}

// Returns 1 for an accepted set and a negative code otherwise. *answerLength is written only once
// the exchange has worked, so callers start it at 0.
int CPMLObject::SetRequest(const void* data, uint32_t length, uint8_t type, uint8_t* answer,
                           uint32_t capacity, int32_t* answerLength) {
  if (!data && length) return kPMLBadRequest;
  int32_t result = 0;
  const int code = Transact(kPMLSet, data, length, type, answer, capacity, &result, nullptr);
  if (code < 0) return code;
  if (answerLength) *answerLength = result;
  return result >= 0 ? 1 : result;
}

// Returns the number of bytes answered, or a negative code from either the exchange or the answer.
int CPMLObject::GetRequest(uint8_t* destination, uint32_t capacity, uint8_t* type) {
  if (!destination || !type) return kPMLBadRequest;
  int32_t result = 0;
  const int code = Transact(kPMLGet, nullptr, 0, fTableType, destination, capacity, &result, type);
  return code < 0 ? code : result;
}

// A failed read returns before the members are touched, so the previous value and type stay in
// place.
int CPMLObject::Read() {
  uint8_t bytes[4] = {};
  uint8_t type = fTableType;
  const int length = GetRequest(bytes, sizeof bytes, &type);
  if (length < 0) return length;
  fValue = WordOf(bytes, static_cast<uint32_t>(length));
  fValueType = type;
  return 0;
}

// A word has no text: this answers success with an empty string and sends nothing.
int CPMLObject::GetString(char* buffer, uint32_t capacity, uint8_t* type) {
  if (buffer && capacity) buffer[0] = '\0';
  if (type) *type = kPMLString;
  return 0;
}

// Unlike Refresh, a failed read here also clears the held value, so a later GetCachedValue gives
// 0. The type stays that of the last good read.
int CPMLObject::GetValue(uint32_t* value, uint8_t* type) {
  const int code = Read();
  if (code < 0) fValue = 0;
  if (value) *value = fValue;
  if (type) *type = fValueType;
  return FoldPMLCode(code);
}

int CPMLObject::SetValue(const void* data, uint32_t length) {
  uint8_t answer[4] = {};
  const int code = SetRequest(data, length, fTableType, answer, sizeof answer, nullptr);
  return FoldPMLCode(code);
}

int CPMLObject::SetInteger(uint32_t value, uint32_t* answer) {
  uint8_t bytes[4];
  StoreU32(bytes, value);
  uint8_t reply[4] = {};
  int32_t replyLength = 0;
  const int code = SetRequest(bytes, sizeof bytes, fTableType, reply, sizeof reply, &replyLength);
  // A code of 0 or more means the answered length was not negative either, because SetRequest
  // returns a negative length as its code. The cast therefore cannot turn it into a huge count.
  if (answer) *answer = code < 0 ? 0 : WordOf(reply, static_cast<uint32_t>(replyLength));
  return FoldPMLCode(code);
}

int CPMLObject::Refresh() { return FoldPMLCode(Read()); }

// Only the first user sends the enable request. If that fails the count stays 0, so the next call
// tries again. Without device notifications nothing is sent, yet users are still counted.
int CPMLObject::AddNotificationUser() {
  if (!(fFlags & kPMLNotifies)) return -1;
  if (fNotificationUsers == 0) {
    const int code = EnableRequest();
    if (code < 0) return code;
  }
  ++fNotificationUsers;
  return 0;
}

int CPMLObject::ReleaseNotificationUser() {
  if (fNotificationUsers == 0) return 0;
  // The count drops before the request goes out, so it is 0 even when disabling fails. Releasing
  // with no users is a successful no-op, which keeps the unsigned count from wrapping.
  if (--fNotificationUsers == 0) return DisableRequest();
  return 0;
}

// One disable request covers however many users there were, since only the first of them had sent
// an enable.
int CPMLObject::ReleaseAllNotificationUsers() {
  const int code = fNotificationUsers > 0 ? DisableRequest() : 0;
  fNotificationUsers = 0;
  return code;
}

int CPMLObject::GetCachedString(char* buffer, uint32_t capacity, uint8_t* type) {
  return GetString(buffer, capacity, type);
}

int CPMLObject::GetCachedValue(uint32_t* value, uint8_t* type) const {
  if (value) *value = fValue;
  if (type) *type = fValueType;
  return 0;
}

int CPMLObject::StoreNotifiedValue(uint32_t* oldFlag, uint16_t, uint32_t value, uint8_t type) {
  // The old flag is handed out before it is set again, so the caller can tell that an earlier
  // notification had not been cleared yet.
  if (oldFlag) *oldFlag = fNewValue;
  fValue = value;
  fValueType = type;
  fNewValue = 1;
  return 0;
}

bool CPMLObject::MatchesId(const uint8_t* id, uint32_t length) const {
  // The lengths must be equal, so an id that is merely the beginning of another does not match.
  return id && length == fIdLength && std::memcmp(id, fId, length) == 0;
}

// Length and type change only after a good answer, so they always belong to the same read.
int CPMLObjectBuffer::Read() {
  uint8_t type = fTableType;
  const int length = GetRequest(fBuffer, sizeof fBuffer, &type);
  if (length < 0) return length;
  fBufferLength = static_cast<uint32_t>(length);
  fValueType = type;
  return 0;
}

int CPMLObjectBuffer::CopyText(char* buffer, uint32_t capacity, uint8_t* type) const {
  // A string is held behind its two-byte character set; binary data whole.
  const uint32_t skip = fValueType == kPMLString ? std::min<uint32_t>(2, fBufferLength) : 0;
  // Held bytes 01 15 followed by "Ready" are 7 long: 2 are skipped, 5 are copied, and with the
  // terminator the buffer needs at least 6. A smaller one gets -1 and is left untouched rather
  // than given cut text.
  const uint32_t length = fBufferLength - skip;
  if (!buffer || length >= capacity) return -1;
  std::memcpy(buffer, fBuffer + skip, length);
  buffer[length] = '\0';
  if (type) *type = fValueType;
  return 0;
}

int CPMLObjectBuffer::GetString(char* buffer, uint32_t capacity, uint8_t* type) {
  const int code = Read();
  if (code < 0) {
    if (buffer && capacity) buffer[0] = '\0';
    return FoldPMLCode(code);
  }
  return CopyText(buffer, capacity, type);
}

// Reports success with 0 and sends nothing, so a caller cannot use this to find out whether a
// buffered row is readable.
int CPMLObjectBuffer::GetValue(uint32_t* value, uint8_t* type) {
  if (value) *value = 0;
  if (type) *type = kPMLString;
  return 0;
}

// "job 1" goes out as 7 bytes, the prefix and 5 characters; a text of 300 is cut to 253 without an
// error. The held buffer is not updated, so GetCachedString keeps giving the last text read.
int CPMLObjectBuffer::SetText(const char* text, uint32_t length, char* out, uint32_t outCapacity) {
  if (!text && length) return -1;
  const uint32_t used = std::min(length, kSetTextMax);
  uint8_t data[2 + kSetTextMax];
  std::memcpy(data, kTextPrefix, sizeof kTextPrefix);
  if (used) std::memcpy(data + 2, text, used);
  uint8_t answer[kPMLObjectBufferSize] = {};
  int32_t answerLength = 0;
  const int code = SetRequest(data, 2 + used, kPMLString, answer, sizeof answer, &answerLength);
  if (code >= 0 && out && outCapacity) {
    const uint32_t got = static_cast<uint32_t>(answerLength);
    // An answer shorter than the prefix gives an empty text: with 1 byte, skip is 1 and copy is 0.
    // One byte of out is kept back for the terminator, which is why outCapacity must not be 0.
    const uint32_t skip = std::min<uint32_t>(2, got);
    const uint32_t copy = std::min(got - skip, outCapacity - 1);
    std::memcpy(out, answer + skip, copy);
    out[copy] = '\0';
  }
  return FoldPMLCode(code);
}

// Raw values take the text path, so they get the same prefix and the same 253-byte limit, and the
// answer is discarded.
int CPMLObjectBuffer::SetValue(const void* data, uint32_t length) {
  return SetText(static_cast<const char*>(data), length, nullptr, 0);
}

int CPMLObjectBuffer::SetInteger(uint32_t, uint32_t* answer) {
  if (answer) *answer = 0;
  return 0;
}

int CPMLObjectBuffer::GetCachedString(char* buffer, uint32_t capacity, uint8_t* type) {
  return CopyText(buffer, capacity, type);
}

// The caller owns the object. Null means either an unfilled row or no memory.
CPMLObject* CreatePMLObject(const PMLObjectEntry& row, uint16_t rowIndex,
                            const PMLObjectLinks& links) {
  if (!row.Filled()) return nullptr;
  if (row.fType == kPMLString || row.fType == kPMLBinary)
    return new (std::nothrow) CPMLObjectBuffer(row, rowIndex, links);
  return new (std::nothrow) CPMLObject(row, rowIndex, links);
}

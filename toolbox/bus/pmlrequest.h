// The 340-byte record in which a PML object hands one request to its I/O
// channel and gets the answer back in place, and the 2-byte record of the
// notification poll.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CIORequest;

inline constexpr size_t kPMLRequestRecordSize = 340;
inline constexpr size_t kPMLRequestIdCapacity = 64;
inline constexpr size_t kPMLRequestDataCapacity = 256;
inline constexpr uint8_t kPMLPollCommand = 8;

struct PMLRequestRecord {
  uint8_t fCommand = 0;  // 0, 4, 5, 6; 8 for the notification poll
  uint8_t fObjectId[kPMLRequestIdCapacity] = {};
  uint32_t fObjectIdLength = 0;
  uint8_t fAlwaysOne = 1;
  uint8_t fData[kPMLRequestDataCapacity] = {};  // value to set; on return the value read
  int32_t fResult = 0;  // out: the data length; back: the value length or a negative code
  uint8_t fValueType = 0;
  uint8_t fCommandCopy = 0;  // an answer counts only when it equals fCommand
};

// Exactly kPMLRequestRecordSize bytes each way; false for any other size.
bool EncodePMLRequestRecord(const PMLRequestRecord& record, uint8_t* out, size_t size);
bool DecodePMLRequestRecord(const uint8_t* in, size_t size, PMLRequestRecord* record);

// The record of one request: the id is copied when it has at most 64 bytes
// and the data when it has at most 256 (the lengths are recorded as given).
PMLRequestRecord FillPMLRequestRecord(uint8_t command, const uint8_t* id, uint32_t idLength,
                                      const uint8_t* data, uint32_t dataLength, uint8_t valueType);

// Reads the answer a channel wrote into the record's bytes: exactly 340
// bytes, both command bytes equal to `expected`, a result (read unsigned) no
// larger than the capacity or the data field. Copies the data and gives out
// the result and the type; false is a missing answer.
bool ReadPMLAnswer(const uint8_t* in, size_t size, uint8_t expected, uint8_t* destination,
                   uint32_t capacity, int32_t* result, uint8_t* type);

// The same on an I/O request: the filled record becomes the request's data
// (it needs a capacity of 340), and the answer is read back from it.
int FillPMLRequest(CIORequest* request, uint8_t command, const uint8_t* id, uint32_t idLength,
                   const uint8_t* data, uint32_t dataLength, uint8_t valueType);
bool ReadPMLAnswer(const CIORequest& request, uint8_t expected, uint8_t* destination,
                   uint32_t capacity, int32_t* result, uint8_t* type);

// The notification poll's record, and whether an answer to it counts.
std::array<uint8_t, 2> PMLPollRecord();
bool IsPMLPollAnswer(const uint8_t* in, size_t size);

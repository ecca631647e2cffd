#pragma once

// The live PML objects of a status session. Each filled row of the model's
// object table becomes one object: it remembers the last value read or
// notified and reads, sets and (un)subscribes itself through the session's
// channel. Strings and binary data (value types 4 and 5) are held in a
// 256-byte buffer by CPMLObjectBuffer.

#include <cstdint>

#include "toolbox/bus/pmlcodec.h"
#include "toolbox/bus/pmltables.h"

class CIOChannel;

inline constexpr int kPMLObjectIdCapacity = 20;
inline constexpr uint32_t kPMLObjectBufferSize = 256;

// A failed request or a missing answer, whatever the channel stored.
inline constexpr int kPMLRequestFailed = -9;
inline constexpr int kPMLBadRequest = -3;

// The codes of the value operations reach callers folded: any failure is -1
// and anything else success. Codes past -12 are failures too.
constexpr int FoldPMLCode(int code) { return code < 0 ? -1 : 0; }

// The session's shared pieces an object sends its requests with (not owned).
struct PMLObjectLinks {
  CIOChannel* fChannel = nullptr;
  void* fCodec = nullptr;
  void* fTrapSupport = nullptr;
  // Whether the channel's kind carries device notifications; without them
  // enabling and disabling send nothing.
  bool fDeviceNotifications = false;
};

class CPMLObject {
 public:
  CPMLObject(const PMLObjectEntry& row, uint16_t rowIndex, const PMLObjectLinks& links);
  CPMLObject(const CPMLObject&) = delete;
  CPMLObject& operator=(const CPMLObject&) = delete;
  virtual ~CPMLObject();

  virtual int GetString(char* buffer, uint32_t capacity, uint8_t* type);
  virtual int GetValue(uint32_t* value, uint8_t* type);
  virtual int SetValue(const void* data, uint32_t length);
  virtual int SetInteger(uint32_t value, uint32_t* answer);
  virtual int Refresh();
  int AddNotificationUser();
  int ReleaseNotificationUser();
  int ReleaseAllNotificationUsers();
  virtual int GetCachedString(char* buffer, uint32_t capacity, uint8_t* type);
  int GetCachedValue(uint32_t* value, uint8_t* type) const;
  int StoreNotifiedValue(uint32_t* oldFlag, uint16_t index, uint32_t value, uint8_t type);
  void ClearNewValue() { fNewValue = 0; }
  uint16_t GetIndex() const { return fRow; }
  bool HasNotificationUsers() const { return fNotificationUsers > 0; }
  uint32_t HasNewValue() const { return fNewValue; }
  uint16_t GetAccessFlags() const { return fFlags; }
  uint8_t GetValueType() const { return fValueType; }
  bool MatchesId(const uint8_t* id, uint32_t length) const;

  const uint8_t* Id() const { return fId; }
  uint16_t IdLength() const { return fIdLength; }
  uint8_t TableType() const { return fTableType; }

 protected:
  // The four requests; each answers as the command does (see the .cpp).
  int DisableRequest();
  int EnableRequest();
  int SetRequest(const void* data, uint32_t length, uint8_t type, uint8_t* answer,
                 uint32_t capacity, int32_t* answerLength);
  int GetRequest(uint8_t* destination, uint32_t capacity, uint8_t* type);
  // Reads the object into its value (the buffered kind into its buffer).
  virtual int Read();

  uint8_t fId[kPMLObjectIdCapacity] = {};
  uint16_t fIdLength = 0;
  uint8_t fTableType = 0;
  uint16_t fFlags = 0;
  uint16_t fRow = 0;
  uint32_t fValue = 0;
  uint8_t fValueType = 0;
  uint16_t fNotificationUsers = 0;
  uint32_t fNewValue = 0;
  PMLObjectLinks fLinks;

 private:
  int Transact(uint8_t command, const void* data, uint32_t length, uint8_t type,
               uint8_t* destination, uint32_t capacity, int32_t* result, uint8_t* answerType);
};

class CPMLObjectBuffer final : public CPMLObject {
 public:
  using CPMLObject::CPMLObject;

  int GetString(char* buffer, uint32_t capacity, uint8_t* type) override;
  int GetValue(uint32_t* value, uint8_t* type) override;
  // The string 0x01 0x15 + text is set (at most 253 characters of the text);
  // the answer's text is copied out when an out buffer is given.
  int SetText(const char* text, uint32_t length, char* out, uint32_t outCapacity);
  int SetValue(const void* data, uint32_t length) override;
  int SetInteger(uint32_t value, uint32_t* answer) override;
  int GetCachedString(char* buffer, uint32_t capacity, uint8_t* type) override;

  const uint8_t* Buffer() const { return fBuffer; }
  uint32_t BufferLength() const { return fBufferLength; }

 protected:
  int Read() override;

 private:
  int CopyText(char* buffer, uint32_t capacity, uint8_t* type) const;

  uint8_t fBuffer[kPMLObjectBufferSize] = {};
  uint32_t fBufferLength = 0;
};

// An object of the row's kind: buffered for strings and binary data.
CPMLObject* CreatePMLObject(const PMLObjectEntry& row, uint16_t rowIndex,
                            const PMLObjectLinks& links);

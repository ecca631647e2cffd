// The sample extension library that the extension tests register: what a
// test can ask it and set in it besides the interface itself.
#pragma once

#include <cstdint>

// Ways to make the sample hostile (KvSample_SetHostile, bits).
enum : uint32_t {
  kSampleOtherVersion = 1,   // every table query answers 5
  kSampleUnterminated = 2,   // the record's name fills its field without an end
  kSampleManyDevices = 4,    // the input list claims 0xFFFF devices
  kSampleNullNames = 8,      // the trays have no names
  kSampleLongSettings = 16,  // 70 bytes of initial settings
  kSampleGrowingPages = 32,  // each page count answers one more than the last
  kSampleFailingBegin = 64,  // begin answers 1
  kSampleSettings51 = 128,   // 51 bytes of initial settings
  kSampleNullData = 256,     // get data answers 0 with no data
};

// What the sample saw (reset by KvSample_SetHostile).
struct KvSampleLog {
  int registered;
  int unregistered;
  int begins;
  int ends;
  int dataAsked;
  int dataFreed;
  int pagesAsked;
  int uiDestroyed;
  uint16_t setSettingsResult;  // the last _KVDrv_UISetExtSettings@16 answer
  uint16_t uiValueResult;      // the last _KVDrv_UIGetValue@12 answer
  uint16_t uiValue;
  int addOnsMade;
  int addOnsBack;
  int seenCount;       // commands the add-on saw
  uint32_t seen[512];  // their class ids, in order
};

using KvSampleSetHostileFn = void (*)(uint32_t bits);
using KvSampleLogFn = const KvSampleLog* (*)();

// The texts the sample hands out.
inline constexpr const char* kSampleIdentifier = "KV.SAMPLE.1";
inline constexpr const char* kSampleFile = "kvsampleext.so";
inline constexpr const char* kSampleInitialSettings = "SMPL01";
inline constexpr const char* kSampleUISettings = "SMPL02";

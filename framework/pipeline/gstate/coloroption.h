// The job's colour options: single-choice graphics-state attributes that
// one peripheral handler each receives, and the lookups that turn a choice
// into the device value of the printer's configuration.
//
// Stored part of every option, after the GStateAttribute part (binary
// stream and file alike):
//   version:u32 (1) choice:u32
// A version other than 1 ends the part after the version word. GHalftone
// and GHalftoneEnhanced share class id 790; the factory creates a
// GHalftoneEnhanced for it (RegisterColorOptionClasses enters it first).
#pragma once

#include <cstdint>

#include "framework/pipeline/gstate/stateattr.h"

class GCountedPtr;

// Lists of the configuration that map a choice to a device value.
inline constexpr uint32_t kColorMapList = 537;
inline constexpr uint32_t kHalftoneList = 533;
inline constexpr uint32_t kNeutralGraysList = 543;
inline constexpr uint32_t kEdgeControlList = 545;
inline constexpr uint32_t kSRGBList = 552;

// The device value associated with the choice, 0 when the list or the
// association is missing.
uint16_t MapColorMapChoice(const GCountedPtr& configuration, uint16_t choice);
uint16_t MapHalftoneChoice(const GCountedPtr& configuration, uint16_t choice);
uint16_t MapNeutralGraysChoice(const GCountedPtr& configuration, uint16_t choice);
uint16_t MapEdgeControlChoice(const GCountedPtr& configuration, uint16_t choice);
uint16_t MapSRGBColorChoice(const GCountedPtr& configuration, uint16_t choice);
uint16_t MapSRGBExtensionChoice(const GCountedPtr& configuration, uint16_t choice);

class GColorOption : public GStateAttribute {
 public:
  GColorOption(int32_t choice, const uint32_t* key) : GStateAttribute(key), fChoice(choice) {}
  GColorOption(const GColorOption& other) = default;
  GColorOption& operator=(const GColorOption& other) = default;
  ~GColorOption() override;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 754, 753, 751
  // Same IsA and same choice; keys are not compared.
  bool IsEqualTo(const MPersistentObject* other) const override;

  // After Accept, in this order.
  virtual uint16_t MapChoice(const GCountedPtr& configuration) = 0;
  virtual uint16_t GetChoice() const = 0;

 protected:
  int32_t fChoice;  // the low 16 bits are the choice
};

#define KV_COLOR_OPTION(X, DEFAULT_CHOICE)                                         \
  class X : public GColorOption {                                                  \
    KV_DECLARE_PERSISTENT(X)                                                       \
                                                                                   \
   public:                                                                         \
    static constexpr int32_t kDefaultChoice = DEFAULT_CHOICE;                      \
    X() : GColorOption(kDefaultChoice, nullptr) {}                                 \
    X(int32_t choice, const uint32_t* key) : GColorOption(choice, key) {}          \
    X(const X& other) = default;                                                   \
    X& operator=(const X& other) = default;                                        \
    bool IsKindOf(RWClassID id) const override;                                    \
    uint32_t Accept(GPeripheral* peripheral) override;                             \
    uint16_t MapChoice(const GCountedPtr& configuration) override;                 \
    uint16_t GetChoice() const override { return static_cast<uint16_t>(fChoice); } \
  };

KV_COLOR_OPTION(GColorMap, 15)
KV_COLOR_OPTION(GHalftone, 40)
KV_COLOR_OPTION(GHalftoneEnhanced, 40)
KV_COLOR_OPTION(GNeutralGrays, 70)
KV_COLOR_OPTION(GEdgeControl, 93)
KV_COLOR_OPTION(GSRGBColor, 98)
KV_COLOR_OPTION(GSRGBExtension, 100)
#undef KV_COLOR_OPTION

// Enters the options and the Tintwise attributes in the class factory,
// GHalftoneEnhanced before GHalftone.
void RegisterColorOptionClasses();

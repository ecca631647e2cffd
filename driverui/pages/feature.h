// The feature models of the property pages: where an option's value lives
// in the settings and whether it is available. A feature's state is 0
// (shown and enabled), 1 (shown, disabled) or 2 (hidden); the constraint
// rules keep constrained features' states in composite 283.
#pragma once

#include <cstdint>

class GUIContext;

// The state values of the constraint convention.
inline constexpr int16_t kStateEnabled = 0;
inline constexpr int16_t kStateDisabled = 1;
inline constexpr int16_t kStateHidden = 2;

class GFeature {
 public:
  explicit GFeature(GUIContext* context) : fContext(context) {}
  GFeature(const GFeature&) = delete;
  GFeature& operator=(const GFeature&) = delete;

  virtual ~GFeature() = default;  // 0
  virtual int16_t GetState();     // 1: 0
  virtual uint32_t LockFlags();   // 2: the context's lock flags

  GUIContext* Context() const { return fContext; }

 protected:
  GUIContext* fContext;
};

// A feature with a settings key of its own (a 16-bit value).
class GValueFeature : public GFeature {
 public:
  GValueFeature(GUIContext* context, uint32_t key) : GFeature(context), fKey(key) {}

  virtual void SetValue(int16_t value);  // 3: recorded write of the key
  virtual int32_t HasChanged();          // 4: the current action changed the key
  virtual int16_t GetValue();            // 5: 0 when absent

  uint32_t Key() const { return fKey; }

 protected:
  uint32_t fKey;
};

// A value feature whose state is the constraint state under its state key
// in composite 283 (0 when absent), as the constraint rules write it.
class GConstrainedFeature : public GValueFeature {
 public:
  GConstrainedFeature(GUIContext* context, uint32_t key, uint32_t stateKey)
      : GValueFeature(context, key), fStateKey(stateKey) {}
  int16_t GetState() override;
  uint32_t StateKey() const { return fStateKey; }

 private:
  uint32_t fStateKey;
};

// A value feature bounded by a range attribute of the printer configuration.
class GRangeFeature : public GValueFeature {
 public:
  GRangeFeature(GUIContext* context, uint32_t key, uint32_t rangeKey)
      : GValueFeature(context, key), fRangeKey(rangeKey) {}
  // Of the configuration's range attribute; 0 when it is absent. The
  // range's value is the configuration's default.
  int16_t Maximum();
  int16_t Minimum();
  int16_t Default();
  // The settings' value of the feature's key.
  int16_t Current();
  uint32_t RangeKey() const { return fRangeKey; }

 private:
  uint32_t fRangeKey;
};

// Whether an installed input tray offers a paper id (list 978 against the
// installed input devices of composite 90).
class MediaTrayCheck {
 public:
  explicit MediaTrayCheck(GUIContext* context) : fContext(context) {}
  bool IsOffered(int16_t paperId) const;

 private:
  GUIContext* fContext;
};

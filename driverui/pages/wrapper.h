// Control wrappers: bind a feature model to the dialog controls of a
// (control id, help id) list and keep them shown, enabled and filled as
// the model's state and value say.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/window/winuser.h"

class GFeature;

// One pair of a control list; a list ends with a pair whose control id is 0.
struct GControlPair {
  uint32_t controlId;
  int32_t helpId;  // -1: no help topic
};
inline constexpr int32_t kNoHelp = -1;

class GWrapper {
 public:
  // Copies the list up to and with its end pair.
  GWrapper(GFeature* feature, const GControlPair* controls);
  GWrapper(const GWrapper&) = delete;
  GWrapper& operator=(const GWrapper&) = delete;

  virtual ~GWrapper();                                                    // 0
  virtual void Update(int32_t force);                                     // 1
  virtual int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam);  // 2
  virtual void InitControls();                                            // 3
  virtual bool OwnsWindow(HWND window);                                   // 4
  virtual bool OwnsControlId(uint32_t id);                                // 5
  virtual bool IsSame(const GWrapper* other);                             // 6
  virtual const GControlPair* GetControlIds();                            // 7
  virtual void Refresh(int32_t force) = 0;                                // 8
  virtual void Store() = 0;                                               // 9
  virtual void UpdateState() = 0;                                         // 10
  virtual void SetVisibility(int16_t state);                              // 11
  virtual void EnableAll(int32_t flag);                                   // 12
  virtual void EnableControl(size_t index, int32_t flag);                 // 13
  virtual void ShowAll(int32_t flag);                                     // 14
  virtual void ShowControl(size_t index, int32_t flag);                   // 15
  virtual HWND GetDialogWindow();                                         // 16

  // Binds the wrapper to the dialog and runs InitControls.
  void Attach(HWND dialog);
  uint16_t GetControlId(size_t index) const;
  size_t ControlCount() const { return fControls.size() - 1; }
  GFeature* Feature() const { return fFeature; }

 protected:
  HWND fDialog = nullptr;
  bool fShown = true;
  bool fEnabled = true;
  bool fShownKnown = false;
  bool fEnabledKnown = false;
  std::vector<GControlPair> fControls;  // with the end pair
  GFeature* fFeature;
};

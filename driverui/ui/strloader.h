// Turns display strings into text: a display string's own text, or the
// string with its id from the module it names or from the resource module.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

class GDisplayString;

class GDisplayStringLoader {
 public:
  GDisplayStringLoader(HMODULE module, const GDisplayString* current);
  virtual ~GDisplayStringLoader() = default;

  std::u16string Resolve() const;
  std::u16string ResolveFor(const GDisplayString* string);

  // The characters loaded (0 on failure or without a module); at most 255.
  static int LoadFromModule(HMODULE module, UINT id, std::u16string* text);
  // The module is loaded for its resources alone, for this one string, and
  // only when it is a plain file name; it is looked for in this library's
  // own folder.
  static int LoadFromLibrary(const std::u16string& name, UINT id, std::u16string* text);

 private:
  HMODULE fModule;
  const GDisplayString* fCurrent;
};

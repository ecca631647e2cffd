// The printer's XML helper file: the component it names and its five rule
// lists, and the variables and states its state rules leave behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/xmldom.h"
#include "platform/win32/base/windef.h"

using XmlDomNodeList = std::vector<XmlDomNode>;

// Rule states: what the state rules leave for an item.
inline constexpr INT kXmlStateEnabled = 0, kXmlStateHidden = 1, kXmlStateDisabled = 2;
inline constexpr size_t kXmlValueChars = 256, kXmlOptionChars = 64;

class CXmlHelperFile {
 public:
  CXmlHelperFile() = default;
  ~CXmlHelperFile();
  CXmlHelperFile(const CXmlHelperFile&) = delete;
  CXmlHelperFile& operator=(const CXmlHelperFile&) = delete;

  // Loads the file at `path`; 1 when it names the component and has its
  // features and macros. A failure leaves `loaded` 0 and no document.
  INT Load(LPCWSTR path);
  // The same from the file's text in memory.
  INT LoadText(std::string_view text);
  // Lets the document and its lists go (the document sheet's end).
  void Release();

  // 1 and the node when a node of the list has a `name` child whose text
  // equals `name` ignoring case.
  static INT FindNodeByName(const XmlDomNodeList& list, LPCWSTR name, XmlDomNode* node);
  // 1 when the query could be made: with a value, the `path` element below
  // `sw` whose `name` descendant equals the value ignoring case (or none);
  // without one, the first `path` element.
  static INT FindCase(const XmlDomNode& sw, const char* path, LPCWSTR value, XmlDomNode* node);

  std::unique_ptr<XmlDomDocument> document;
  XmlDomNode componentNode;
  XmlDomNodeList macroList, featureList, eventList, presetList, groupList;
  INT loaded = 0;
  LPWSTR filePath = nullptr;
  WCHAR mediaTypeValue[kXmlValueChars] = {};
  WCHAR qualityGroupValue[kXmlValueChars] = {};
  WCHAR qualityImportValue[kXmlValueChars] = {};
  INT photoPaperState = kXmlStateDisabled;
  INT glossmarkChoice = 0;
  INT qualityGroupState = kXmlStateEnabled;
  INT qualityOptionStates[6] = {};
  INT selectedQualityOption = 0;
  WCHAR resolutionOption[kXmlOptionChars] = {};
  WCHAR quickgrainOption[kXmlOptionChars] = {};
  INT turboState = 0;
  INT turboOff = 1;
  WCHAR printQualityOption[kXmlOptionChars] = {};
  WCHAR lpiOption[kXmlOptionChars] = {};

 private:
  template <class Read>
  INT Use(Read read);
};

// The path of the helper file that the driver names: only a plain file
// name is taken, and only in the folder of `driverFile` (a Windows path of
// one of the driver's files). False for a name with a folder, a drive, a
// parent step or no characters.
bool HelperFilePathInDriverFolder(LPCWSTR driverFile, LPCWSTR name, std::u16string* path);

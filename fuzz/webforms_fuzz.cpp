// Arbitrary printer records and printer-information documents through the
// web forms: whatever the texts hold, the page that a browser's HTML parser
// reads gives back every value as its field, and the document as the usage
// form's one field.
//
// Input: byte 0 picks which records are given (bit 0 hardware, bit 1 device
// identifier, bit 2 counter block, bit 3 engine); then four texts (model,
// serial number, firmware, device identifier), each a length byte and that
// many bytes made printable ('"', '&', '<' and '>' included); the rest is
// the document, printable as well.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/webforms.h"
#include "toolbox/bus/busrecords.h"

namespace {

std::string Printable(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(0x20 + p[i] % 95);
  return s;
}

std::string ReadPage(const std::string& path) {
  std::ifstream in(KvHostPath(KvAnsiToWide(path)), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  std::string out;
  for (size_t i = 0; i < page.size(); ++i)
    if (!(page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n')) out += page[i];
  return out;
}

// The name and value of every input element, as the HTML parser reads them.
std::multimap<std::string, std::string> Inputs(const std::string& page) {
  std::multimap<std::string, std::string> out;
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), "page.htm", nullptr,
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (!doc) std::abort();
  for (xmlNode* node = xmlDocGetRootElement(doc); node;) {
    if (node->type == XML_ELEMENT_NODE &&
        std::strcmp(reinterpret_cast<const char*>(node->name), "input") == 0) {
      xmlChar* name = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
      xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>("value"));
      out.emplace(name ? reinterpret_cast<const char*>(name) : "",
                  value ? reinterpret_cast<const char*>(value) : "");
      xmlFree(name);
      xmlFree(value);
    }
    if (node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next) node = node->parent;
    if (node) node = node->next;
  }
  xmlFreeDoc(doc);
  return out;
}

void Expect(const std::multimap<std::string, std::string>& inputs, const char* name,
            const std::string& value) {
  auto it = inputs.find(name);
  if (it == inputs.end() || it->second != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t given = data[0];
  size_t at = 1;
  std::string texts[4];
  for (std::string& text : texts) {
    if (at >= size) break;
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    text = Printable(data + at + 1, n);
    at += 1 + n;
  }
  const std::string document = at < size ? Printable(data + at, size - at) : std::string();
  // The records keep their texts within their fields, NUL-ended.
  uint8_t hardware[240] = {}, deviceId[262] = {}, block[514] = {}, engine[200] = {};
  std::memcpy(hardware + 40, texts[0].data(), std::min<size_t>(texts[0].size(), 63));
  std::memcpy(hardware + 8, texts[1].data(), std::min<size_t>(texts[1].size(), 31));
  std::memcpy(hardware + 104, texts[2].data(), std::min<size_t>(texts[2].size(), 63));
  std::memcpy(deviceId + 1, texts[3].data(), std::min<size_t>(texts[3].size(), 260));
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 7 + given);
  PrinterPortInfo printer{};
  std::strcpy(printer.fRealName, "kv corvid 4400 PCL6");
  char path[300] = {};
  if (!WriteWebAnalysisForm(given & 1 ? hardware : nullptr, given & 2 ? deviceId : nullptr,
                            given & 4 ? block : nullptr, &printer, given & 8 ? engine : nullptr,
                            path, sizeof path))
    std::abort();
  const auto inputs = Inputs(ReadPage(path));
  const std::string model = (given & 1) ? texts[0].substr(0, 63) : std::string();
  Expect(inputs, "printer_model", model.empty() ? printer.fRealName : model);
  if ((given & 1) && !texts[1].empty()) Expect(inputs, "serial_no.", texts[1].substr(0, 31));
  if (given & 1) Expect(inputs, "firmwareversion.", texts[2].substr(0, 63));
  if ((given & 2) && !texts[3].empty()) Expect(inputs, "device_id", texts[3].substr(0, 260));

  // The usage form carries the document whole.
  char folder[256] = {};
  GetTempPathA(sizeof folder, folder);
  // One name a process: test runs side by side share the temporary folder.
  static const std::string file =
      std::string(folder) + "kvwebforms-ugt-" + std::to_string(::getpid()) + ".xml";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KvAnsiToWide(kUsageKey).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    std::abort();
  const std::u16string wide = KvAnsiToWide(file);
  RegSetValueExW(key, u"XMLFilename", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 static_cast<DWORD>(2 * (wide.size() + 1)));
  RegDeleteValueW(key, u"Enabled");
  RegCloseKey(key);
  WriteTextFile(file.c_str(), document);
  kvwin::ResetShell();
  if (!OpenUsageForm(WebServiceAddress(WebService::kUsageReport))) std::abort();
  const auto calls = kvwin::ShellCalls();
  if (calls.empty()) std::abort();
  std::string expected = document;
  const size_t tag = expected.find("<Access_Method>");
  if (tag != std::string::npos) expected.insert(tag + 15, "usagetrail");
  Expect(Inputs(ReadPage(calls.back().fFile)), "XML_string", "\n" + expected);
  DeleteTemporaryPages();
  ::unlink(file.c_str());
  return 0;
}

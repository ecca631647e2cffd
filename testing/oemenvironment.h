// A world for the rendering plug-in's tests: device modes, a job record and
// printer-description features that a test sets, and shared helpers that
// record how they were called.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oem/render/jobenvironment.h"
#include "support/utf8.h"

// Sources of a job submitted on 7 March 2004 at 09:05:02 (UTC), an hour
// behind local time, on a printer whose every value can be had.
class KvFakeJobEnvironment : public JobEnvironment {
 public:
  // On failure out is left untouched, so values the caller put there beforehand survive.
  bool ReadSettings(JobSettings& out) override {
    if (!haveSettings) return false;
    out = settings;
    return true;
  }
  // The copy goes to a member of its own, so a later ReadSettings still gives the test's settings
  // and not what was stored.
  void StoreRetentionWords(const JobSettings& s) override { stored = s; }
  std::u16string CleanJobTitle(std::u16string_view title, const char*) override {
    // Keeps the first 16 UTF-16 units: a title of 20 loses its last four, a shorter one passes
    // whole. The second argument has no influence.
    return std::u16string(title.substr(0, 16));
  }
  bool JobRecord(JobRecordFacts& out) override {
    if (!haveJob) return false;
    out = job;
    return true;
  }
  bool PluginVersion(FileVersionFacts& out) override {
    // Filled before havePlugin is consulted, so out holds these numbers even when the call reports
    // failure.
    out = {0x00040002, 0x00010003};
    return havePlugin;
  }
  bool DriverVersion(FileVersionFacts& out) override {
    out = {0x00050002, 0x0E5B0000};
    return true;
  }
  bool ProductName(std::u16string& out) override {
    out = u"Test System";
    return true;
  }
  bool OsVersion(OsVersionFacts& out) override {
    out = os;
    return true;
  }
  bool DomainName(std::u16string& out) override {
    out = domain;
    // An empty domain stands for a failed lookup, which needs no flag of its own.
    return !domain.empty();
  }
  bool ToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME& local) override {
    local = utc;
    // Only the hour moves, without a carry into the day: 9 becomes 10, but 23 would give 24 on the
    // same date.
    local.wHour = WORD(utc.wHour + 1);
    return true;
  }
  bool PortName(std::u16string& out) override {
    out = port;
    return true;
  }
  bool MediaTypes(std::vector<std::pair<DWORD, std::u16string>>& out) override {
    out = media;
    return true;
  }
  std::optional<std::vector<uint8_t>> PrinterData(std::u16string_view name) override {
    auto it = printerData.find(std::u16string(name));
    // A missing name gives nullopt, while a name mapped to an empty vector counts as present with
    // no bytes.
    if (it == printerData.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<uint8_t>> PerUserValue(std::u16string_view name) override {
    auto it = perUser.find(std::u16string(name));
    if (it == perUser.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> GpdOption(const char* feature) override {
    // The lookup builds a std::string from feature, so it must not be null.
    auto it = gpd.find(feature);
    if (it == gpd.end()) return std::nullopt;
    return it->second;
  }
  std::string ToAnsi(std::u16string_view text) override { return kvutf8::Utf16ToUtf8(text); }
  void ReplaceUndisplayableChars(std::u16string&, const char* encoding) override {
    // The text stays as it was; only the encoding of the latest call is kept, and it must not be
    // null.
    replacedWith = encoding;
  }
  bool JobRetentionAllowed(const JobSettings&) override { return retentionAllowed; }
  bool ShowManualDuplexDialog(const std::vector<uint8_t>& block) override {
    manualDuplexDialogs.push_back(block);
    return true;
  }

  bool haveSettings = true;
  JobSettings settings;
  JobSettings stored;
  bool haveJob = true;
  bool havePlugin = true;
  bool retentionAllowed = true;
  // The time follows SYSTEMTIME's field order, with the weekday before the day: 0 is Sunday and 7
  // the day of the month.
  JobRecordFacts job{u"Corvid 4400",
                     u"\\\\HOST7\\share",
                     u"Budget.doc",
                     u"NT EMF 1.008",
                     {2004, 3, 0, 7, 9, 5, 2, 0}};
  OsVersionFacts os{5, 1, 2600, 1};
  std::u16string domain = u"SALES";
  std::u16string port = u"lpt1:";
  std::vector<std::pair<DWORD, std::u16string>> media;
  std::map<std::string, std::string> gpd;
  std::map<std::u16string, std::vector<uint8_t>> printerData;
  std::map<std::u16string, std::vector<uint8_t>> perUser;
  std::string replacedWith;
  std::vector<std::vector<uint8_t>> manualDuplexDialogs;  // the blocks shown
};

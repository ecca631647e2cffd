// The PJL wrapper: the peripheral that writes the job header before the
// page-description device's stream and the trailer after it.
//
// Output (8-bit text, every line ends CR LF; UEL is ESC "%-12345X"):
//   header  := UEL "@PJL JOB NAME=" '"' name '"' CRLF  comment*  jobattr*
//              set-line*  "@PJL ENTER LANGUAGE=" language CRLF
//   trailer := UEL raw-line* "@PJL EOJ NAME=" '"' name '"' CRLF [UEL]
// Each is built in memory and written with one port write. Every value
// that comes from job settings is checked so that it cannot end its line,
// close its quotes or carry ESC.
//
// Stored part, after the GPeripheralComposite part:
//   version:u32 (1) own-state (GState part, embedded) job-name (narrow)
// Another version keeps the own state and the job name.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/state.h"
#include "platform/rw/cstring.h"

// The universal exit that opens and closes a job, and the end of a line.
inline constexpr char kPjlUel[] = "\x1b%-12345X";
inline constexpr char kPjlCrLf[] = "\r\n";

class GAttributeComposite;
class GConfiguration;
class GSettingsStore;
struct OsDateTime;

class GPJL : public GPeripheralComposite {
  KV_DECLARE_PERSISTENT(GPJL)

 public:
  GPJL();
  explicit GPJL(const uint32_t* key);
  GPJL(const RWWString& name, GState* initialState, GConfiguration* configuration,
       const uint32_t* key);
  GPJL(const GPJL& other);
  ~GPJL() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 769, 770, 760, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void NotifyChanged(GPeripheral* changed) override;
  uint16_t StartDocument(GDocumentStart* command) override;
  uint16_t EndDocument(GDocumentEnd* command) override;
  uint16_t AbortJob(GJobAbort* command) override;
  uint16_t SetValueAttribute(GValueAttribute* attribute) override;
  uint16_t SetStringAttribute(GStringAttribute* attribute) override;
  uint16_t SetEnumAttribute(GEnumAttribute* attribute) override;
  uint16_t SetRangeAttribute(GRangeAttribute* attribute) override;
  uint16_t HandleSaltor(GSaltor* device) override;
  uint16_t HandlePcl5e(GPcl5e* device) override;
  uint16_t HandlePostScript(GPostScript* device) override;
  uint16_t SetMedia(GMedia* media) override;

  // The header and the trailer, built as StartDocument and EndDocument
  // write them. The document start gives names, job state and store.
  std::string BuildHeader(GDocumentStart* command);
  std::string BuildTrailer(GDocumentEnd* command);

  // Text helpers.
  // No byte below 0x20 but TAB, no quotation mark; 0x80-0xFF and "" pass.
  static bool IsPjlText(const RWCString& text);
  // No byte below 0x20 but TAB: a text that stays on its line.
  static bool IsPjlLine(const RWCString& text);
  // Code page to UTF-16 (at most 16 units, never half a pair) to UTF-8.
  static RWCString ToUtf8(const RWCString& text);
  // CRC-16/ARC; 0 becomes 0xFFFF.
  static uint16_t Crc16(const RWCString& text);
  // Two upper-case hexadecimal digits of the byte.
  static void AppendHexDigits(std::string& out, uint8_t byte);

  const RWCString& GetJobName() const { return fJobName; }
  GState& GetOwnAttributeState() { return fOwnState; }

  // The builders; each appends to the header it is given.
  void BuildCommentLines(std::string& h, GState* group);
  static RWCString BuildOsInfoText();
  void AppendJobAccountingLines(std::string& h, GState* group);
  void AppendManualDuplexLine(std::string& h, GState* group, GConfiguration* storeConfig,
                              int16_t duplexUnit);
  void BuildUsageLine(std::string& h, GState* group, GDocumentStart* command);
  void AppendGrayscaleLine(std::string& h, GState* group);
  void AppendFinisherBinLines(std::string& h, GState* group, int16_t bin);
  void AppendStaplerBinLines(std::string& h, int16_t bin, bool stapling);
  void AppendOutputBinLines(std::string& h, GState* group);
  bool BuildRetentionLines(std::string& h, GState* group, GDocumentStart* command);
  void AppendDateTimeInfoLine(std::string& h, GState* group);
  void AppendExtraDryTimeLine(std::string& h, GState* group);
  void AppendTimeStampLines(std::string& h, GState* group);

 private:
  void InitGroups(bool onlyMissing);
  void AppendBody(std::string& h, GState* group, GDocumentStart* command);
  // The page-description language the header enters (setting 373).
  RWCString EnteredLanguage();
  void AppendTail(std::string& h, GState* group, GDocumentStart* command);
  void AppendBinAndPaperLines(std::string& h, GState* group, GDocumentStart* command);

  GState fOwnState;
  RWCString fJobName;
};

// The store behind a document start's job state, or null.
GSettingsStore* StoreOfDocument(GDocumentStart* command);

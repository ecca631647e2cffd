/*
 * Runs a job state on in-memory settings and publishes it in a process-wide table from id to job
 * state. Register installs the table's search as the job state lookup, so code holding only an id
 * reaches the object. The table does not own its entries; the destructor withdraws its own.
 */
#include "testing/chainjobstate.h"

#include <map>

#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/commands/command.h"

namespace {
std::map<uint32_t, ChainJobState*>& Table() {
  static std::map<uint32_t, ChainJobState*> table;
  return table;
}
GJobState* Find(uint32_t id) {
  auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second;
}
}  // namespace

void ChainJobState::Deleter::operator()(MPersistentObject* o) const { delete o; }

ChainJobState::ChainJobState(uint32_t id)
    : fId(id), fSettings(new GAttributeComposite()), fConfiguration(new GConfiguration()) {
  for (uint32_t key : {362u, 363u, 364u, 365u}) fSettings->AddChild(new GAttributeComposite(&key));
}

ChainJobState::~ChainJobState() {
  // A later job state registered under the same id has replaced this entry, and must stay findable
  // when the older one is destroyed.
  auto it = Table().find(fId);
  if (it != Table().end() && it->second == this) Table().erase(it);
}

void ChainJobState::Register() {
  Table()[fId] = this;
  SetJobStateLookup(&Find);
}

// Empties the table for every id and removes the lookup too; the job states themselves live on.
void ChainJobState::UnregisterAll() {
  Table().clear();
  SetJobStateLookup(nullptr);
}

uint16_t ChainJobState::ClosePathAtTop(uint16_t) {
  ++fClosedPaths;
  return 0;
}

uint32_t ChainJobState::ReadPrinterValue(const char16_t*, uint32_t fallback) {
  return fHasPrinterValue ? fPrinterValue : fallback;
}

GDocumentStart* ChainJobState::CreateDocumentStart(const RWWString& documentName,
                                                   const RWWString& outputName) {
  GDocumentStart* start = GJobState::CreateDocumentStart(documentName, outputName);
  // Without a port set, the document start keeps the output channel the base class gave it.
  if (fPort) start->SetOutputChannel(fPort);
  return start;
}

GAttributeComposite* ChainJobState::Node(uint32_t key) {
  return dynamic_cast<GAttributeComposite*>(kvsettings::Child(fSettings.get(), key));
}

void ChainJobState::SetValue(uint32_t node, uint32_t key, int16_t value) {
  kvsettings::SetValue(Node(node), key, value);
}

// The node must be one of 362 to 365, the composites made in the constructor, as its result is
// used directly.
void ChainJobState::SetText(uint32_t node, uint32_t key, const char* text) {
  kvsettings::Destroy(Node(node), key);
  Node(node)->AddChild(new GStringAttribute(text, &key));
}

void ChainJobState::Prepare(const RWWString& documentName) {
  fDocumentName = documentName;
  fOutputName = u"LPT1:";
  ResolveJobSettings();
  fReady = 1;
}

// The bus's doubly linked list.
#include "toolbox/bus/list.h"

#include <limits>
#include <new>

// Copies only the entry pointers into new nodes, so both lists then refer to the same caller-owned
// entries. If an insertion fails, the nodes made so far are removed, leaving no partial copy.
List::List(const List& other) {
  for (Node* n = other.fHead; n; n = n->fNext) {
    if (AddTail(n->fEntry) != 0) {
      while (fHead) Remove(fHead);
      return;
    }
  }
}

List::~List() {
  while (fHead) Remove(fHead);
}

List::Node* List::FindNode(const void* entry) const {
  for (Node* n = fHead; n; n = n->fNext)
    if (n->fEntry == entry) return n;
  return nullptr;
}

List::Node* List::NodeAt(uint16_t index) const {
  if (fCursor && index == fCursorIndex) return fCursor;
  // The sum is computed as int, so a cursor at 65535 cannot wrap round and match index 0. Stepping
  // from the last node gives null, the same result as a walk beyond the end.
  if (fCursor && index == fCursorIndex + 1) return fCursor->fNext;
  Node* n = fHead;
  for (uint16_t i = 0; n && i < index; ++i) n = n->fNext;
  return n;
}

// Links a new node in before `before`, or at the tail when it is null.
int List::Insert(Node* before, void* entry) {
  // The count is 16 bits wide: one more entry would make it lie.
  if (fCount == std::numeric_limits<uint16_t>::max()) return -1;
  // With a null `before` the node gets the old tail as predecessor and no successor. In an empty
  // list that tail is null too, so the node becomes both head and tail.
  Node* node = new (std::nothrow) Node{before, before ? before->fPrevious : fTail, entry};
  if (!node) return -1;
  if (node->fPrevious)
    node->fPrevious->fNext = node;
  else
    fHead = node;
  if (before)
    before->fPrevious = node;
  else
    fTail = node;
  ++fCount;
  ResetCursor();
  return 0;
}

// The node must be non-null and belong to this list; the callers check this first.
void* List::Remove(Node* node) {
  if (node->fPrevious)
    node->fPrevious->fNext = node->fNext;
  else
    fHead = node->fNext;
  if (node->fNext)
    node->fNext->fPrevious = node->fPrevious;
  else
    fTail = node->fPrevious;
  void* entry = node->fEntry;
  delete node;
  --fCount;
  // The cursor may point at the node just deleted, and the indices behind it have moved down by
  // one.
  ResetCursor();
  return entry;
}

int List::AddHead(void* entry) { return Insert(fHead, entry); }

int List::AddTail(void* entry) { return Insert(nullptr, entry); }

int List::AddBefore(void* existing, void* entry) {
  // A null `existing` has to be refused here, because Insert would take a null node to mean the
  // tail.
  Node* at = existing ? FindNode(existing) : nullptr;
  return at ? Insert(at, entry) : -1;
}

int List::AddAfter(void* existing, void* entry) {
  Node* at = existing ? FindNode(existing) : nullptr;
  // Behind the tail fNext is null, which Insert treats as an append.
  return at ? Insert(at->fNext, entry) : -1;
}

int List::IsHead(const void* entry) const { return fHead && fHead->fEntry == entry; }

void* List::GetHead() { return fHead ? Remove(fHead) : nullptr; }

void* List::GetTail() { return fTail ? Remove(fTail) : nullptr; }

void* List::GetEntry(void* entry) {
  Node* node = entry ? FindNode(entry) : nullptr;
  return node ? Remove(node) : nullptr;
}

void* List::Get(uint16_t index) {
  Node* node = NodeAt(index);
  if (!node) {
    ResetCursor();
    return nullptr;
  }
  return Remove(node);
}

void* List::PeekHead() const { return fHead ? fHead->fEntry : nullptr; }

void* List::PeekTail() const { return fTail ? fTail->fEntry : nullptr; }

void* List::PeekNext(const void* entry) const {
  Node* node = entry ? FindNode(entry) : nullptr;
  return node && node->fNext ? node->fNext->fEntry : nullptr;
}

void* List::Peek(uint16_t index) {
  Node* node = NodeAt(index);
  // A miss stores a null cursor, which NodeAt ignores, so the next lookup walks from the head.
  fCursorIndex = index;
  fCursor = node;
  return node ? node->fEntry : nullptr;
}

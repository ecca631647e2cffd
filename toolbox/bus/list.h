// The doubly linked list of untyped, caller-owned entries that the bus
// exports; the pending-event lists keep their records in it. The list frees
// only its own nodes, never an entry. It has no lock: its owner locks.
#pragma once

#include <cstdint>

class List {
 public:
  List() = default;
  // A new list of the same entries in the same order; empty when its nodes
  // cannot all be allocated.
  List(const List& other);
  List& operator=(const List&) = delete;
  ~List();

  // 0, or -1 when no node can be allocated (or the count is full).
  int AddHead(void* entry);
  int AddTail(void* entry);
  // 0, or -1 when `existing` is null or not listed, or no node can be had.
  // An entry listed twice is found at its first occurrence from the head.
  int AddBefore(void* existing, void* entry);
  int AddAfter(void* existing, void* entry);

  uint16_t Count() const { return fCount; }
  int Empty() const { return fCount == 0; }
  int IsHead(const void* entry) const;

  // Remove and return an entry; null when there is none.
  void* GetHead();
  void* GetTail();
  void* GetEntry(void* entry);
  void* Get(uint16_t index);

  // Return an entry and leave it listed; null when there is none.
  void* PeekHead() const;
  void* PeekTail() const;
  void* PeekNext(const void* entry) const;
  // Remembers the node found, so that reading index i and then i + 1 does
  // not walk from the head again.
  void* Peek(uint16_t index);

 private:
  struct Node {
    Node* fNext;
    Node* fPrevious;
    void* fEntry;
  };

  Node* FindNode(const void* entry) const;
  Node* NodeAt(uint16_t index) const;
  int Insert(Node* before, void* entry);
  void* Remove(Node* node);
  void ResetCursor() {
    fCursorIndex = 0;
    fCursor = nullptr;
  }

  Node* fHead = nullptr;
  Node* fTail = nullptr;
  uint16_t fCount = 0;
  uint16_t fCursorIndex = 0;
  Node* fCursor = nullptr;
};

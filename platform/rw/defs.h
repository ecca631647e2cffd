// Basic types, the class library's own class ids and its exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using RWClassID = uint16_t;  // 16-bit class id of a collectable
using RWspace = uint32_t;    // byte count of a stored form

// The class library's own classes.
inline constexpr RWClassID kRWBTreeID = 32771;
inline constexpr RWClassID kRWBTreeDictionaryID = 32772;
inline constexpr RWClassID kRWCollectableID = 32775;
inline constexpr RWClassID kRWCollectableAssociationID = 32776;
inline constexpr RWClassID kRWIdentitySetID = 32805;
inline constexpr RWClassID kRWSetID = 32811;
inline constexpr RWClassID kRWSlistCollectablesID = 32819;
inline constexpr RWClassID kRWSlistCollectablesStackID = 32822;
inline constexpr RWClassID kRWHashTableID = 32862;
inline constexpr RWClassID kRWCollectableIDAssociationID = 32863;

// Base of every exception the class library throws; catch this one.
class RWxmsg : public std::exception {
 public:
  explicit RWxmsg(std::string msg) : fMsg(std::move(msg)) {}
  const char* what() const noexcept override { return fMsg.c_str(); }

 private:
  std::string fMsg;
};

// Index out of range ("[INDEX] Index (%u) out of range [0->%u]").
class RWBoundsErr : public RWxmsg {
 public:
  using RWxmsg::RWxmsg;
};

// Errors of outside data: streams, files, persistence.
class RWExternalErr : public RWxmsg {
 public:
  using RWxmsg::RWxmsg;
};

// An internal error: for example a stored form that cannot be what its
// writer wrote.
class RWInternalErr : public RWxmsg {
 public:
  using RWxmsg::RWxmsg;
};

// Persistence errors raised while restoring object references.
class RWPersistErr : public RWExternalErr {
 public:
  enum Kind { kBadReference = 1, kNoCreate = 2, kBadMagic = 3 };
  RWPersistErr(Kind kind, std::string msg) : RWExternalErr(std::move(msg)), fKind(kind) {}
  Kind GetKind() const { return fKind; }

 private:
  Kind fKind;
};

// Throws RWBoundsErr for index i of a collection holding count elements.
[[noreturn]] void RWThrowIndexError(size_t index, size_t count);

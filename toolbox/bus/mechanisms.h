// The three status mechanisms and their factory: the null mechanism that
// answers nothing, the PML mechanism that owns a status session, and the
// remote mechanism that asks the bus of the machine sharing the printer.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/bus/statusmechanism.h"

class CIOChannel;
class CRemoteChannel;

class CNullStatusMechanism final : public CStatusMechanism {
 public:
  // Kinds 1 and 2 are kept; any other is stored as eStatus_None.
  CNullStatusMechanism(EnumStatusMechanism kind, CContext* context);
  int Query(CQuery*, uint16_t) override { return 0; }
  int SetValue(uint16_t, const void*, uint32_t) override { return 0; }
  int PollForTraps() override { return 0; }
  int StartTraps() override { return 0; }
  int StopTraps() override { return 0; }
  int ResetIO() override { return 0; }
};

// What the PML mechanism asks of its status session.
class CPMLStatusSession {
 public:
  virtual ~CPMLStatusSession() = default;
  virtual int Query(CQuery* query, uint16_t index) = 0;
  virtual int SetValue(uint16_t id, const void* data, uint32_t length) = 0;
  virtual int StartTraps() = 0;
  virtual int StopTraps() = 0;
  virtual int PollForTraps() = 0;
  virtual int ResetIO() = 0;
};
class CPMLStatusMechanism;
// Builds the session of a PML mechanism; `built` says whether it could.
// The bus's own session (CPMLSession) unless a test sets another; null
// restores it.
using PMLSessionFactory = CPMLStatusSession* (*)(CContext* context, CPMLStatusMechanism* mechanism,
                                                 int* built);
void SetPMLSessionFactory(PMLSessionFactory factory);

class CPMLStatusMechanism final : public CStatusMechanism {
 public:
  CPMLStatusMechanism(EnumStatusMechanism kind, CContext* context);
  ~CPMLStatusMechanism() override;
  int Query(CQuery* query, uint16_t index) override;
  int SetValue(uint16_t id, const void* data, uint32_t length) override;
  int PollForTraps() override;
  // Only a positive answer of the session counts as started.
  int StartTraps() override;
  int StopTraps() override;
  int ResetIO() override;

  bool HasSession() const { return fSession != nullptr; }
  int TrapsStarted() const { return fTrapsStarted; }

 private:
  std::unique_ptr<CPMLStatusSession> fSession;
  int fTrapsStarted = 0;
};

// The remote channel's calls the remote mechanism makes; the channel comes
// from the factory that SetRemoteMechanismChannelFactory sets, by default
// (also after setting null) the inter-bus manager's RPC channel.
using RemoteMechanismChannelFactory = CRemoteChannel* (*)(const char* machine,
                                                          const char* protocol);
void SetRemoteMechanismChannelFactory(RemoteMechanismChannelFactory factory);

inline constexpr uint32_t kRemoteRequestSize = 6016;
inline constexpr uint32_t kRemoteTrapPayloadSize = 296;
inline constexpr uint32_t kRemoteRequestBuffer = 10240;

class CRemoteStatusMechanism final : public CStatusMechanism {
 public:
  CRemoteStatusMechanism(EnumStatusMechanism kind, CContext* context);
  ~CRemoteStatusMechanism() override;
  int Query(CQuery* query, uint16_t index) override;
  int SetValue(uint16_t, const void*, uint32_t) override { return 0; }
  int PollForTraps() override { return 1; }
  int StartTraps() override;
  int StopTraps() override;
  int ResetIO() override { return 0; }

  // Registers (1) or removes (0) this machine's trap with the serving bus.
  int RegisterRemoteTrap(int enable);
  CRemoteChannel* Channel() const { return fChannel; }

 private:
  CRemoteChannel* fChannel = nullptr;
  int fTrapsRegistered = 0;
};

// The 296-byte payload of a trap registration.
void BuildRemoteTrapPayload(int enable, const char* share, const char* computer,
                            const char* protocol, uint8_t out[kRemoteTrapPayloadSize]);

// The mechanism of the kind in the record's mechanism field; null without
// a context or a record.
std::unique_ptr<CStatusMechanism> CreateStatusMechanism(CContext* context,
                                                        const DiscoverInfo* info);

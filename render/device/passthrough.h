// Pass-through data: raw printer data an application sends in many small
// pieces, collected by a buffer and handed to the job state as few, large
// pass-through commands. The channel holds the installed sink.
#pragma once

#include <cstdint>
#include <memory>

class GJobState;
class GPassThroughChannel;

// The sink base: its holder and its target, set together when installed.
class GPassThroughSink {
 public:
  // Results: 0 done; 501 the sink does not take the operation.
  static constexpr uint16_t kNotTaken = 501;

  GPassThroughSink() = default;
  GPassThroughSink(const GPassThroughSink&) = delete;
  GPassThroughSink& operator=(const GPassThroughSink&) = delete;
  virtual ~GPassThroughSink();

  virtual void SetHolderAndTarget(GPassThroughChannel* holder, GJobState* target);
  virtual uint16_t Flush() { return 0; }
  virtual uint16_t Control(uint32_t) { return kNotTaken; }
  virtual uint16_t Write(const uint8_t* data, uint32_t length, uint16_t targetKind,
                         uint32_t context) {
    (void)data, (void)length, (void)targetKind, (void)context;
    return kNotTaken;
  }
  virtual int32_t Accepts(uint16_t classId) const {
    (void)classId;
    return 0;
  }
  virtual int32_t HoldsData() const { return 0; }

  GPassThroughChannel* GetHolder() const { return fHolder; }
  GJobState* GetTarget() const { return fTarget; }

 private:
  GPassThroughChannel* fHolder = nullptr;
  GJobState* fTarget = nullptr;
};

class GPassThroughBuffer : public GPassThroughSink {
 public:
  static constexpr uint32_t kCapacity = 0x2C00;     // 11,264 bytes
  static constexpr uint32_t kDirectPiece = 0x1600;  // 5,632 bytes and more go on their own
  // The largest piece one pass-through command takes.
  static constexpr uint32_t kMaxCommand = 0xFFFF;

  GPassThroughBuffer() = default;
  // Held bytes are not flushed.
  ~GPassThroughBuffer() override;

  uint16_t Flush() override;
  uint16_t Write(const uint8_t* data, uint32_t length, uint16_t targetKind,
                 uint32_t context) override;
  int32_t Accepts(uint16_t classId) const override;  // 608
  int32_t HoldsData() const override { return fCount != 0; }

  uint32_t GetCount() const { return fCount; }
  uint16_t GetTargetKind() const { return fTargetKind; }
  uint32_t GetContext() const { return fContext; }

 private:
  uint16_t Send(const uint8_t* data, uint32_t length) const;

  uint8_t fBuffer[kCapacity] = {};
  uint32_t fCount = 0;
  uint16_t fTargetKind = 0;
  uint32_t fContext = 0;
};

// The job's pass-through channel: owns the installed sink, flushes it on
// request and destroys it when it is destroyed itself.
class GPassThroughChannel {
 public:
  GPassThroughChannel() = default;
  GPassThroughChannel(const GPassThroughChannel&) = delete;
  GPassThroughChannel& operator=(const GPassThroughChannel&) = delete;
  ~GPassThroughChannel();

  // 1 when the installed sink takes the class; 2 when none is installed (a
  // sink that does not take it is flushed and destroyed first).
  int32_t Query(uint16_t classId);
  // Takes the sink and gives it this holder and the target.
  void Install(std::unique_ptr<GPassThroughSink> sink, GJobState* target);
  // 501 without a sink.
  uint16_t Write(const uint8_t* data, uint32_t length, uint16_t targetKind, uint32_t context);
  uint16_t Flush();
  GPassThroughSink* GetSink() const { return fSink.get(); }

 private:
  std::unique_ptr<GPassThroughSink> fSink;
};

// The command interpreter of delta files: it runs a control stream over its
// literal stream and a base, and hands the rebuilt content out in blocks of
// 32768 bytes with their running checksum and byte count. It makes no system
// calls: the base is read and the blocks are written through callbacks, so the
// same code rebuilds a file under Windows and runs over byte spans in the host
// tree's tests and fuzz target.
//
// Every length and position a command carries is checked against what is
// really there before a byte is touched: a command cut short, a literal run
// past the end of the literal stream, or a copy outside the base is invalid
// data, and nothing is read outside the caller's buffers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/delta.h"

inline constexpr uint32_t kDeltaOutputBlock = 32768;                         // output buffer of the decoder
inline constexpr uint32_t kDeltaCopyBufferSize = qf::format::kDeltaMaxCopy;  // room for the longest copy

// Answers of RunDelta.
enum DeltaRunResult : int {
  DeltaRunOk = 0,
  DeltaRunInvalid = 1,      // a malformed command; faultAt says where
  DeltaRunBaseFailed = 2,   // readBase answered callbackCode
  DeltaRunWriteFailed = 3,  // writeBlock answered callbackCode
};

// What the invalid command did wrong.
enum DeltaFault : int {
  DeltaFaultNone = 0,
  DeltaFaultCutShort = 1,     // the control stream ends inside a command
  DeltaFaultLiterals = 2,     // the literal stream is empty or used up
  DeltaFaultCopyOutside = 3,  // the copy starts before the base or runs past its end
};

struct DeltaRun {
  // In.
  const uint8_t* control;  // the control stream
  uint32_t controlSize;
  const uint8_t* literals;  // the literal stream
  uint32_t literalSize;
  uint64_t baseSize;    // bytes of the base; copies must lie inside them
  uint8_t* output;      // kDeltaOutputBlock bytes
  uint8_t* copyBuffer;  // kDeltaCopyBufferSize bytes
  // Reads count bytes of the base from position into buffer (the copy
  // buffer); 0 when they were read. position + count never exceeds baseSize.
  int (*readBase)(void* context, uint32_t position, uint8_t* buffer, uint32_t count);
  // Takes the next block of output: every full buffer, and the last partial
  // one (never an empty block). checksum and count already include it when it
  // is called. 0 when it was written.
  int (*writeBlock)(void* context, const uint8_t* bytes, uint32_t count);
  void* context;

  // Out.
  uint64_t count;     // bytes handed to writeBlock
  uint32_t checksum;  // running checksum of those bytes
  int callbackCode;   // the non-zero answer of the callback that stopped the run
  int fault;          // DeltaFault of an invalid command
  uint32_t faultAt;   // offset in the control stream of the invalid command
};

// Runs every command of the control stream. Sets the outputs (count and
// checksum cover what was handed out, also after a failure) and answers a
// DeltaRunResult.
int RunDelta(DeltaRun& run);

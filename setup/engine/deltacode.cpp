// The command interpreter of delta files over callbacks for the base and the
// output blocks.
#include "engine/deltacode.h"

#include <cstring>

#include "format/bytes.h"
#include "format/stream.h"

using namespace qf::format;

namespace {

// The output buffer: bytes are gathered until it is full, then checksummed,
// counted and handed out in one piece.
struct Output {
  DeltaRun& run;
  uint32_t used;

  int Flush() {
    if (used == 0) return 0;
    run.checksum = UpdateChecksum(run.checksum, run.output, used);
    run.count += used;
    int rc = run.writeBlock(run.context, run.output, used);
    used = 0;
    return rc;
  }
  int Append(const uint8_t* bytes, uint32_t n) {
    while (n) {
      uint32_t room = kDeltaOutputBlock - used;
      uint32_t take = n < room ? n : room;
      std::memcpy(run.output + used, bytes, take);
      used += take;
      bytes += take;
      n -= take;
      if (used == kDeltaOutputBlock) {
        int rc = Flush();
        if (rc) return rc;
      }
    }
    return 0;
  }
};

}  // namespace

int RunDelta(DeltaRun& run) {
  run.count = 0;
  run.checksum = 0;
  run.callbackCode = 0;
  run.fault = DeltaFaultNone;
  run.faultAt = 0;
  Output out{run, 0};
  ByteView control(run.control, run.control ? run.controlSize : 0);
  uint32_t literalPos = 0;
  const uint32_t literalSize = run.literals ? run.literalSize : 0;
  int64_t p = 0;  // the base position the next offset is relative to

  auto invalid = [&](int fault, size_t at) {
    run.fault = fault;
    run.faultAt = uint32_t(at);
    return int(DeltaRunInvalid);
  };
  auto writeFailed = [&](int rc) {
    run.callbackCode = rc;
    return int(DeltaRunWriteFailed);
  };

  while (control.Remaining()) {
    size_t at = control.pos;
    DeltaCommand cmd;
    if (!ReadDeltaCommand(control, &cmd)) return invalid(DeltaFaultCutShort, at);
    if (cmd.literals) {
      if (cmd.literals > literalSize - literalPos) return invalid(DeltaFaultLiterals, at);
      int rc = out.Append(run.literals + literalPos, cmd.literals);
      literalPos += cmd.literals;
      if (rc) return writeFailed(rc);
    }
    if (cmd.copyLength) {
      // Offsets reach at most 2^31 + 16416 either way, so the sum cannot overflow.
      int64_t start = p + cmd.offset;
      if (start < 0 || uint64_t(start) + cmd.copyLength > run.baseSize ||
          uint64_t(start) + cmd.copyLength > 0xFFFFFFFFu)
        return invalid(DeltaFaultCopyOutside, at);
      int rc = run.readBase(run.context, uint32_t(start), run.copyBuffer, cmd.copyLength);
      if (rc) {
        run.callbackCode = rc;
        return DeltaRunBaseFailed;
      }
      p = start + cmd.copyLength;
      rc = out.Append(run.copyBuffer, cmd.copyLength);
      if (rc) return writeFailed(rc);
    }
  }
  int rc = out.Flush();
  if (rc) return writeFailed(rc);
  return DeltaRunOk;
}

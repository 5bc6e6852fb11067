// libFuzzer target over delta files. The first input byte picks the mode:
//  - even: the setup's command interpreter runs an arbitrary control stream
//    (the rest of the input after a base and a literal stream whose lengths
//    the next two bytes give) against the format's model decoder: both must
//    accept it with the same content, or both refuse it. Base, literals and
//    control lie in buffers of exactly their size, and the base is read only
//    through a callback that checks every request, so AddressSanitizer and the
//    checks see any read outside them. The output blocks must be full buffers
//    and one partial buffer, and checksum and count must cover them.
//  - odd: the builder's encoder turns the two halves of the input (a base and
//    a target made by editing it) into delta data, and the interpreter must
//    rebuild the target from it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/compress.h"
#include "builder/delta_encode.h"
#include "engine/deltacode.h"
#include "format/delta_write.h"

namespace F = qf::format;
using qf::builder::ByteVector;

namespace {

struct Sink {
  const std::vector<uint8_t>* base;
  std::vector<uint8_t> out;
  std::vector<uint32_t> blocks;
};

int ReadBase(void* c, uint32_t position, uint8_t* buffer, uint32_t count) {
  auto* s = static_cast<Sink*>(c);
  if (uint64_t(position) + count > s->base->size() || count > kDeltaCopyBufferSize) std::abort();
  std::memcpy(buffer, s->base->data() + position, count);
  return 0;
}

int WriteBlock(void* c, const uint8_t* bytes, uint32_t count) {
  auto* s = static_cast<Sink*>(c);
  if (count == 0 || count > kDeltaOutputBlock) std::abort();
  s->blocks.push_back(count);
  s->out.insert(s->out.end(), bytes, bytes + count);
  return 0;
}

// Runs the interpreter; answers its result and leaves the output in sink.
int Interpret(const std::vector<uint8_t>& base, const std::vector<uint8_t>& control,
              const std::vector<uint8_t>& literals, Sink& sink) {
  std::vector<uint8_t> output(kDeltaOutputBlock), copy(kDeltaCopyBufferSize);
  sink.base = &base;
  DeltaRun run{};
  run.control = control.data();
  run.controlSize = uint32_t(control.size());
  run.literals = literals.data();
  run.literalSize = uint32_t(literals.size());
  run.baseSize = base.size();
  run.output = output.data();
  run.copyBuffer = copy.data();
  run.readBase = ReadBase;
  run.writeBlock = WriteBlock;
  run.context = &sink;
  int rc = RunDelta(run);
  if (run.count != sink.out.size()) std::abort();
  if (run.checksum != qf::builder::ContentChecksum(sink.out.data(), sink.out.size())) std::abort();
  for (size_t i = 0; i + 1 < sink.blocks.size(); ++i)
    if (sink.blocks[i] != kDeltaOutputBlock) std::abort();
  return rc;
}

void AgainstModel(const uint8_t* data, size_t size) {
  if (size < 3) return;
  size_t baseLength = size_t(data[1]) * 4;
  size_t literalLength = data[2];
  data += 3;
  size -= 3;
  baseLength = baseLength < size ? baseLength : size;
  std::vector<uint8_t> base(data, data + baseLength);
  data += baseLength;
  size -= baseLength;
  literalLength = literalLength < size ? literalLength : size;
  std::vector<uint8_t> literals(data, data + literalLength);
  std::vector<uint8_t> control(data + literalLength, data + size);

  Sink sink;
  int rc = Interpret(base, control, literals, sink);
  bool modelOk = true;
  F::Bytes model;
  try {
    model = F::ApplyDeltaToBytes(base, control, literals);
  } catch (const F::FormatError&) {
    modelOk = false;
  }
  if ((rc == DeltaRunOk) != modelOk) std::abort();
  if (rc != DeltaRunOk && rc != DeltaRunInvalid) std::abort();
  if (modelOk && sink.out != model) std::abort();
}

void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // The base is the first part; the target is the base edited by the rest:
  // each 4-byte group (position, length, byte, kind) changes, inserts or deletes.
  size_t baseLength = size * data[1] / 512;
  ByteVector base(data + 2, data + 2 + (baseLength < size - 2 ? baseLength : size - 2));
  ByteVector target = base;
  for (size_t i = 2 + base.size(); i + 4 <= size; i += 4) {
    size_t at = target.empty() ? 0 : (size_t(data[i]) * 256 + data[i + 1]) % (target.size() + 1);
    size_t n = data[i + 2] % 64 + 1;
    switch (data[i + 3] % 3) {
      case 0:
        for (size_t k = 0; k < n && at + k < target.size(); ++k) target[at + k] ^= uint8_t(data[i + 3] | 1);
        break;
      case 1:
        target.insert(target.begin() + ptrdiff_t(at), n, data[i + 3]);
        break;
      default:
        target.erase(target.begin() + ptrdiff_t(at),
                     target.begin() + ptrdiff_t(std::min(at + n, target.size())));
        break;
    }
  }
  ByteVector delta = qf::builder::EncodeDeltaData(base, target, qf::builder::Compression::Zlib, 1);
  size_t pos = 0;
  std::vector<uint8_t> streams[2];
  for (auto& s : streams) {
    F::DeltaBlockModel m = F::DecodeDeltaBlock(delta, &pos);
    s = m.compressed ? qf::builder::DecodeStream(m.data.data(), m.data.size()) : m.data;
  }
  if (pos != delta.size()) std::abort();
  Sink sink;
  if (Interpret(base, streams[0], streams[1], sink) != DeltaRunOk || sink.out != target) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    RoundTrip(data, size);
  else
    AgainstModel(data, size);
  return 0;
}

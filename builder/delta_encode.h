// Delta data of a file stored against a base file of the package: a matcher
// over the base finds the parts of the target that the base already holds and
// writes them as copies, the rest as literal bytes, so that a file that
// differs from its base in a few places costs a few hundred bytes.
#pragma once
#include <vector>

#include "builder/project.h"
#include "format/delta_write.h"

namespace qf::builder {

// The copy and literal operations that rebuild target from base (absolute
// base positions; the format's encoder turns them into commands).
std::vector<qf::format::DeltaOpModel> MatchDelta(const ByteVector& base, const ByteVector& target);

// The control block followed by the literal block, each compressed with the
// method and level when that makes it smaller. Throws BuildError for files
// beyond 1 GiB.
ByteVector EncodeDeltaData(const ByteVector& base, const ByteVector& target, Compression method, int level);

}  // namespace qf::builder

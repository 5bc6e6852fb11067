// Delta data of a file stored against a base file of the package: a greedy
// matcher finds the parts of the target that the base already holds and
// writes them as copies, the rest as literal bytes.
#pragma once
#include "builder/project.h"

namespace qf::builder {

// The control block followed by the literal block, each compressed when that
// makes it smaller. Throws BuildError for files beyond 1 GiB.
ByteVector EncodeDeltaData(const ByteVector& base, const ByteVector& target, Compression method, int level);

}  // namespace qf::builder

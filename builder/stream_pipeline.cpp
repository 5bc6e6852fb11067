// The builder's compression of all streams: one thread reads the contents in
// order and cuts them into pieces, the workers compress the pieces, and the
// same reading thread joins the finished pieces in order into the sink.
#include "builder/stream_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "builder/compress.h"

namespace qf::builder {
namespace {

constexpr size_t kReadSize = size_t(1) << 20;
// A bzip2 block of long runs holds up to 46 MB of content; beyond this much
// the reading thread keeps only its place, and its worker reads it again.
constexpr size_t kHeldBlockMax = size_t(4) << 20;

std::string Changed(const std::string& path) {
  return "'" + path + "' changed while the setup was built";
}

// The memory of one compressor: zlib's window and tables; libbzip2's two
// arrays of four bytes per byte of a block and its 256 KiB table, which
// each thread keeps for its next compressor.
uint64_t StateMemory(Compression method, int level) {
  if (method == Compression::Zlib) return 300u << 10;
  return uint64_t(800000) * uint64_t(std::clamp(level, 1, 9)) + (300u << 10);
}

struct Job {
  size_t stream = 0;
  const StreamInput* input = nullptr;
  bool only = false;
  bool last = false;
  ByteVector held;                // content read from the file
  const uint8_t* data = nullptr;  // the content: into `held` or the input's memory
  size_t size = 0;
  ByteVector heldDictionary;  // zlib: the content right before, read from the file
  const uint8_t* dictionary = nullptr;
  size_t dictionarySize = 0;
  bool whole = false;     // a small file that its worker reads and checks
  bool reread = false;    // a bzip2 block that its worker reads from the file
  uint64_t offset = 0;    // its place in the file
  uint32_t crc = 0;       // its CRC, as the reading thread saw it
  uint32_t checksum = 0;  // the last piece: the checksum of the stream\'s content
  // The result.
  CompressedPiece piece;
  ByteVector made;
  std::exception_ptr error;
  uint64_t cost = 0;
  bool done = false;
};

// Reads a bzip2 block again from its file and compresses it, feeding the
// compressor a little at a time.
CompressedPiece CompressBlockFromFile(const Job& job) {
  const StreamInput& in = *job.input;
  std::ifstream f(in.path, std::ios::binary);
  if (!f) throw ProjectError(in.origin, "cannot read '" + in.path + "'");
  f.seekg(std::streamoff(job.offset));
  CompressedPiece piece = CompressBzip2Piece(in.level, job.size, [&](uint8_t* buffer, size_t n) {
    f.read(reinterpret_cast<char*>(buffer), std::streamsize(n));
    if (size_t(f.gcount()) != n) throw ProjectError(in.origin, Changed(in.path));
  });
  if (piece.check != job.crc) throw ProjectError(in.origin, Changed(in.path));
  return piece;
}

// Reads a file of one piece whole and checks it against the scan.
void ReadWhole(Job& job) {
  const StreamInput& in = *job.input;
  std::ifstream f(in.path, std::ios::binary);
  if (!f) throw ProjectError(in.origin, "cannot read '" + in.path + "': no such file");
  job.held.resize(job.size + 1);
  f.read(reinterpret_cast<char*>(job.held.data()), std::streamsize(job.held.size()));
  job.checksum = ContentChecksum(job.held.data(), job.size);
  if (size_t(f.gcount()) != job.size || (in.checksumKnown && job.checksum != in.checksum))
    throw ProjectError(in.origin, Changed(in.path));
  job.held.resize(job.size);
  job.data = job.held.data();
}

void RunJob(Job& job) {
  const StreamInput& in = *job.input;
  if (job.whole) ReadWhole(job);
  if (in.make) {
    job.made = in.make();
  } else if (job.reread) {
    job.piece = CompressBlockFromFile(job);
  } else {
    job.piece = CompressPiece(in.method, in.level, job.dictionary, job.dictionarySize, job.data, job.size,
                              job.only, job.last);
  }
  // What the job holds now is its output.
  job.held = ByteVector();
  job.heldDictionary = ByteVector();
  job.cost = job.piece.bytes.size() + job.made.size();
}

// Reads the contents in order and cuts them into jobs.
class Cutter {
 public:
  explicit Cutter(const std::vector<StreamInput>& inputs) : inputs_(inputs) {}

  // The next job, or false when every stream has been handed out.
  bool Next(Job& job);
  // The memory the next job is expected to need.
  uint64_t NextCost() const;

 private:
  void Begin();
  void NextZlib(Job& job);
  void NextBzip2(Job& job);
  size_t ReadMore(ByteVector& to, size_t most);
  void CheckEnd();

  const std::vector<StreamInput>& inputs_;
  size_t stream_ = 0;
  bool begun_ = false;
  const StreamInput* in_ = nullptr;
  bool fromFile_ = false;
  std::ifstream file_;
  uint64_t handedOut_ = 0;  // content bytes given to jobs
  uint64_t read_ = 0;       // content bytes read from the file
  uint32_t checksum_ = 0;   // of the bytes read
  bool first_ = true;       // the next job is the stream's first
  ByteVector dictionary_;   // zlib from a file: the end of the last piece
  // bzip2:
  std::unique_ptr<Bzip2BlockCutter> blocks_;
  ByteVector block_;  // the block's content so far, while it is held
  bool holding_ = true;
  uint64_t blockStart_ = 0;
  uint64_t scanned_ = 0;  // content bytes scanned (absolute)
  ByteVector unscanned_;  // read, not scanned yet
  uint32_t crc_ = kBzip2CrcStart;
  uint64_t crcCovered_ = 0;  // the CRC covers the block up to here (absolute)
  uint8_t lastRunByte_ = 0;
};

uint64_t Cutter::NextCost() const {
  if (stream_ >= inputs_.size()) return 0;
  const StreamInput& in = inputs_[stream_];
  uint64_t left = in.size - (begun_ ? handedOut_ : 0);
  if (in.make) return 3 * in.size + (1u << 20);
  uint64_t piece = in.method == Compression::Zlib
                       ? std::min<uint64_t>(left, kZlibPieceSize)
                       : std::min<uint64_t>(left, 100000 * uint64_t(std::clamp(in.level, 1, 9)));
  bool fromFile = in.data == nullptr && !in.path.empty();
  return (fromFile ? piece : 0) + piece + 1024;
}

void Cutter::Begin() {
  in_ = &inputs_[stream_];
  begun_ = true;
  first_ = true;
  handedOut_ = read_ = 0;
  checksum_ = 0;
  dictionary_.clear();
  fromFile_ = !in_->make && !in_->data && !in_->path.empty();
  if (fromFile_) {
    file_ = std::ifstream(in_->path, std::ios::binary);
    if (!file_) throw ProjectError(in_->origin, "cannot read '" + in_->path + "': no such file");
  }
  if (in_->method == Compression::Bzip2 && !in_->make) {
    blocks_ = std::make_unique<Bzip2BlockCutter>(in_->level);
    block_.clear();
    unscanned_.clear();
    holding_ = true;
    blockStart_ = scanned_ = 0;
    crc_ = kBzip2CrcStart;
    crcCovered_ = 0;
  }
}

size_t Cutter::ReadMore(ByteVector& to, size_t most) {
  size_t n = size_t(std::min<uint64_t>(most, in_->size - read_));
  size_t at = to.size();
  to.resize(at + n);
  file_.read(reinterpret_cast<char*>(to.data() + at), std::streamsize(n));
  if (size_t(file_.gcount()) != n) throw ProjectError(in_->origin, Changed(in_->path));
  checksum_ = ContentChecksum(to.data() + at, n, checksum_);
  read_ += n;
  return n;
}

// The whole file has been read: it must end here and match the scan.
void Cutter::CheckEnd() {
  if (!fromFile_) return;
  char extra;
  file_.read(&extra, 1);
  if (file_.gcount() != 0 || (in_->checksumKnown && checksum_ != in_->checksum))
    throw ProjectError(in_->origin, Changed(in_->path));
  file_.close();
}

void Cutter::NextZlib(Job& job) {
  const StreamInput& in = *in_;
  size_t n = size_t(std::min<uint64_t>(kZlibPieceSize, in.size - handedOut_));
  job.only = first_ && n == in.size;
  job.last = handedOut_ + n == in.size;
  if (!fromFile_) {
    job.data = in.data + handedOut_;
    job.dictionarySize = size_t(std::min<uint64_t>(handedOut_, kZlibDictionarySize));
    job.dictionary = job.data - job.dictionarySize;
  } else {
    ReadMore(job.held, n);
    job.data = job.held.data();
    job.heldDictionary = dictionary_;
    job.dictionary = job.heldDictionary.data();
    job.dictionarySize = job.heldDictionary.size();
    size_t keep = std::min(n, kZlibDictionarySize);
    dictionary_.assign(job.held.end() - std::ptrdiff_t(keep), job.held.end());
    if (job.last) CheckEnd();
  }
  job.size = n;
  handedOut_ += n;
}

void Cutter::NextBzip2(Job& job) {
  const StreamInput& in = *in_;
  // The CRC of a block read again must leave out the run that stays open
  // at the end of what was scanned: that run may still go to the next
  // block. The bytes the CRC lacks are that earlier open run, then the newly
  // scanned bytes.
  auto coverTo = [&](uint64_t target, const uint8_t* scannedNow, uint64_t scannedNowStart) {
    if (target <= crcCovered_) return;
    if (crcCovered_ < scannedNowStart) {
      uint64_t n = std::min(target, scannedNowStart) - crcCovered_;
      crc_ = Bzip2CrcRun(crc_, lastRunByte_, size_t(n));
      crcCovered_ += n;
    }
    if (target > crcCovered_) {
      crc_ = Bzip2Crc(crc_, scannedNow + (crcCovered_ - scannedNowStart), size_t(target - crcCovered_));
      crcCovered_ = target;
    }
  };
  for (;;) {
    if (!fromFile_) {
      // Content in memory is scanned in place.
      size_t i = in.size ? blocks_->Scan(in.data + scanned_, size_t(in.size - scanned_)) : 0;
      bool last = scanned_ + i == in.size;
      uint64_t end = last ? in.size : scanned_ + i - blocks_->openRun();
      job.data = in.data + blockStart_;
      job.size = size_t(end - blockStart_);
      job.only = first_ && last;
      job.last = last;
      blockStart_ = scanned_ = end;
      blocks_->Restart();
      handedOut_ = end;
      return;
    }
    if (unscanned_.empty()) {
      if (read_ == in.size) {
        // The rest is the last block.
        job.last = true;
        job.only = first_;
        job.size = size_t(scanned_ - blockStart_);
        if (holding_) {
          job.held = std::move(block_);
          job.data = job.held.data();
        } else {
          coverTo(scanned_, nullptr, scanned_);
          job.reread = true;
          job.offset = blockStart_;
          job.crc = ~crc_;
        }
        handedOut_ = scanned_;
        CheckEnd();
        return;
      }
      ReadMore(unscanned_, kReadSize);
    }
    size_t i = blocks_->Scan(unscanned_.data(), unscanned_.size());
    uint64_t start = scanned_;
    bool full = i < unscanned_.size();
    if (holding_) block_.insert(block_.end(), unscanned_.begin(), unscanned_.begin() + std::ptrdiff_t(i));
    scanned_ += i;
    size_t run = blocks_->openRun();
    if (!holding_) coverTo(scanned_ - run, unscanned_.data(), start);
    if (!full) {
      lastRunByte_ = blocks_->openRunByte();
      unscanned_.clear();
      if (holding_ && block_.size() > kHeldBlockMax) {
        // Long runs: from here on only the block's place and CRC are kept.
        holding_ = false;
        crc_ = kBzip2CrcStart;
        crcCovered_ = blockStart_;
        uint64_t upTo = scanned_ - run;
        crc_ = Bzip2Crc(crc_, block_.data(), size_t(upTo - blockStart_));
        crcCovered_ = upTo;
        block_ = ByteVector();
      }
      continue;
    }
    // The block is full: it ends before the open run, which begins the next
    // block together with the bytes not scanned yet.
    uint64_t end = scanned_ - run;
    uint8_t runByte = blocks_->openRunByte();
    job.size = size_t(end - blockStart_);
    job.only = false;
    job.last = false;
    if (holding_) {
      block_.resize(job.size);
      job.held = std::move(block_);
      job.data = job.held.data();
    } else {
      job.reread = true;
      job.offset = blockStart_;
      job.crc = ~crc_;
    }
    ByteVector next(run, runByte);
    next.insert(next.end(), unscanned_.begin() + std::ptrdiff_t(i), unscanned_.end());
    unscanned_ = std::move(next);
    block_ = ByteVector();
    holding_ = true;
    blockStart_ = scanned_ = end;
    crc_ = kBzip2CrcStart;
    crcCovered_ = end;
    blocks_->Restart();
    handedOut_ = end;
    return;
  }
}

bool Cutter::Next(Job& job) {
  if (stream_ >= inputs_.size()) return false;
  const StreamInput& in = inputs_[stream_];
  // A file that is surely one piece is read by its worker, so that many
  // small files are read on all threads. Run-length encoding makes at most
  // 5 bytes of 4, so a bzip2 file of 4/5 of a block's room is one block.
  uint64_t onePiece = in.method == Compression::Zlib
                          ? kZlibPieceSize
                          : (uint64_t(100000) * std::clamp(in.level, 1, 9) - 19) * 4 / 5;
  if (!begun_ && !in.make && !in.data && !in.path.empty() && in.size <= onePiece) {
    job.stream = stream_;
    job.input = &in;
    job.whole = job.only = job.last = true;
    job.size = size_t(in.size);
    ++stream_;
    return true;
  }
  if (!begun_) Begin();
  job.stream = stream_;
  job.input = in_;
  if (in_->make) {
    job.only = job.last = true;
    job.size = size_t(in_->size);
    handedOut_ = in_->size;
  } else if (in_->method == Compression::Zlib) {
    NextZlib(job);
  } else {
    NextBzip2(job);
  }
  first_ = false;
  if (job.last) {
    job.checksum = in_->make   ? in_->checksum
                   : fromFile_ ? checksum_
                               : ContentChecksum(in_->data, size_t(in_->size));
    ++stream_;
    begun_ = false;
  }
  return true;
}

}  // namespace

void CompressStreamsInOrder(const std::vector<StreamInput>& inputs, const PipelineOptions& options) {
  unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  // Each thread may come to hold the largest compressor any stream needs;
  // what is left holds the pieces in flight.
  uint64_t state = 0;
  for (const StreamInput& in : inputs) state = std::max(state, StateMemory(in.method, in.level));
  if (state && options.memory > kPieceMemory)
    threads = unsigned(std::clamp<uint64_t>((options.memory - kPieceMemory) / state, 1, threads));
  uint64_t forPieces =
      std::clamp(options.memory - std::min(options.memory, state * threads), kPieceMemory, kPieceMemoryMost);
  // While the piece at the front is slow (or its thread is not scheduled),
  // the others go on with the pieces behind it: many small files need a
  // long queue, which their small pieces allow.
  size_t most = size_t(threads) * 64 + 64;

  // Every thread does whatever is due: join the finished pieces at the front
  // (one thread at a time, in order), compress a piece that is waiting, or
  // cut the next piece (one thread at a time). Nobody waits for a hand-over.
  std::mutex m;
  std::condition_variable wake;
  std::deque<std::unique_ptr<Job>> inFlight;  // in stream order
  std::deque<Job*> waiting;                   // cut, not taken yet
  uint64_t memory = 0;                        // what the pieces in flight hold
  Cutter cutter(inputs);
  bool cutting = true, cutBusy = false, joinBusy = false;
  std::exception_ptr cutError;  // comes after every piece cut before it
  std::exception_ptr failure;   // the first failure in stream order: everyone stops
  bool finished = false;
  std::unique_ptr<StreamJoiner> joiner;
  size_t joining = SIZE_MAX;

  auto join = [&](Job& job) {
    if (job.error) std::rethrow_exception(job.error);
    size_t s = job.stream;
    if (job.input->make) {
      options.sink(s, job.made.data(), job.made.size());
    } else {
      if (joining != s) {
        joiner = std::make_unique<StreamJoiner>(
            job.input->method, job.input->level,
            [&options, s](const uint8_t* p, size_t n) { options.sink(s, p, n); });
        joining = s;
      }
      joiner->Add(job.piece, job.only, job.last);
    }
    if (options.progress) options.progress(job.size);
    if (job.last && options.done) options.done(s, job.checksum);
  };

  auto work = [&] {
    std::unique_lock<std::mutex> lock(m);
    while (!failure && !finished) {
      if (!joinBusy && !inFlight.empty() && inFlight.front()->done) {
        joinBusy = true;
        std::vector<std::unique_ptr<Job>> ready;
        while (!inFlight.empty() && inFlight.front()->done) {
          ready.push_back(std::move(inFlight.front()));
          inFlight.pop_front();
        }
        lock.unlock();
        std::exception_ptr error;
        try {
          for (auto& job : ready) join(*job);
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        for (auto& job : ready) memory -= job->cost;
        joinBusy = false;
        if (error && !failure) failure = error;
        if (!failure && !cutting && !cutBusy && inFlight.empty()) {
          if (cutError) failure = cutError;
          finished = true;
        }
        if (failure || finished) wake.notify_all();
        continue;
      }
      if (!waiting.empty()) {
        Job* job = waiting.front();
        waiting.pop_front();
        uint64_t before = job->cost;
        lock.unlock();
        try {
          RunJob(*job);
        } catch (...) {
          job->error = std::current_exception();
          job->cost = 0;
        }
        lock.lock();
        memory = memory - before + job->cost;
        job->done = true;
        if (job == inFlight.front().get() && joinBusy) wake.notify_one();
        continue;
      }
      if (cutting && !cutBusy &&
          (inFlight.empty() || (inFlight.size() < most && memory + cutter.NextCost() <= forPieces))) {
        cutBusy = true;
        lock.unlock();
        auto job = std::make_unique<Job>();
        bool more = false;
        std::exception_ptr error;
        try {
          more = cutter.Next(*job);
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        cutBusy = false;
        if (more) {
          // Its output is at most about its content, and a block of long
          // runs (read again by its worker) gives little.
          uint64_t output = std::min<uint64_t>(job->size, 2 * kZlibPieceSize);
          job->cost =
              (job->whole ? job->size : job->held.size()) + job->heldDictionary.size() + output + 1024;
          if (job->input->make) job->cost = 3 * job->size + (1u << 20);
          memory += job->cost;
          waiting.push_back(job.get());
          inFlight.push_back(std::move(job));
          wake.notify_one();  // someone else may cut the next one meanwhile
        } else {
          cutting = false;
          cutError = error;
          if (inFlight.empty()) {
            // A failure of a piece joined while the cutter looked for more
            // input stays the failure: the end of the input is none.
            if (!failure) failure = cutError;
            finished = true;
            wake.notify_all();
          }
        }
        continue;
      }
      wake.wait(lock);
    }
  };

  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qf::builder

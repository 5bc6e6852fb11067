// Decoding ahead on worker threads: the slots that carry a job from the main
// thread to a worker and its output back, the workers, and the main thread's
// side, which posts jobs in record order and takes their output.
#include "engine/ahead.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/stack.h"
#include "engine/plan.h"
#include "format/container.h"
#include "format/stream.h"
#include "package/bzblocks.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/stream.h"

using qf::format::FileRecord;
using qf::format::FileTable;
namespace FileFlags = qf::format::FileFlags;
namespace RecordKind = qf::format::RecordKind;
namespace StreamResult = qf::format::StreamResult;

DecodeAheadSettings decodeAheadSettings;
DecodeAheadCounts decodeAheadCounts;

namespace {

constexpr unsigned kMaxWorkers = 8;
constexpr unsigned kSlots = 8;              // jobs posted or done and not yet taken
constexpr uint32_t kChunkBytes = 32 << 10;  // one output chunk
constexpr unsigned kSlotChunks = 64;        // filled chunks one slot holds at most
constexpr unsigned kMaxChunks = 1024;       // chunks of the output memory at most (32 MiB)
constexpr uint16_t kNoChunk = 0xFFFF;
// Chunks that only the job the steps take next may use, so that it never
// waits for chunks that jobs after it hold.
constexpr unsigned kReservedChunks = 2;
// Chunks in use at most while one worker runs.
constexpr unsigned kOneWorkerChunks = 8;
constexpr uint32_t kInputBytes = 32 << 10;  // a worker's reads of compressed data
// A piece's compressed bytes are read a window at a time: to find its
// blocks, then again as its decoder asks for them.
constexpr uint32_t kWindowBytes = kInputBytes + 16;
// A run of blocks longer than this is not looked for further: the piece is
// left to the main thread.
constexpr uint64_t kMaxPieceBytes = 8u << 20;

// What a worker adds to the memory of the steps alone: its thread (about
// 1 MiB under Wine as it starts, which writes through the top of every new
// thread's stack; the worker gives that back at once, but the peak of the
// process has seen it), its buffers, and for every worker but the first a
// bzip2 decoder at the largest block size (the first worker's decoder takes
// the place of the main thread's, which is released while workers run).
constexpr uint64_t kThreadBytes = 1 << 20;
constexpr uint64_t kWorkerBuffers = kInputBytes + kWindowBytes;
constexpr uint64_t kBzip2DecoderBytes = 900000 * 4 + 64 * 1024;

enum : LONG { SlotFree, SlotPosted, SlotClaimed, SlotDone };

// One job and its output. The main thread fills the job and posts it; one
// worker claims it, decodes into chunks of the output memory that it hands
// over to the slot, and marks it done; the main thread writes the chunks,
// gives them back and frees the slot.
struct Slot {
  volatile LONG state;
  volatile LONG abandoned;       // the main thread will not take it: stop and drop
  volatile LONG head;            // chunks filled (by the worker)
  volatile LONG tail;            // chunks taken (by the main thread)
  uint32_t sequence;             // the job's number
  uint16_t chunks[kSlotChunks];  // the filled chunks, in order: [tail, head) modulo kSlotChunks
  uint32_t sizes[kSlotChunks];

  // The job.
  const uint8_t* record;
  uint64_t position;  // of the stream in the package file
  uint64_t length;    // stored bytes, method byte included
  int piece;          // -1: the whole stream; else the piece of a bzip2 stream
  uint32_t pieceBytes;
  volatile LONG bzip2;  // a whole stream: the worker has read a bzip2 method byte

  // The outcome.
  int result;
  uint64_t written;  // whole stream: bytes and running checksum
  uint32_t checksum;
  uint32_t blocks;  // piece: blocks decoded and their combined CRC from 0
  uint32_t blockCrc;
  bool sawEnd;  // piece: ends with the end magic, whose CRC follows
  uint32_t endCrc;
};

struct Worker {
  HANDLE thread;
  HANDLE file;  // the worker's own handle on the package file
  StreamDecoder decoder;
  uint8_t* input;   // kInputBytes
  uint8_t* window;  // kWindowBytes: compressed bytes of a piece
};

// The output memory, shared by the slots: a worker takes a chunk for the
// output it decodes next and the main thread gives it back once it has
// written it. Free chunks are given out last in, first out, so that while
// few chunks are in use the same few serve and only those take memory.
struct ChunkPool {
  volatile LONG lock;
  unsigned count;  // chunks in all
  unsigned free;   // free chunks: stack[0, free)
  unsigned usable;  // chunks that may be out at once: few while one worker runs
  uint16_t stack[kMaxChunks];
  uint8_t* memory;  // count * kChunkBytes
};

struct AheadState {
  unsigned workerCount;   // started
  unsigned maxWorkers;    // allowed
  bool noWorker;          // the first worker could not be started
  uint32_t takenAtStart;  // jobs taken when the last worker was started
  int64_t waitedTicks;    // performance-counter ticks the steps waited for large streams since then
  int64_t waitLimit;      // ticks of waiting that start one more worker
  Worker workers[kMaxWorkers];
  Slot slots[kSlots];
  ChunkPool pool;
  volatile LONG stop;
  volatile LONG posted;   // jobs posted
  volatile LONG claimed;  // jobs claimed by a worker
  volatile LONG taken;    // jobs taken or dropped by the main thread
  // The main thread's walk over the table.
  FileTable table;
  FileRecord next;  // the next record to post
  uint32_t nextIndex;
  int nextPiece;  // the next piece of `next` when it is cut, else -1
  int pieceCount;
  HANDLE peekFile;  // the main thread's own handle, for method bytes
};
// Allocated while workers run.
AheadState* ahead;

// ---- waiting ---------------------------------------------------------------

// One round of a wait: spin briefly, then yield (yields rounds at most),
// then sleep. A yield is no server call on Wine. The main thread and the
// workers yield for a few milliseconds before they sleep: a worker that
// went to sleep soon, whenever it had no chunk or job for a moment, kept
// the steps waiting for its wake-up. An idle worker still sleeps after
// that, so that it takes no time from the main thread on a busy machine.
constexpr unsigned kMainYields = 4096;
constexpr unsigned kWorkerYields = 4096;
void Pause(unsigned* rounds, unsigned yields = kWorkerYields) {
  unsigned n = (*rounds)++;
  if (n < 64) {
    YieldProcessor();
  } else if (n < yields) {
    SwitchToThread();
  } else {
    Sleep(1);
  }
}

LONG Load(volatile LONG* value) {
  return InterlockedCompareExchange(value, 0, 0);
}

// Jobs the main thread has taken or dropped.
uint32_t Taken() {
  return uint32_t(Load(&ahead->taken));
}

void AdvanceTaken() {
  InterlockedIncrement(&ahead->taken);
}

// ---- the output memory -------------------------------------------------------

void LockPool(ChunkPool& pool) {
  while (InterlockedCompareExchange(&pool.lock, 1, 0) != 0) YieldProcessor();
}

void UnlockPool(ChunkPool& pool) {
  InterlockedExchange(&pool.lock, 0);
}

// A free chunk, or kNoChunk; the reserved chunks only for the job the steps
// take next.
uint16_t TakeChunk(bool next) {
  ChunkPool& pool = ahead->pool;
  uint16_t chunk = kNoChunk;
  LockPool(pool);
  const unsigned keep = next ? 0 : kReservedChunks;
  if (pool.free > keep && pool.count - pool.free + keep < pool.usable) chunk = pool.stack[--pool.free];
  UnlockPool(pool);
  return chunk;
}

void GiveChunk(uint16_t chunk) {
  ChunkPool& pool = ahead->pool;
  LockPool(pool);
  pool.stack[pool.free++] = chunk;
  UnlockPool(pool);
}

uint8_t* ChunkMemory(uint16_t chunk) {
  return ahead->pool.memory + size_t(chunk) * kChunkBytes;
}

// Gives back the filled chunks that the main thread will not take, of a
// slot whose worker is done with it.
void GiveBackFilled(Slot& slot) {
  for (LONG i = slot.tail; i < slot.head; ++i) GiveChunk(slot.chunks[uint32_t(i) % kSlotChunks]);
  slot.tail = slot.head;
}

// ---- reading the package on a worker -----------------------------------------

bool ReadAt(HANDLE file, uint64_t position, uint8_t* buffer, uint32_t count) {
  LONG high = LONG(position >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(file, LONG(uint32_t(position)), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  return ReadFileExact(file, buffer, count) == FileOk;
}

// The two sides of a worker's decode: the compressed bytes it reads, and
// the chunks of output it hands over to its slot one by one.
struct WorkerIo {
  Worker* worker;
  Slot* slot;
  uint64_t position;  // next compressed byte (whole streams)
  bool countChecksum;
  uint16_t chunk;  // the chunk the decoder fills, not yet handed over
  // A piece: a stream of its own, made from the compressed bytes of its
  // blocks as the decoder asks for them.
  uint64_t dataStart;  // file position of the stream's data (after its method byte)
  uint64_t streamOffset;
  uint8_t level;
  uint64_t first, last;  // bits of the piece's blocks in the stream's data
  uint32_t combinedCrc;
};

bool Stopping(const Slot* slot) {
  return Load(&ahead->stop) || Load(const_cast<volatile LONG*>(&slot->abandoned));
}

int ReadStream(void* context, uint8_t* buffer, uint32_t count) {
  auto* io = static_cast<WorkerIo*>(context);
  if (Stopping(io->slot)) return 1;
  if (!ReadAt(io->worker->file, io->position, buffer, count)) return 1;
  if (io->position == io->slot->position && count && buffer[0] == qf::format::StreamMethod::Bzip2)
    InterlockedExchange(&io->slot->bzip2, 1);
  io->position += count;
  return 0;
}

int ReadPiece(void* context, uint8_t* buffer, uint32_t count) {
  auto* io = static_cast<WorkerIo*>(context);
  if (Stopping(io->slot)) return 1;
  uint32_t from = 0;
  if (io->streamOffset == 0 && count) {
    buffer[0] = qf::format::StreamMethod::Bzip2;
    from = 1;
  }
  uint64_t offset = io->streamOffset + from - 1;  // in the piece's stream, after the method byte
  uint64_t at;
  size_t bytes;
  BzSegmentSourceBytes(offset, count - from, io->first, io->last, &at, &bytes);
  uint8_t* window = io->worker->window;
  if (bytes > kWindowBytes ||
      (bytes && !ReadAt(io->worker->file, io->dataStart + at, window, uint32_t(bytes))))
    return 1;
  ReadBzSegmentStream(buffer + from, offset, count - from, io->level, window, at, io->first, io->last,
                      io->combinedCrc);
  io->streamOffset += count;
  return 0;
}

// The compressed data of a stream, for the search of a piece's blocks.
struct PieceSource {
  Worker* worker;
  const Slot* slot;
  uint64_t dataStart;
};

bool ReadPieceSource(void* context, uint64_t at, uint8_t* buffer, uint32_t count) {
  auto* source = static_cast<PieceSource*>(context);
  if (Stopping(source->slot)) return false;
  return ReadAt(source->worker->file, source->dataStart + at, buffer, count);
}

// The chunk for the worker's next output: it waits while the slot holds as
// many filled chunks as it can, or no chunk is free (the main thread gives
// chunks back as it writes them). Null when the job is to stop.
uint8_t* NextChunk(WorkerIo* io) {
  Slot* slot = io->slot;
  unsigned rounds = 0;
  for (;;) {
    if (Stopping(slot)) return nullptr;
    bool next = slot->sequence == Taken();
    if (slot->head - Load(&slot->tail) < LONG(kSlotChunks)) {
      uint16_t chunk = TakeChunk(next);
      if (chunk != kNoChunk) {
        io->chunk = chunk;
        return ChunkMemory(chunk);
      }
    }
    // The job the steps wait for is taken soon; one after it may wait long.
    Pause(&rounds, next ? kMainYields : kWorkerYields);
  }
}

uint8_t* EmitChunk(void* context, uint8_t* block, uint32_t count) {
  auto* io = static_cast<WorkerIo*>(context);
  Slot* slot = io->slot;
  LONG head = slot->head;
  slot->chunks[uint32_t(head) % kSlotChunks] = io->chunk;
  slot->sizes[uint32_t(head) % kSlotChunks] = count;
  io->chunk = kNoChunk;
  if (io->countChecksum) {
    slot->checksum = qf::format::UpdateChecksum(slot->checksum, block, count);
    slot->written += count;
  }
  InterlockedIncrement(&slot->head);
  return NextChunk(io);
}

// Decodes the stream that io reads into chunks of the slot; the chunk left
// over at the end goes back.
int DecodeIntoChunks(Worker& w, WorkerIo& io, StreamIo& streamIo, uint64_t length) {
  io.chunk = kNoChunk;
  uint8_t* output = NextChunk(&io);
  if (!output) return StreamResult::WriteFailed;
  StreamOutcome outcome;
  int result = DecodeStream(w.decoder, streamIo, length, w.input, kInputBytes, output, kChunkBytes, &outcome);
  if (io.chunk != kNoChunk) GiveChunk(io.chunk);
  return result;
}

// A whole stream, decoded as the main thread would decode it.
int DecodeWhole(Worker& w, Slot& slot) {
  WorkerIo io{};
  io.worker = &w;
  io.slot = &slot;
  io.position = slot.position;
  io.countChecksum = true;
  StreamIo streamIo{&ReadStream, &EmitChunk, &io};
  return DecodeIntoChunks(w, io, streamIo, slot.length);
}

// One piece of a bzip2 stream: the blocks whose magics start in its share of
// the compressed bytes, up to the next block magic at or after its share's
// end (or up to the end magic). They are decoded as a stream of their own,
// whose blocks the decoder checks against their CRCs and whose end against
// the combination of those CRCs, so a magic that is really part of some
// compressed data makes the piece fail; the main thread then decodes the
// stream itself. The compressed bytes pass through the worker's window, for
// the search and again for the decoder, so that a piece needs no memory of
// its own. Answers a StreamResult.
int DecodePiece(Worker& w, Slot& slot) {
  const uint64_t dataStart = slot.position + qf::format::kStreamMethodSize;
  const uint64_t dataBytes = slot.length - qf::format::kStreamMethodSize;
  uint8_t header[kBzHeaderBytes];
  if (dataBytes < kBzHeaderBytes || !ReadAt(w.file, dataStart, header, kBzHeaderBytes))
    return StreamResult::DataError;
  if (header[0] != 'B' || header[1] != 'Z' || header[2] != 'h' || header[3] < '1' || header[3] > '9')
    return StreamResult::DataError;

  PieceSource source{&w, &slot, dataStart};
  BzPiece piece;
  int scan =
      ScanBzPiece(BzSource{&ReadPieceSource, &source, dataBytes}, uint64_t(slot.piece) * slot.pieceBytes,
                  slot.pieceBytes, kMaxPieceBytes, w.window, kWindowBytes, &piece);
  if (scan == BzScanReadFailed) return StreamResult::ReadFailed;
  if (scan != BzScanOk) return StreamResult::DataError;
  slot.blocks = piece.blocks;
  slot.blockCrc = piece.blockCrc;
  if (piece.blocks == 0) return StreamResult::Ok;
  slot.sawEnd = piece.sawEnd;
  slot.endCrc = piece.endCrc;

  WorkerIo io{};
  io.worker = &w;
  io.slot = &slot;
  io.dataStart = dataStart;
  io.level = header[3];
  io.first = piece.first;
  io.last = piece.last;
  io.combinedCrc = piece.blockCrc;
  StreamIo streamIo{&ReadPiece, &EmitChunk, &io};
  return DecodeIntoChunks(w, io, streamIo,
                          qf::format::kStreamMethodSize + BzSegmentStreamBytes(piece.first, piece.last));
}

DWORD WINAPI WorkerMain(void* parameter) {
  Worker& w = *static_cast<Worker*>(parameter);
  GiveBackUnusedStack();
  unsigned rounds = 0;
  while (!Load(&ahead->stop)) {
    LONG sequence = Load(&ahead->claimed);
    Slot& slot = ahead->slots[uint32_t(sequence) % kSlots];
    if (sequence >= Load(&ahead->posted) || Load(&slot.state) != SlotPosted ||
        LONG(slot.sequence) != sequence ||
        InterlockedCompareExchange(&ahead->claimed, sequence + 1, sequence) != sequence) {
      Pause(&rounds);
      continue;
    }
    rounds = 0;
    InterlockedExchange(&slot.state, SlotClaimed);
    int result = StreamResult::DataError;
    if (!Load(&slot.abandoned)) result = slot.piece < 0 ? DecodeWhole(w, slot) : DecodePiece(w, slot);
    slot.result = result;
    InterlockedExchange(&slot.state, SlotDone);
  }
  // The decoder's memory goes before the thread ends: under Wine the end of
  // a thread maps memory of its own, which would otherwise come on top of
  // the decoder's.
  ReleaseStreamDecoder(w.decoder);
  return 0;
}

// ---- the main thread's side ----------------------------------------------------

// Starts one more worker; false when it cannot be started.
bool AddWorker() {
  AheadState& a = *ahead;
  Worker& w = a.workers[a.workerCount];
  w.file = OpenFile(workBuffers.packagePath, GENERIC_READ);
  w.input = static_cast<uint8_t*>(AllocateBytes(kInputBytes));
  w.window = static_cast<uint8_t*>(AllocateBytes(kWindowBytes));
  if (w.file == INVALID_HANDLE_VALUE || !w.input || !w.window) return false;
  w.thread = CreateThread(nullptr, 256 << 10, &WorkerMain, &w, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!w.thread) return false;
  ++a.workerCount;
  // One worker decodes little more than the steps write meanwhile: a few
  // chunks keep it busy, and only those take memory. More workers share
  // all of it.
  const unsigned alone = a.pool.count < kOneWorkerChunks ? a.pool.count : kOneWorkerChunks;
  LockPool(a.pool);
  a.pool.usable = a.workerCount > 1 ? a.pool.count : alone;
  UnlockPool(a.pool);
  a.takenAtStart = Taken();
  a.waitedTicks = 0;
  return true;
}

bool AppliesToThisSystem(const FileRecord& record) {
  return (record.FileFlags() & runControl.osClass & FileFlags::OsMask) != 0;
}

// Whether the steps will decompress the record's stream from the package
// file itself (not from a volume, an external data file or the source
// folder), so that a worker can decode it beforehand.
bool DecodesFromPackage(const FileRecord& record) {
  const uint32_t flags = record.FileFlags();
  if (flags & (FileFlags::SourceFile | FileFlags::FolderRecord | FileFlags::FromSourceFolder |
               FileFlags::ExternalData))
    return false;
  if (record.KindBits() & (RecordKind::Delta | RecordKind::Uninstaller)) return false;
  if (!AppliesToThisSystem(record) || !IsComponentSelected(record.ComponentIndex())) return false;
  uint64_t stored = record.StoredSize();
  return stored > qf::format::kStreamMethodSize && record.DataOffset() <= setupPackage.dataSize &&
         stored <= setupPackage.dataSize - record.DataOffset();
}

uint64_t StreamPosition(const FileRecord& record) {
  return setupPackage.dataAreaPosition + qf::format::kDataSizeFieldSize + record.DataOffset();
}

// How many pieces the record's stream is decoded in: 0 for a whole stream.
int PieceCount(const FileRecord& record) {
  const DecodeAheadSettings& s = decodeAheadSettings;
  if (record.StoredSize() < s.splitBytes || s.segmentBytes == 0 || ahead->maxWorkers < 2) return 0;
  uint8_t method = 0;
  if (!ReadAt(ahead->peekFile, StreamPosition(record), &method, 1) ||
      method != qf::format::StreamMethod::Bzip2)
    return 0;
  uint64_t data = record.StoredSize() - qf::format::kStreamMethodSize;
  uint64_t pieces = (data + s.segmentBytes - 1) / s.segmentBytes;
  return pieces > 0x7FFFFFFF ? 0 : int(pieces);
}

// Starts the first worker at the first stream the steps reach that is not
// small: the steps spend most of a file's time waiting for the Wine server
// (creating, opening and closing it), and a worker decodes the next files,
// of either method, meanwhile. A small stream is decoded on the spot, as
// handing it over would cost more than it saves.
constexpr uint64_t kFirstWorkerBytes = 4096;

bool StartFirstWorker(const FileRecord& record) {
  AheadState& a = *ahead;
  if (a.noWorker || a.maxWorkers == 0 || record.StoredSize() < kFirstWorkerBytes ||
      !DecodesFromPackage(record))
    return false;
  a.noWorker = !AddWorker();
  // What the main thread's decoder kept from the streams it decoded itself
  // goes: the workers decode from now on.
  if (!a.noWorker) ReleaseMainStreamDecoder();
  return !a.noWorker;
}

// Drops a slot whose job the steps passed over or that was stopped early.
// Its filled chunks go back once its worker is done with it: now, or when
// the slot is posted again.
void Drop(Slot& slot) {
  InterlockedExchange(&slot.abandoned, 1);
  if (Load(&slot.state) == SlotDone) GiveBackFilled(slot);
}

// Posts jobs while slots are free, in table order.
void PostJobs() {
  AheadState& a = *ahead;
  while (a.next.p && a.nextIndex < a.table.Count()) {
    if (a.nextPiece < 0) {
      if (!DecodesFromPackage(a.next)) {
        a.next = FileTable::Next(a.next);
        ++a.nextIndex;
        continue;
      }
    }
    Slot& slot = a.slots[uint32_t(a.posted) % kSlots];
    LONG state = Load(&slot.state);
    if (state == SlotDone && Load(&slot.abandoned)) {
      GiveBackFilled(slot);
      state = SlotFree;
    }
    if (state != SlotFree) return;
    if (a.nextPiece < 0) {
      a.pieceCount = PieceCount(a.next);
      a.nextPiece = a.pieceCount ? 0 : -1;
    }
    slot.record = a.next.p;
    slot.position = StreamPosition(a.next);
    slot.length = a.next.StoredSize();
    slot.piece = a.nextPiece;
    slot.pieceBytes = decodeAheadSettings.segmentBytes;
    slot.result = StreamResult::Ok;
    slot.written = 0;
    slot.checksum = 0;
    slot.blocks = slot.blockCrc = slot.endCrc = 0;
    slot.sawEnd = false;
    slot.bzip2 = 0;
    slot.head = 0;
    slot.tail = 0;
    slot.abandoned = 0;
    slot.sequence = uint32_t(a.posted);
    InterlockedExchange(&slot.state, SlotPosted);
    InterlockedIncrement(&a.posted);
    if (a.nextPiece >= 0 && ++a.nextPiece < a.pieceCount) continue;
    a.nextPiece = -1;
    a.next = FileTable::Next(a.next);
    ++a.nextIndex;
  }
}

// Writes the chunks of the slot of job `sequence` into target as they come,
// until the worker is done; then frees the slot. Answers the worker's result,
// or WriteFailed.
int TakeSlot(uint32_t sequence, HANDLE target, uint32_t* checksum, uint64_t* written) {
  Slot& slot = ahead->slots[sequence % kSlots];
  int failure = StreamResult::Ok;
  unsigned rounds = 0;
  LARGE_INTEGER since{};  // the start of the current wait, if any
  // Waits count for another worker only on bzip2, whose decoding is what
  // the steps then wait for: zlib inflates faster than they write, so on
  // zlib they wait for a worker that has only just woken, which another
  // worker would not change.
  auto endWait = [&since] {
    if (!since.QuadPart) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    ahead->waitedTicks += now.QuadPart - since.QuadPart;
    since.QuadPart = 0;
  };
  for (;;) {
    LONG state = Load(&slot.state);
    LONG tail = slot.tail;
    if (tail < Load(&slot.head)) {
      uint16_t chunk = slot.chunks[uint32_t(tail) % kSlotChunks];
      const uint8_t* data = ChunkMemory(chunk);
      uint32_t size = slot.sizes[uint32_t(tail) % kSlotChunks];
      if (failure == StreamResult::Ok) {
        if (WriteFileExact(target, data, size) != FileOk) {
          // The worker stops; what it has filled is passed over here.
          failure = StreamResult::WriteFailed;
          InterlockedExchange(&slot.abandoned, 1);
        } else if (checksum) {
          *checksum = qf::format::UpdateChecksum(*checksum, data, size);
          *written += size;
        }
      }
      GiveChunk(chunk);
      InterlockedIncrement(&slot.tail);
      endWait();
      rounds = 0;
      continue;
    }
    if (state == SlotDone && tail >= Load(&slot.head)) break;
    Pause(&rounds, kMainYields);
    if (rounds == 65 && (slot.piece >= 0 || Load(&slot.bzip2)))
      QueryPerformanceCounter(&since);  // past the spinning: a wait
  }
  endWait();
  // The steps have waited for the workers long enough: one more, if
  // allowed. A worker is only started where decoding is what the steps wait
  // for (large bzip2 streams, mostly), so that the others cost neither
  // memory nor time.
  AheadState& a = *ahead;
  if (a.waitedTicks >= a.waitLimit && a.workerCount < a.maxWorkers && Taken() >= a.takenAtStart + 2)
    AddWorker();
  int result = failure != StreamResult::Ok ? failure : slot.result;
  InterlockedExchange(&slot.state, SlotFree);
  AdvanceTaken();
  return result;
}

// Drops the jobs up to (not including) the first one of record, or all when
// the record has none posted; true when the next job is the record's.
bool SkipTo(const FileRecord& record) {
  AheadState& a = *ahead;
  for (;;) {
    if (Taken() >= uint32_t(Load(&a.posted))) {
      // Nothing posted is left: post from this record on.
      if (a.next.p && a.next.p < record.p) {
        while (a.next.p && a.next.p < record.p && a.nextIndex < a.table.Count()) {
          a.next = FileTable::Next(a.next);
          ++a.nextIndex;
        }
        a.nextPiece = -1;
      }
      PostJobs();
      if (Taken() >= uint32_t(Load(&a.posted))) return false;
    }
    Slot& slot = a.slots[Taken() % kSlots];
    if (slot.record == record.p) return true;
    if (slot.record > record.p) return false;
    Drop(slot);
    AdvanceTaken();
  }
}

}  // namespace

void ResetDecodeAheadForTests() {
  StopDecodeAhead();
  ResetDecodeAheadSettings();
  decodeAheadCounts = DecodeAheadCounts{};
}

void ResetDecodeAheadSettings() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  unsigned cores = info.dwNumberOfProcessors;
  decodeAheadSettings.workers = cores > 1 ? (cores - 1 < 3 ? cores - 1 : 3) : 0;
  decodeAheadSettings.splitBytes = 4u << 20;
  decodeAheadSettings.segmentBytes = 256u << 10;
  decodeAheadSettings.outputBytes = 1u << 20;
  decodeAheadSettings.memoryBudget = 8u << 20;
}

// How many workers fit the memory budget, up to `workers`: the first worker
// with the few chunks of output memory it uses alone, then one more for
// every bzip2 decoder, the second with the rest of the output memory.
unsigned WorkersWithinBudget(unsigned workers, uint64_t budget, uint64_t outputBytes) {
  const uint64_t alone = uint64_t(kOneWorkerChunks) * kChunkBytes;
  uint64_t spent = 0;
  unsigned n = 0;
  while (n < workers) {
    uint64_t cost = kThreadBytes + kWorkerBuffers;
    if (n == 0) cost += outputBytes < alone ? outputBytes : alone;
    if (n == 1) cost += outputBytes > alone ? outputBytes - alone : 0;
    if (n) cost += kBzip2DecoderBytes;
    if (spent + cost > budget) break;
    spent += cost;
    ++n;
  }
  return n;
}

void StartDecodeAhead() {
  StopDecodeAhead();
  if (decodeAheadSettings.workers == 0 && decodeAheadSettings.splitBytes == 0) ResetDecodeAheadSettings();
  const DecodeAheadSettings& s = decodeAheadSettings;
  unsigned workers =
      WorkersWithinBudget(s.workers < kMaxWorkers ? s.workers : kMaxWorkers, s.memoryBudget, s.outputBytes);
  decodeAheadCounts = DecodeAheadCounts{};
  FileTable table = CurrentFileTable();
  if (workers == 0 || table.Count() == 0 || !workBuffers.packagePath) return;
  ahead = static_cast<AheadState*>(AllocateZeroedBytes(sizeof(AheadState)));
  if (!ahead) return;
  AheadState& a = *ahead;
  a.table = table;

  // The output memory: pages of it are only used once chunks are.
  ChunkPool& pool = a.pool;
  unsigned chunks = decodeAheadSettings.outputBytes / kChunkBytes;
  pool.count = chunks < kReservedChunks + 2 ? kReservedChunks + 2 : chunks > kMaxChunks ? kMaxChunks : chunks;
  pool.memory = static_cast<uint8_t*>(AllocateBytes(size_t(pool.count) * kChunkBytes));
  for (unsigned i = 0; i < pool.count; ++i) pool.stack[i] = uint16_t(pool.count - 1 - i);
  pool.free = pool.count;
  pool.usable = pool.count;
  a.peekFile = OpenFile(workBuffers.packagePath, GENERIC_READ);
  if (!pool.memory || a.peekFile == INVALID_HANDLE_VALUE) {
    StopDecodeAhead();
    return;
  }
  a.next = a.table.First();
  a.nextPiece = -1;
  // The first worker starts at the first stream that is not small; the
  // steps add more once they have waited 20 ms for bzip2 streams.
  a.maxWorkers = workers;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  a.waitLimit = frequency.QuadPart / 50;
}

void StopDecodeAhead() {
  ReleaseMainStreamDecoder();
  if (!ahead) return;
  AheadState& a = *ahead;
  InterlockedExchange(&a.stop, 1);
  for (unsigned i = 0; i < kMaxWorkers; ++i) {
    Worker& w = a.workers[i];
    if (w.thread) {
      WaitForSingleObject(w.thread, INFINITE);
      CloseHandle(w.thread);
    }
    CloseFile(w.file);
    FreeBytes(w.input);
    FreeBytes(w.window);
    ReleaseStreamDecoder(w.decoder);
  }
  CloseFile(a.peekFile);
  FreeBytes(a.pool.memory);
  FreeBytes(ahead);
  ahead = nullptr;
}

bool DecodeAheadRunning() {
  return ahead != nullptr;
}

int DecodeAheadInto(const FileRecord& record, HANDLE target, uint64_t* written, uint32_t* checksum) {
  *written = 0;
  *checksum = 0;
  if (!ahead || (ahead->workerCount == 0 && !StartFirstWorker(record)) || !SkipTo(record))
    return kNotDecodedAhead;
  AheadState& a = *ahead;

  Slot& first = a.slots[Taken() % kSlots];
  int result;
  if (first.piece < 0) {
    result = TakeSlot(Taken(), target, nullptr, nullptr);
    *written = first.written;
    *checksum = first.checksum;
  } else {
    // The pieces in order; their blocks' CRCs must add up to the stream's.
    result = StreamResult::Ok;
    uint32_t combined = 0, endCrc = 0;
    bool sawEnd = false;
    unsigned rounds = 0;
    for (;;) {
      if (Taken() >= uint32_t(Load(&a.posted))) {
        PostJobs();
        if (Taken() >= uint32_t(Load(&a.posted))) {
          // Pieces of this stream wait for a slot that a dropped job still
          // holds for a moment.
          if (a.next.p == record.p) {
            Pause(&rounds, kMainYields);
            continue;
          }
          break;
        }
      }
      Slot& slot = a.slots[Taken() % kSlots];
      if (slot.record != record.p) break;
      if (result != StreamResult::Ok || sawEnd) {
        // After a failure, or past the end magic (the pieces there hold no
        // block): nothing more of this stream is wanted.
        Drop(slot);
        AdvanceTaken();
        continue;
      }
      int r = TakeSlot(Taken(), target, checksum, written);
      if (r == StreamResult::Ok) {
        combined = CombineBzCrcs(combined, slot.blocks, slot.blockCrc);
        if (slot.sawEnd) {
          sawEnd = true;
          endCrc = slot.endCrc;
        }
      }
      result = r;
      if ((result != StreamResult::Ok || sawEnd) && a.next.p == record.p) {
        // The pieces not posted yet are not wanted either.
        a.next = FileTable::Next(a.next);
        ++a.nextIndex;
        a.nextPiece = -1;
      }
      PostJobs();
    }
    if (result == StreamResult::Ok && (!sawEnd || combined != endCrc)) result = StreamResult::DataError;
  }
  PostJobs();
  if (result == StreamResult::WriteFailed) return result;
  if (result != StreamResult::Ok) {
    // The main thread decodes it again and meets whatever the worker met,
    // with the detail code and the volumes as always.
    if (SeekFileFromStart(target, 0) != 0 || !SetEndOfFile(target)) return StreamResult::WriteFailed;
    *written = 0;
    *checksum = 0;
    ++decodeAheadCounts.redone;
    return kNotDecodedAhead;
  }
  ++decodeAheadCounts.taken;
  return StreamResult::Ok;
}

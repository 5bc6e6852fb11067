// Readers of the uninstaller file: section headers, LogString, the entries,
// the whole log behind the program image, and the end of that image.
#include "format/uninstlog.h"

namespace qf::format {

bool ReadLogSectionHeader(ByteView& v, ChunkHeader& out) {
  out.id = v.U16();
  out.flags = v.U16();
  out.length = v.U64();
  return !v.failed;
}

bool IsCompletedLogTrailer(const uint8_t* last12) {
  return LoadU16(last12) == LogEndId && (LoadU16(last12 + 2) & ChunkFlags::LogComplete) != 0;
}

bool ReadLogString(ByteView& v, LogStringView& out) {
  uint16_t n = v.U16();
  const uint8_t* p = v.Bytes(size_t(n) * 2);
  if (v.failed) return false;
  out.bytes = p;
  out.length = n;
  return true;
}

bool LogSectionReader::Next(LogFileEntryView& out) {
  if (index >= count || view.failed) return false;
  ReadLogString(view, out.folder);
  ReadLogString(view, out.name);
  out.flags = view.U8();
  if (view.failed) return false;
  ++index;
  return true;
}

bool LogSectionReader::Next(LogShortcutEntryView& out) {
  if (index >= count || view.failed) return false;
  out.depth = view.U8();
  ReadLogString(view, out.folder);
  ReadLogString(view, out.actualFolder);
  ReadLogString(view, out.name);
  if (view.failed) return false;
  ++index;
  return true;
}

namespace {

bool IsLogId(uint16_t id) {
  return id == LogFileSectionId || id == LogShortcutSectionId || id == LogEndId;
}

// Reads a header at v's position and makes sure its body lies inside; leaves
// the position at the body.
Validation Header(ByteView& v, ChunkHeader& h) {
  size_t start = v.pos;
  if (!ReadLogSectionHeader(v, h) || h.length > v.Remaining()) return Fault(LogFault::SectionPastEnd, start);
  return Sound();
}

// The entries of a section body fill it exactly.
template <typename Entry>
Validation CheckEntries(ByteView body, size_t bodyAt) {
  LogSectionReader r(body);
  if (r.view.failed) return Fault(LogFault::EntryPastEnd, bodyAt);
  Entry e;
  while (r.index < r.count) {
    size_t entryAt = r.view.pos;
    if (!r.Next(e)) return Fault(LogFault::EntryPastEnd, bodyAt + entryAt);
  }
  if (r.view.Remaining() != 0) return Fault(LogFault::CountMismatch, bodyAt + r.view.pos);
  return Sound();
}

// A file or shortcut section whose header at headerAt was just read.
Validation CheckSection(ByteView& v, const ChunkHeader& h, size_t headerAt, bool shortcuts) {
  if (h.flags & ChunkFlags::Compressed) return Fault(LogFault::CompressedSection, headerAt);
  ByteView body = v.Sub(size_t(h.length));
  size_t bodyAt = headerAt + kChunkHeaderSize;
  return shortcuts ? CheckEntries<LogShortcutEntryView>(body, bodyAt)
                   : CheckEntries<LogFileEntryView>(body, bodyAt);
}

// The end header or trailer just read at headerAt: no body, nothing after it.
Validation CheckEnd(const ByteView& v, const ChunkHeader& h, size_t headerAt) {
  if (h.length != 0) return Fault(LogFault::BadEndHeader, headerAt);
  if (v.Remaining() != 0) return Fault(LogFault::DataAfterEnd, v.pos);
  return Sound();
}

}  // namespace

Validation ParseUninstallLog(const uint8_t* tail, size_t size, UninstallLogView& out) {
  out = UninstallLogView{};
  out.tail = ByteView(tail, size);
  ByteView v(tail, size);
  ChunkHeader h;
  Validation r;

  // The uninstaller's data stream, up to its end header or the first group.
  for (;;) {
    size_t at = v.pos;
    if (v.Remaining() == 0) return Fault(LogFault::NoEndHeader, at);
    if (!(r = Header(v, h)).ok()) return r;
    if (h.id == LogFileSectionId) {
      out.uninstallerData = ByteView(tail, at);
      out.firstGroup = at;
      v.pos = at;
      break;
    }
    if (h.id == LogShortcutSectionId) return Fault(LogFault::MisplacedShortcuts, at);
    if (h.id == LogEndId) {
      // Flags 0: the data stream's own end header must not pass for a completed log.
      if (h.flags != 0) return Fault(LogFault::BadEndHeader, at);
      if (!(r = CheckEnd(v, h, at)).ok()) return r;
      out.uninstallerData = ByteView(tail, at);
      out.firstGroup = size;
      return Sound();
    }
    v.Skip(size_t(h.length));
  }

  // The groups: file section, optional shortcut section, uninstall data chunks.
  for (;;) {
    size_t at = v.pos;
    if (!(r = Header(v, h)).ok()) return r;
    if (!(r = CheckSection(v, h, at, false)).ok()) return r;
    ++out.groupCount;
    bool first = true;
    for (;;) {
      at = v.pos;
      if (v.Remaining() == 0) return Sound();  // writing stopped before the trailer
      if (!(r = Header(v, h)).ok()) return r;
      if (h.id == LogShortcutSectionId) {
        if (!first) return Fault(LogFault::MisplacedShortcuts, at);
        if (!(r = CheckSection(v, h, at, true)).ok()) return r;
      } else if (h.id == LogFileSectionId) {
        v.pos = at;
        break;
      } else if (h.id == LogEndId) {
        if (!(r = CheckEnd(v, h, at)).ok()) return r;
        out.completed = (h.flags & ChunkFlags::LogComplete) != 0;
        return Sound();
      } else {
        v.Skip(size_t(h.length));
      }
      first = false;
    }
  }
}

bool NextLogGroup(const UninstallLogView& log, size_t& cursor, LogGroupView& out) {
  ByteView v(log.tail.data, log.tail.size);
  ChunkHeader h;
  if (!v.Seek(cursor) || !ReadLogSectionHeader(v, h) || h.id != LogFileSectionId) return false;
  out = LogGroupView{};
  out.offset = cursor;
  out.files = v.Sub(size_t(h.length));
  if (v.failed) return false;
  size_t dataStart = v.pos;
  for (;;) {
    size_t at = v.pos;
    ByteView peek = v;
    if (!ReadLogSectionHeader(peek, h) || h.id == LogFileSectionId || h.id == LogEndId) {
      out.uninstallData = ByteView(log.tail.data + dataStart, at - dataStart);
      cursor = at;
      return true;
    }
    v = peek;
    ByteView body = v.Sub(size_t(h.length));
    if (v.failed) return false;
    if (h.id == LogShortcutSectionId) {
      out.hasShortcuts = true;
      out.shortcuts = body;
      dataStart = v.pos;
    }
  }
}

Validation ValidateUninstallData(const uint8_t* body, size_t size) {
  ByteView v(body, size);
  ChunkHeader h;
  while (v.Remaining() != 0) {
    size_t at = v.pos;
    Validation r = Header(v, h);
    if (!r.ok()) return r;
    if (IsLogId(h.id)) return Fault(LogFault::ReservedId, at);
    v.Skip(size_t(h.length));
  }
  return Sound();
}

bool UninstallerImageEnd(const uint8_t* file, size_t size, size_t& end) {
  ByteView v(file, size);
  if (v.U8() != 'M' || v.U8() != 'Z' || !v.Seek(0x3C)) return false;
  uint32_t pe = v.U32();
  if (!v.Seek(pe) || v.U32() != 0x00004550) return false;  // "PE\0\0"
  v.U16();                                                 // machine
  uint16_t sections = v.U16();
  v.U32();  // time stamp
  uint32_t symbols = v.U32();
  uint32_t symbolCount = v.U32();
  uint16_t optionalSize = v.U16();
  v.U16();  // characteristics
  size_t optional = v.pos;
  uint16_t magic = v.U16();
  if (v.failed || (magic != 0x10B && magic != 0x20B)) return false;
  ByteView o = v;
  if (!o.Seek(optional + 60)) return false;
  uint64_t last = o.U32();  // SizeOfHeaders
  // The certificate table entry (data directory 4) holds a file offset, not an address.
  size_t dirs = optional + (magic == 0x10B ? 92 : 108);
  if (!o.Seek(dirs)) return false;
  uint32_t dirCount = o.U32();
  if (dirCount > 4 && optionalSize >= (dirs - optional) + 4 + 5 * 8) {
    o.Seek(dirs + 4 + 4 * 8);
    uint64_t certAt = o.U32(), certSize = o.U32();
    if (certSize && certAt + certSize > last) last = certAt + certSize;
  }
  if (!o.Seek(optional + optionalSize)) return false;
  for (uint16_t i = 0; i < sections; ++i) {
    ByteView s = o.Sub(40);
    if (s.failed) return false;
    s.Seek(16);
    uint64_t rawSize = s.U32(), rawAt = s.U32();
    if (rawSize && rawAt + rawSize > last) last = rawAt + rawSize;
  }
  // A program that was not stripped carries its symbols and their names behind the sections.
  if (symbols) {
    uint64_t stringsAt = uint64_t(symbols) + uint64_t(symbolCount) * 18;
    if (stringsAt + 4 > size) return false;
    uint64_t stringsEnd = stringsAt + LoadU32(file + stringsAt);
    if (stringsEnd > last) last = stringsEnd;
  }
  if (o.failed || last > size) return false;
  end = size_t(last);
  return true;
}

}  // namespace qf::format

// The uninstaller file and its UninstallLog. From its first byte the file holds:
//   1. the uninstaller program image (the UninstallerProgram body);
//   2. the uninstaller record's data stream: chunks of the uninstaller's own,
//      closed by an end header (LogEndId, flags 0, length 0);
//   3. one section group per installation that used this file, each:
//      a file section (LogFileSectionId) written over the 12 bytes before it
//      (the end header, or the previous group's trailer in append mode),
//      a shortcut section (LogShortcutSectionId) when any record has shortcuts,
//      the selected language's UninstallData chunks copied as they stand,
//      and only after the last group the trailer (LogEndId, ChunkFlags::LogComplete, 0).
// Every section uses the package's 12-byte ChunkHeader (container.h). The
// engine writes log sections uncompressed; the trailer carries
// ChunkFlags::LogComplete, which append mode looks for.
//
// The engine writes the log with its own file helpers; this header fixes the
// layout both sides use and gives the uninstaller a validating reader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/container.h"

namespace qf::format {

enum LogSectionId : uint16_t {
  LogFileSectionId = 0x1235,      // body: u32 count, then count LogFileEntry
  LogShortcutSectionId = 0x1236,  // body: u32 count, then count LogShortcutEntry
  LogEndId = 0x7F7F,              // end header of the data stream, or the trailer of the log
};

// LogFileEntry flags, derived from the file record at install time.
enum LogFileFlags : uint8_t {
  LogFileShared = 0x01,          // a shared file whose use count was raised
  LogFileFont = 0x02,            // installed into the fonts folder
  LogFileComServer = 0x04,       // a self-registered COM server, to unregister
  LogFileOverwriteMode2 = 0x08,  // installed with overwrite mode 2
};

// Reads a 12-byte ChunkHeader at the view's position and moves past it.
bool ReadLogSectionHeader(ByteView& v, ChunkHeader& out);

// True when the last 12 bytes of an existing uninstaller file are a completed
// trailer, so that append mode may add a further group behind them.
bool IsCompletedLogTrailer(const uint8_t* last12);

// LogString: u16 n, then n UTF-16LE code units, no terminator; "" is a lone u16 0.
struct LogStringView {
  const uint8_t* bytes = nullptr;  // first code unit (may be unaligned)
  uint16_t length = 0;             // code units

  char16_t At(size_t i) const { return char16_t(LoadU16(bytes + 2 * i)); }
};
bool ReadLogString(ByteView& v, LogStringView& out);

// LogFileEntry: folder, name, u8 flags.
struct LogFileEntryView {
  LogStringView folder;  // "." or ".\sub\path" below the uninstaller folder, else the absolute parent folder
  LogStringView name;    // last component of the installed path
  uint8_t flags = 0;     // LogFileFlags
};

// LogShortcutEntry: u8 depth, folder, actual folder, name.
struct LogShortcutEntryView {
  uint8_t depth = 0;           // backslashes in the subfolder part of the shortcut's folder specification
  LogStringView folder;        // folder that holds the shortcut, no trailing backslash
  LogStringView actualFolder;  // folder the shell reported when it differs, else empty
  LogStringView name;          // file name of the shortcut with its extension
};

// Reads the entries of a file or shortcut section body in order.
struct LogSectionReader {
  ByteView view;       // the section body
  uint32_t count = 0;  // entries announced
  uint32_t index = 0;  // entries read

  explicit LogSectionReader(ByteView body) : view(body) { count = view.U32(); }
  bool Next(LogFileEntryView& out);
  bool Next(LogShortcutEntryView& out);
};

// Faults that the log checks report (compare Validation::fault with these).
namespace LogFault {
inline constexpr char SectionPastEnd[] = "uninstall log section runs past the end of the file";
inline constexpr char NoEndHeader[] = "uninstaller data end without their end header";
inline constexpr char DataAfterEnd[] = "uninstall log has bytes after its end";
inline constexpr char BadEndHeader[] = "uninstall log end header has a body or unexpected flags";
inline constexpr char ReservedId[] = "uninstall data chunk uses an id reserved for the log";
inline constexpr char MisplacedShortcuts[] = "uninstall log shortcut section does not follow a file section";
inline constexpr char CompressedSection[] = "uninstall log section is marked compressed";
inline constexpr char EntryPastEnd[] = "uninstall log entry runs past the end of its section";
inline constexpr char CountMismatch[] = "uninstall log entries do not fill their section";
inline constexpr char NotAnImage[] = "uninstaller file does not start with a program image";
}  // namespace LogFault

// One installation's part of the log.
struct LogGroupView {
  size_t offset = 0;  // of the file section header, in the tail
  ByteView files;     // file section body
  bool hasShortcuts = false;
  ByteView shortcuts;      // shortcut section body
  ByteView uninstallData;  // the UninstallData chunks, back to back
};

struct UninstallLogView {
  ByteView tail;             // everything behind the program image
  ByteView uninstallerData;  // the data stream's chunks, without the end header
  size_t firstGroup = 0;     // offset of the first file section, tail size when there is none
  uint32_t groupCount = 0;   // installations logged
  bool completed = false;    // the file ends with the completed trailer
};

// Checks everything behind the program image: each chunk and section inside
// it, each entry inside its section and the entries filling it, the groups in
// their order and the end. A log whose last group has no trailer (writing
// stopped) is valid with completed false. Fault offsets count from the tail's start.
Validation ParseUninstallLog(const uint8_t* tail, size_t size, UninstallLogView& out);

// Walks the groups of a parsed log: start with cursor = log.firstGroup; each
// call fills out and answers true until the last group has been given.
bool NextLogGroup(const UninstallLogView& log, size_t& cursor, LogGroupView& out);

// Checks a chunk sequence without end header whose ids are not log section
// ids (a language's UninstallData body).
Validation ValidateUninstallData(const uint8_t* body, size_t size);

// Where the program image at the start of an uninstaller file ends (the end of
// its last section's raw data, or of an attached certificate when that lies
// further): the log is read from there. False when the file does not start
// with a well-formed image.
bool UninstallerImageEnd(const uint8_t* file, size_t size, size_t& end);

}  // namespace qf::format

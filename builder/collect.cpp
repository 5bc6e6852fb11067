// Glob expansion and file reading for the builder.
#include "builder/collect.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "builder/text.h"

namespace fs = std::filesystem;

namespace qf::builder {
namespace {

// Turns a project's paths and patterns into lists of files, and reads those files for the builder.
// A pattern is cut into folder parts, a directory walk starts below the literal ones, and the
// remaining parts are matched against the path of each regular file found. The readers share one
// way of failing: a folder, or a file that does not open, ends in a ProjectError at the caller's
// origin. Write times take another way and come back empty when unknown.
std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Matches one folder or file name against a pattern part with * and ?.
bool MatchPart(const std::string& pat, size_t pi, const std::string& s, size_t si) {
  while (pi < pat.size()) {
    char c = pat[pi];
    if (c == '*') {
      // Tries the rest of the pattern after taking zero, one, two characters and so on. For "a*c"
      // against "abc" the star starts at si = 1: k = 1 fails, then k = 2 leaves "c" and matches.
      for (size_t k = si; k <= s.size(); ++k)
        if (MatchPart(pat, pi + 1, s, k)) return true;
      return false;
    }
    if (si >= s.size()) return false;
    if (c != '?' && c != s[si]) return false;
    ++pi;
    ++si;
  }
  return si == s.size();
}

bool MatchParts(const std::vector<std::string>& pat, size_t pi, const std::vector<std::string>& s,
                size_t si) {
  if (pi == pat.size()) return si == s.size();
  if (pat[pi] == "**") {
    for (size_t k = si; k <= s.size(); ++k)
      if (MatchParts(pat, pi + 1, s, k)) return true;
    return false;
  }
  if (si >= s.size()) return false;
  return MatchPart(pat[pi], 0, s[si], 0) && MatchParts(pat, pi + 1, s, si + 1);
}

std::vector<std::string> PathParts(const std::string& p) {
  std::vector<std::string> parts;
  for (auto& part : Split(p, '/'))
    if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

}  // namespace

std::string ProjectPath(const Project& project, const std::string& path) {
  fs::path p(path);
  if (p.is_absolute() || project.folder.empty()) return path;
  return (fs::path(project.folder) / p).string();
}

bool IsGlob(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

std::vector<std::string> ExpandGlob(const std::string& folder, const std::string& pattern) {
  std::string pat = Slashes(pattern);
  std::vector<std::string> parts = PathParts(pat);
  // The literal folders before the first wildcard are where the walk starts.
  std::string start;
  size_t literal = 0;
  while (literal + 1 < parts.size() && !IsGlob(parts[literal])) {
    start += (start.empty() ? "" : "/") + parts[literal];
    ++literal;
  }
  bool absolute = !pat.empty() && pat[0] == '/';
  fs::path root = absolute ? fs::path("/" + start) : fs::path(folder) / start;
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  std::vector<std::string> rest(parts.begin() + long(literal), parts.end());
  // An entry that fails a query is skipped, as the next successful increment clears ec; a failing
  // increment ends the walk with the matches found so far.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = Slashes(fs::relative(it->path(), root, ec).generic_string());
    if (ec) continue;
    if (MatchParts(rest, 0, PathParts(rel), 0)) out.push_back(start.empty() ? rel : start + "/" + rel);
  }
  std::sort(out.begin(), out.end());
  if (absolute)
    for (auto& s : out) s = "/" + s;
  return out;
}

ByteVector ReadFileBytes(const std::string& path, const Origin& where) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw ProjectError(where, "'" + path + "' is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProjectError(where, "cannot read '" + path + "': no such file");
  ByteVector data;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    data.resize(size_t(size));
    in.read(reinterpret_cast<char*>(data.data()), size);
    if (!in) throw ProjectError(where, "cannot read '" + path + "'");
  }
  return data;
}

void ReadFilePieces(const std::string& path, const Origin& where,
                    const std::function<void(const uint8_t* data, size_t size)>& piece) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw ProjectError(where, "'" + path + "' is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProjectError(where, "cannot read '" + path + "': no such file");
  // One buffer per thread: the scan reads thousands of files on each.
  thread_local ByteVector buffer(size_t(1) << 20);
  for (;;) {
    in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
    size_t got = size_t(in.gcount());
    // Hands over the bytes before looking at eof, since the last read comes up short and sets it.
    // A 1.5 MiB file gives pieces of 1048576 and 524288 bytes, an empty file none. The buffer is
    // reused, so `piece` must be done with the data when it returns.
    if (got) piece(buffer.data(), got);
    if (in.eof()) break;
    if (!in) throw ProjectError(where, "cannot read '" + path + "'");
  }
}

uint64_t SourceFileSize(const std::string& path, const Origin& where) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw ProjectError(where, "'" + path + "' is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProjectError(where, "cannot read '" + path + "': no such file");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw ProjectError(where, "cannot read '" + path + "'");
  return uint64_t(size);
}

ByteVector ReadContent(const Project& project, const Content& content, const Origin& where) {
  if (content.bytes) return *content.bytes;
  return ReadFileBytes(ProjectPath(project, content.path), where);
}

// From 1601 to 1970 there are 11644473600 seconds, so second 1 becomes 11644473601 * 10000000 =
// 116444736010000000.
uint64_t UnixToFileTime(int64_t seconds) {
  return uint64_t(seconds + 11644473600LL) * 10000000ULL;
}

std::optional<uint64_t> FileWriteTime(const std::string& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
                   sys.time_since_epoch())
                   .count();
  int64_t ft = ticks + 11644473600LL * 10000000LL;
  // A time before 1601 has no FILETIME and counts as unknown.
  if (ft < 0) return std::nullopt;
  return uint64_t(ft);
}

}  // namespace qf::builder

// Collecting the vendor's files: glob expansion (sorted, so the package does
// not depend on the order in which the file system lists a folder), reading
// contents, and modification times as FILETIME values.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/project.h"

namespace qf::builder {

// The path a project names, relative paths taken from the project folder.
std::string ProjectPath(const Project& project, const std::string& path);

// True when the path holds a wildcard: *, ? or **.
bool IsGlob(const std::string& pattern);

// Files matching a pattern, as paths relative to `folder` with forward
// slashes, sorted. "*" and "?" match within one folder name, "**" any number
// of folders. Backslashes in the pattern count as folder separators.
std::vector<std::string> ExpandGlob(const std::string& folder, const std::string& pattern);

// The whole file; ProjectError at `where` when it cannot be read.
ByteVector ReadFileBytes(const std::string& path, const Origin& where);
// The whole file, handed to `piece` a megabyte at a time, so that a file of
// any size is read in little memory; the same errors as ReadFileBytes.
void ReadFilePieces(const std::string& path, const Origin& where,
                    const std::function<void(const uint8_t* data, size_t size)>& piece);
// The file's size, with the same errors as ReadFileBytes.
uint64_t SourceFileSize(const std::string& path, const Origin& where);
// A Content's bytes: its bytes, or the file it names (relative to the project).
ByteVector ReadContent(const Project& project, const Content& content, const Origin& where);

// The last-write time as a FILETIME (100 ns since 1601, UTC), nullopt when unknown.
std::optional<uint64_t> FileWriteTime(const std::string& path);
// FILETIME of a Unix time in seconds.
uint64_t UnixToFileTime(int64_t seconds);

}  // namespace qf::builder

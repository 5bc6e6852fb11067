// Text steps of the default install folder computation that make no system
// calls: the "#parent#" test, the quoted form of a remembered folder, cutting a
// file name off a path (the last level goes with CutAtLastBackslash,
// engine/varscan.h), and the split of a path into its
// drive part and components for the case normalisation. char16_t text, so the
// host tree tests them under the sanitizers (see engine/pathtext.h for the
// wchar_t bridge).
#pragma once
#include <cstddef>

// The text is "#parent#", compared without regard to case.
bool IsParentFolderToken(const char16_t* text);

// A text that starts with a double quote and has a closing one keeps only the
// part between them; without a closing quote it stays as it is.
void KeepQuotedPart(char16_t* text);

// When the text after the last backslash contains a dot (it names a file),
// the text is cut at that backslash and true is answered; otherwise nothing
// changes and false is answered (also when there is no backslash).
bool CutFileNamePart(char16_t* text);

// Length of the part of a path that the case normalisation keeps as written:
// "C:" for a drive path, "\\server\share" for a UNC path, nothing otherwise.
size_t PathDrivePartLength(const char16_t* path);

// The component of a path that starts at `from` (backslashes before it are
// skipped): its start and its length; false when no component is left.
bool NextPathComponent(const char16_t* path, size_t from, size_t* start, size_t* length);

// The component may be looked up by name: it holds no wildcard, which would
// let the lookup answer with another file's name.
bool IsPlainComponent(const char16_t* component, size_t length);

// What the standard pages and the progress page decide and write, without
// system calls: the shortened file name of the progress page, the percentage
// text, the filling of a page message's "%s", the failure report of the
// finish page and which of its final options it offers.
//
// Like the path text helpers they work on zero-terminated UTF-16 text held
// as char16_t, so that they build and run in the host tree too; the page
// procedures pass their wchar_t texts through AsText / AsWide.
#pragma once
#include <cstddef>
#include <cstdint>

// Capacity of the texts the pages build (the ready text, the failure report
// and its reason), the terminator included.
constexpr size_t kPageTextChars = 1024;

// The longest file name the progress page shows.
constexpr size_t kProgressFileChars = 30;

// Shortens path in place to about maximum characters by putting "..." in
// place of folders in the middle: the first folder level stays (the drive
// with its backslash), and further levels are kept only while the part from
// the last backslash on is too long to fit beside them. A path that fits,
// has no backslash, or whose first and last backslashes are less than 4
// characters apart (C:\ab\name) stays as it is. The result is never longer
// than path.
void ShortenPath(char16_t* path, size_t maximum);

// Writes pattern into out (capacity characters, cut and terminated) with its
// first "%s" replaced by text and "%%" by one percent sign; every other
// percent sign, a second "%s" included, stays as it stands, so a package text
// can never make the formatting read arguments that are not there. Answers
// the length written, without the terminator.
size_t FormatWithText(char16_t* out, size_t capacity, const char16_t* pattern, const char16_t* text);

// The percentage as the progress page shows it ("42%"); values above 100
// count as 100. out holds at least 5 characters.
void FormatPercent(char16_t* out, unsigned percent);

// What the finish page knows about a failed installation.
struct FailureFacts {
  int resultCode;              // not 0
  const char16_t* errorFile;   // the file the failure concerns; may be empty or null
  const char16_t* message;     // message 7/resultCode (7/31 for invalid data); unused for 1000
  const char16_t* systemText;  // for 1000: the system's text for the kept error number
  uint32_t detailCode;         // for 31: the decompressor's detail code, 0 = none
};

// The reason of a failure, into out (capacity characters, cut and
// terminated):
//   1000  the error file, ": ", the system's text without its line break
//   31    the error file and ": " (when there is a file), message 7/31 with
//         the file in its "%s", then " (error XXXX)" with a detail code
//   n     message 7/n with the error file in its first "%s"
// Without an error file the system's text stands alone.
void BuildFailureReason(char16_t* out, size_t capacity, const FailureFacts& facts);

// What the finish page knows after a successful installation.
struct FinishFacts {
  uint8_t languageFlags;  // LanguageFlags of the current language
  int restartState;       // after the page's own restart request
  bool runCaption;        // message 6/6 is not empty
  bool checkBoxCaption;   // message 6/7 is not empty
  bool runButtonText;     // message 6/3 is not empty
  bool filesMovedAside;   // a file in use was moved aside
  bool movedAsideText;    // message 6/10 is not empty
};

// The final options the finish page offers after success.
struct FinishOptions {
  bool runButton;       // 1014 with caption 6/6
  bool checkBox;        // 1015 with caption 6/7
  bool checkBoxMovesUp; // the check box takes the run button's place, 1001 shows 6/4, 1002 is emptied
  bool movedAsideNote;  // 1001 shows 6/10
};

// The run button with LanguageFlags 0x40 and its caption; the check box with
// 0x80 and its caption unless a restart is pending; the check box moves up
// when it stands alone and the run button's text 6/3 is empty; the note about
// files moved aside whenever it applies.
FinishOptions DecideFinishOptions(const FinishFacts& facts);

// The pages' texts and decisions without system calls (host and Windows trees).
#include "ui/wizard/pagetext.h"

#include "base/pathtext.h"

namespace {

// Builds and shortens strings for the pages and turns message and language facts into the finish
// page's choices. FormatWithText and BuildFailureReason carry one running length through Append,
// so each piece starts where the last stopped and overlong text is cut. BuildFailureReason hands
// the rest of its buffer to FormatWithText, which joins file prefix and filled message into one
// string.
constexpr uint8_t kFinishRunButton = 0x40;  // LanguageFlags: the run button is offered
constexpr uint8_t kFinishCheckBox = 0x80;   // LanguageFlags: the check box is offered

// Appends text to out (capacity characters) at *n, as far as it fits.
void Append(char16_t* out, size_t capacity, size_t* n, const char16_t* text) {
  // Null adds nothing and writes no terminator, which is why the callers set out[0] first.
  if (!text) return;
  while (*text && *n + 1 < capacity) out[(*n)++] = *text++;
  out[*n] = 0;
}

}  // namespace

void ShortenPath(char16_t* path, size_t maximum) {
  if (!path) return;
  const size_t length = TextLength(path);
  if (length <= maximum) return;
  size_t first = length, last = length;
  for (size_t i = 0; i < length; ++i) {
    if (path[i] != u'\\') continue;
    if (first == length) first = i;
    last = i;
  }
  // The three dots must fit between a kept backslash and the last one, hence a distance of at
  // least 4.
  if (first == length || last - first < 4) return;

  size_t keep = first + 1;
  size_t b = first;
  for (;;) {
    // With maximum 30, C:\Program Files\Vendor\data.bin (32 characters) has first 2 and last 23: 9
    // + 2 is below 30, so it becomes C:\...\data.bin.
    if ((length - last) + b < maximum) break;
    keep = b + 1;
    size_t next = keep;
    while (next < length && path[next] != u'\\') ++next;
    if (next == length || last - next < 4) break;
    b = next;
  }
  // keep + 3 <= last, so the copy moves the tail to the left.
  path[keep] = path[keep + 1] = path[keep + 2] = u'.';
  size_t to = keep + 3;
  // Running up to and including length moves the terminator too.
  for (size_t from = last; from <= length; ++from) path[to++] = path[from];
}

size_t FormatWithText(char16_t* out, size_t capacity, const char16_t* pattern, const char16_t* text) {
  if (!out || capacity == 0) return 0;
  size_t n = 0;
  out[0] = 0;
  bool filled = false;
  for (const char16_t* p = pattern; p && *p; ++p) {
    if (p[0] == u'%' && p[1] == u'%') {
      Append(out, capacity, &n, u"%");
      ++p;
    } else if (p[0] == u'%' && p[1] == u's' && !filled) {
      Append(out, capacity, &n, text);
      // From here on a further "%s" falls to the last branch and is copied character by character.
      filled = true;
      ++p;
    } else {
      const char16_t one[2] = {*p, 0};
      Append(out, capacity, &n, one);
    }
  }
  return n;
}

void FormatPercent(char16_t* out, unsigned percent) {
  if (percent > 100) percent = 100;
  size_t n = 0;
  if (percent >= 100) out[n++] = u'1';
  // For 100 this gives 10 % 10 = 0, the middle digit; 7 skips it and reads "7%".
  if (percent >= 10) out[n++] = char16_t(u'0' + percent / 10 % 10);
  out[n++] = char16_t(u'0' + percent % 10);
  out[n++] = u'%';
  out[n] = 0;
}

void BuildFailureReason(char16_t* out, size_t capacity, const FailureFacts& facts) {
  if (!out || capacity == 0) return;
  size_t n = 0;
  out[0] = 0;
  const char16_t* file = facts.errorFile ? facts.errorFile : u"";
  if (facts.resultCode == 1000) {
    if (*file) {
      Append(out, capacity, &n, file);
      Append(out, capacity, &n, u": ");
    }
    Append(out, capacity, &n, facts.systemText);
    // The system's texts end with a line break, which has no place in the report.
    while (n > 0 && (out[n - 1] == u'\r' || out[n - 1] == u'\n' || out[n - 1] == u' ')) out[--n] = 0;
    return;
  }
  if (facts.resultCode == 31) {
    if (*file) {
      Append(out, capacity, &n, file);
      Append(out, capacity, &n, u": ");
    }
    // Append keeps n below capacity, so the call has room for at least its terminator.
    n += FormatWithText(out + n, capacity - n, facts.message, file);
    if (facts.detailCode != 0) {
      char16_t code[16] = u" (error ";
      size_t c = 8;
      int digits = 4;
      while (digits < 8 && (facts.detailCode >> (4 * digits)) != 0) ++digits;
      for (int d = digits - 1; d >= 0; --d) code[c++] = u"0123456789ABCDEF"[(facts.detailCode >> (4 * d)) & 0xF];
      code[c++] = u')';
      code[c] = 0;
      Append(out, capacity, &n, code);
    }
    return;
  }
  FormatWithText(out, capacity, facts.message, file);
}

FinishOptions DecideFinishOptions(const FinishFacts& facts) {
  FinishOptions o{};
  o.runButton = (facts.languageFlags & kFinishRunButton) && facts.runCaption;
  o.checkBox = facts.restartState == 0 && (facts.languageFlags & kFinishCheckBox) && facts.checkBoxCaption;
  // Reads the two results above, so it must follow them; a text in 6/3 keeps the check box in its
  // place even without a run button.
  o.checkBoxMovesUp = o.checkBox && !o.runButton && !facts.runButtonText;
  o.movedAsideNote = facts.filesMovedAside && facts.movedAsideText;
  return o;
}

// What the file steps and the delta rebuild share: the current step's main
// path and data source, the cancel test, the data-error question, the result
// codes of decompressor errors and the temporary name rule.
#include "engine/stepio.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/uihooks.h"
#include "engine/version.h"
#include "format/stream.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/volumes.h"

StepContext stepContext;

void ResetStepContext() {
  stepContext = StepContext{};
}

HANDLE* StepDataSource() {
  return stepContext.externalSource ? stepContext.externalSource : &dataAreaFile;
}

bool StepsCancelled() {
  return PageResult == PageResultClose || setupPackage.volumeCancelled;
}

bool AskDataError() {
  if (startupOptions.acceptDataErrors) return true;
  const wchar_t* question = GetMessageText(7, 32);
  // Content known to be wrong replaces nothing without a Yes: a package
  // without the question keeps what is there, and so does a silent install,
  // which has nobody to answer it.
  if (question[0] && !runControl.silentMode) {
    size_t length = FormatWithPath(nullptr, 0, question, stepContext.mainPath);
    auto* text = static_cast<wchar_t*>(AllocateBytes((length + 1) * sizeof(wchar_t)));
    if (text) {
      FormatWithPath(text, length + 1, question, stepContext.mainPath);
      int answer = ShowMessage(text, MB_YESNO | MB_ICONQUESTION);
      FreeBytes(text);
      if (answer == IDYES) return true;
    }
  }
  runControl.resultCode = 21;
  SetErrorFile(stepContext.mainPath);
  return false;
}

int MapStreamError(int errorKind, const wchar_t* inputName, const wchar_t* outputName) {
  int code;
  const wchar_t* file;
  switch (errorKind) {
    case qf::format::StreamResult::OutOfMemory:
      code = 12;
      file = nullptr;
      break;
    case qf::format::StreamResult::ReadFailed:
      code = 18;
      file = inputName;
      break;
    case qf::format::StreamResult::WriteFailed:
      code = 19;
      file = outputName;
      break;
    default:
      code = 31;
      file = inputName;
      break;
  }
  runControl.resultCode = code;
  SetErrorFile(file);
  return code;
}

bool MakeTemporaryName(wchar_t* buffer, const wchar_t* path, const wchar_t* extension) {
  if (!CopyText(buffer, path, kPathChars) || !ReplaceExtension(buffer, extension)) {
    buffer[0] = 0;
    return false;
  }
  size_t last = Length(buffer) - 1;
  while (FileExists(buffer)) {
    if (buffer[last] >= L'Z') return false;
    ++buffer[last];
  }
  return true;
}

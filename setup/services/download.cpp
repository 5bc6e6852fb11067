// External data files: the download folder, the naming, the checked transfer
// and the networking connection.
#include "services/download.h"

#include <wininet.h>

#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "base/uihooks.h"
#include "format/digests.h"
#include "format/header.h"
#include "package/loader.h"
#include "package/messages.h"
#include "services/sha256.h"

using qf::format::FileRecord;
using qf::format::Utf16Text;

DownloadState downloadState;

namespace {

// Result codes of a request (messages 7/n).
constexpr int kOutOfMemory = 12;
constexpr int kTransferFailed = 16;
constexpr int kFolderFailed = 17;

// Download folders tried in the temporary folder: "qftmp1" to "qftmp998".
constexpr unsigned kFolderNumbers = 998;
constexpr wchar_t kFolderPattern[] = L"qftmp%d";
constexpr wchar_t kDataFileExtension[] = L".bin";
// The name a transfer is written under until it is complete and checked. It
// never ends in ".bin", so no request takes it for a fetched file.
constexpr wchar_t kPartExtension[] = L".part";

constexpr DWORD kTransferBlock = 4096;

// The agent text the connection announces: message 7/0, the setup's caption.
constexpr unsigned kGeneralGroup = 7;
constexpr unsigned kAgentMessage = 0;

// Each transfer comes from the server, not from the system's web cache, and
// leaves no copy there: the download folder is this run's only copy, and it
// goes at the end of the run.
constexpr DWORD kOpenUrlFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

// The entry points of the networking library. The status query is optional:
// without it a web server's answer is not checked, the size and digest still are.
struct NetworkApi {
  decltype(&::InternetOpenW) open;
  decltype(&::InternetCloseHandle) closeHandle;
  decltype(&::InternetOpenUrlW) openUrl;
  decltype(&::InternetQueryDataAvailable) bytesAvailable;
  decltype(&::InternetReadFile) read;
  decltype(&::HttpQueryInfoW) queryInfo;
};
NetworkApi networkApi;

template <typename Function>
Function Resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

wchar_t* AllocateChars(size_t count) {
  return static_cast<wchar_t*>(AllocateZeroedBytes(count * sizeof(wchar_t)));
}

void FreeChars(wchar_t*& text) {
  FreeBytes(text);
  text = nullptr;
}

// Appends text at *length of buffer (capacity characters); false, with the
// buffer cut where it was, when text and the terminator do not fit.
bool Append(wchar_t* buffer, size_t capacity, size_t* length, const wchar_t* text) {
  size_t n = Length(text);
  if (*length + n + 1 > capacity) {
    buffer[*length] = 0;
    return false;
  }
  for (size_t i = 0; i <= n; ++i) buffer[*length + i] = text[i];
  *length += n;
  return true;
}

// A signed decimal number, as the data-file names write the low 32 bits of
// a data offset.
void FormatSigned(wchar_t (&out)[12], int32_t value) {
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  wchar_t digits[11];
  int n = 0;
  do {
    digits[n++] = wchar_t(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int k = 0;
  if (value < 0) out[k++] = L'-';
  while (n > 0) out[k++] = digits[--n];
  out[k] = 0;
}

void SetFailure(int code, const wchar_t* file) {
  runControl.resultCode = code;
  wchar_t* target = workBuffers.currentFileName;
  if (!target) return;
  size_t i = 0;
  if (file)
    for (; i + 1 < size_t(kPathChars) && file[i]; ++i) target[i] = file[i];
  target[i] = 0;
}

bool Cancelled() {
  // Read afresh for every block: the progress page sets it from the message
  // pump inside the transfer.
  return *static_cast<volatile int*>(&PageResult) != PageResultNone;
}

// A copy from read-only media is read-only itself, and must go all the same.
void DeleteQuietly(const wchar_t* path) {
  sysApi.SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  sysApi.DeleteFileW(path);
}

bool EndsWithNoCase(const wchar_t* text, const wchar_t* tail) {
  size_t n = Length(text), k = Length(tail);
  if (n < k) return false;
  for (size_t i = 0; i < k; ++i) {
    wchar_t a = text[n - k + i], b = tail[i];
    if (a >= L'A' && a <= L'Z') a = wchar_t(a + (L'a' - L'A'));
    if (a != b) return false;
  }
  return true;
}

// Makes the download folder on the first request: the first of "qftmp1" to
// "qftmp998" in the temporary folder that can be created. A name that exists
// already is never used, so nothing in the folder was there before this run.
bool MakeDownloadFolder() {
  if (downloadState.folder) return true;
  wchar_t* folder = AllocateChars(kPathChars);
  if (!folder) {
    runControl.resultCode = kOutOfMemory;
    return false;
  }
  DWORD n = sysApi.GetTempPathW(kPathChars, folder);
  if (n == 0 || n >= DWORD(kPathChars)) folder[0] = 0;
  AddBackslash(folder);
  size_t base = Length(folder);
  // Room for the trailing backslash stays free.
  for (unsigned number = 1; folder[0] && number <= kFolderNumbers; ++number) {
    if (!FormatNumberedName(AsText(folder) + base, kPathChars - 1 - base, AsText(kFolderPattern), number))
      break;
    if (CreateFolder(folder)) {
      AddBackslash(folder);
      downloadState.folder = folder;
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED) break;
  }
  SetFailure(kFolderFailed, folder);
  FreeChars(folder);
  return false;
}

// A file URL's drive path: the rest after "file://" with every "/" turned
// into a backslash, from the character before its ":\" on. False when it has
// none or is longer than a path.
bool FileUrlPath(const wchar_t* address, wchar_t (&path)[kPathChars]) {
  const wchar_t* rest = address + 7;
  size_t n = Length(rest);
  if (n >= size_t(kPathChars)) return false;
  wchar_t converted[kPathChars];
  for (size_t i = 0; i <= n; ++i) converted[i] = rest[i] == L'/' ? L'\\' : rest[i];
  for (size_t i = 1; i + 1 < n; ++i) {
    if (converted[i] == L':' && converted[i + 1] == L'\\') {
      size_t k = 0;
      for (const wchar_t* p = converted + i - 1; *p; ++p) path[k++] = *p;
      path[k] = 0;
      return true;
    }
  }
  return false;
}

// A web server's answer to the request, when it is one: only success counts
// (an error page is no data file).
bool ServerAnswerOk(HINTERNET url) {
  if (!networkApi.queryInfo) return true;
  DWORD status = 0, size = sizeof status;
  if (!networkApi.queryInfo(url, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return true;  // not an HTTP address
  return status >= 200 && status < 300;
}

// Reads the URL's bytes into out until the source ends, an error, a cancel,
// or more bytes than expected. Answers whether the source ended cleanly.
bool CopyStream(HINTERNET url, HANDLE out, uint64_t expectedSize, unsigned low, unsigned high) {
  uint8_t block[kTransferBlock];
  uint64_t total = 0;
  unsigned shown = low;
  while (!Cancelled()) {
    DWORD available = 0;
    if (!networkApi.bytesAvailable(url, &available, 0, 0) || available == 0) return true;
    DWORD want = available < kTransferBlock ? available : kTransferBlock;
    // A source that runs past the announced size is not the data file; it
    // is not read to the end.
    if (expectedSize != 0 && total + want > expectedSize) return false;
    DWORD got = 0;
    if (!networkApi.read(url, block, want, &got)) return false;
    if (got == 0) return true;
    if (WriteFileExact(out, block, got) != FileOk) return false;
    total += got;
    if (high != low && expectedSize != 0) {
      unsigned percent = unsigned(low + total * uint64_t(high - low) / expectedSize);
      if (percent != shown) {
        shown = percent;
        SetProgress(percent);
      }
    }
    PumpWizardMessages();
  }
  return false;
}

bool TransferFromNetwork(const wchar_t* part, const wchar_t* address, uint64_t expectedSize, unsigned low,
                         unsigned high) {
  HINTERNET connection = OpenDownloadConnection();
  if (!connection) return false;
  HINTERNET url = networkApi.openUrl(connection, address, nullptr, 0, kOpenUrlFlags, 0);
  if (!url) return false;
  downloadState.transferring = true;
  bool complete = false;
  if (ServerAnswerOk(url)) {
    HANDLE out = CreateFileForWrite(part);
    if (out != INVALID_HANDLE_VALUE) {
      complete = CopyStream(url, out, expectedSize, low, high);
      if (!CloseFile(out)) complete = false;
    }
  }
  networkApi.closeHandle(url);
  downloadState.transferring = false;
  // An abort during the transfer asked for the connection to be closed.
  if (downloadState.closePending) {
    downloadState.closePending = false;
    CloseDownloadConnection();
  }
  return complete;
}

// The fetched bytes under the temporary name are the data file: as many as
// expected (when known) and, when a digest is given, with that digest.
bool CheckFetched(const wchar_t* part, uint64_t expectedSize, const uint8_t* digest) {
  if (expectedSize == 0 && !digest) return true;
  HANDLE file = OpenFile(part, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (expectedSize != 0 && GetFileLength(file) != int64_t(expectedSize)) ok = false;
  if (ok && digest) {
    uint8_t actual[kSha256Size];
    ok = Sha256OfFile(file, actual);
    for (size_t i = 0; ok && i < kSha256Size; ++i) ok = actual[i] == digest[i];
  }
  CloseFile(file);
  return ok;
}

}  // namespace

bool FormatDataFileName(wchar_t* out, size_t capacity, const wchar_t* prefix, uint64_t dataOffset) {
  wchar_t number[12];
  FormatSigned(number, int32_t(uint32_t(dataOffset)));
  // The prefix may be out itself.
  size_t length = out == prefix ? Length(out) : 0;
  if (out != prefix && !Append(out, capacity, &length, prefix)) return false;
  return Append(out, capacity, &length, number) && Append(out, capacity, &length, kDataFileExtension);
}

void* OpenDownloadConnection() {
  NetworkApi& api = networkApi;
  if (!downloadState.library) {
    HMODULE library = LoadSystemLibrary(L"wininet.dll");
    if (!library) return nullptr;
    downloadState.library = library;
    api.open = Resolve<decltype(api.open)>(library, "InternetOpenW");
    api.closeHandle = Resolve<decltype(api.closeHandle)>(library, "InternetCloseHandle");
    api.openUrl = Resolve<decltype(api.openUrl)>(library, "InternetOpenUrlW");
    api.bytesAvailable = Resolve<decltype(api.bytesAvailable)>(library, "InternetQueryDataAvailable");
    api.read = Resolve<decltype(api.read)>(library, "InternetReadFile");
    api.queryInfo = Resolve<decltype(api.queryInfo)>(library, "HttpQueryInfoW");
    if (!api.open || !api.closeHandle || !api.openUrl || !api.bytesAvailable || !api.read) {
      CloseDownloadConnection();
      return nullptr;
    }
  }
  if (!downloadState.connection)
    downloadState.connection = api.open(GetMessageText(kGeneralGroup, kAgentMessage),
                                        INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  return downloadState.connection;
}

void CloseDownloadConnection() {
  if (downloadState.transferring) {
    downloadState.closePending = true;
    return;
  }
  if (downloadState.connection && networkApi.closeHandle) networkApi.closeHandle(downloadState.connection);
  downloadState.connection = nullptr;
  if (downloadState.library) FreeLibrary(downloadState.library);
  downloadState.library = nullptr;
  networkApi = NetworkApi{};
}

bool DownloadFile(const wchar_t* localPath, const wchar_t* address, uint64_t expectedSize,
                  unsigned progressLow, unsigned progressHigh, const uint8_t* digest) {
  wchar_t part[kPathChars];
  size_t length = 0;
  if (!Append(part, kPathChars, &length, localPath) || !Append(part, kPathChars, &length, kPartExtension))
    return false;

  bool complete;
  LogLine(L"Download: %s", address);
  if (StartsWithNoCase(address, L"file://")) {
    wchar_t source[kPathChars];
    complete = FileUrlPath(address, source) && sysApi.CopyFileW(source, part, FALSE);
  } else {
    complete = TransferFromNetwork(part, address, expectedSize, progressLow, progressHigh);
  }
  if (!complete) {
    LogLine(L"Download did not complete: %s", address);
  } else if (!(complete = CheckFetched(part, expectedSize, digest))) {
    LogLine(L"Download refused: its size or checksum is not the one expected");
  } else if (expectedSize < 0xFFFFFFFFu) {
    LogLine(L"Download complete: %u bytes, %s", unsigned(expectedSize),
            digest ? L"checksum matches" : L"no checksum to compare");
  }
  if (complete) {
    DeleteQuietly(localPath);
    complete = sysApi.MoveFileW(part, localPath) != 0;
  }
  if (!complete) {
    DeleteQuietly(part);
    return false;
  }
  SetProgress(progressHigh);
  return true;
}

HANDLE OpenExternalDataFile(const FileRecord& record, unsigned progressLow, unsigned progressHigh) {
  if (!MakeDownloadFolder()) return INVALID_HANDLE_VALUE;

  wchar_t local[kPathChars];
  if (!FormatDataFileName(local, kPathChars, downloadState.folder, record.DataOffset())) {
    SetFailure(kFolderFailed, downloadState.folder);
    return INVALID_HANDLE_VALUE;
  }

  // Fetched before in this run: only complete, checked files carry the name.
  HANDLE file = OpenFile(local, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) {
    wchar_t* remote = AllocateChars(kRemoteNameChars);
    if (!remote) {
      runControl.resultCode = kOutOfMemory;
      return INVALID_HANDLE_VALUE;
    }
    // The base is copied out of the header, where a text need not be aligned.
    Utf16Text base = PackageHeader().DownloadBase();
    bool formed = base.length + 1 < kRemoteNameChars;
    if (formed) {
      for (size_t i = 0; i < base.length; ++i) remote[i] = wchar_t(base.At(i));
      remote[base.length] = 0;
      formed = FormatDataFileName(remote, kRemoteNameChars, remote, record.DataOffset());
    }
    // A package that lists digests has one for each of its data files; a
    // file it has none for cannot be checked and is not fetched.
    const uint8_t* digest = nullptr;
    bool checkable = true;
    const PackageBody& digests = setupPackage.dataFileDigests;
    if (digests.data) {
      digest = qf::format::DataFileDigests{digests.data, digests.size}.Find(record.DataOffset());
      checkable = digest != nullptr;
    }
    if (!formed || !checkable ||
        !DownloadFile(local, remote, record.StoredSize(), progressLow, progressHigh, digest)) {
      SetFailure(kTransferFailed, remote);
      FreeChars(remote);
      return INVALID_HANDLE_VALUE;
    }
    FreeChars(remote);
    file = OpenFile(local, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
      SetFailure(kTransferFailed, local);
      return INVALID_HANDLE_VALUE;
    }
  }
  SetProgress(progressHigh);
  return file;
}

void ResetDownloadStateForTests() {
  downloadState.transferring = downloadState.closePending = false;
  RemoveDownloadFolder();
  downloadState = DownloadState{};
}

void RemoveDownloadFolder() {
  CloseDownloadConnection();
  wchar_t*& folder = downloadState.folder;
  if (!folder) return;
  DWORD attributes = sysApi.GetFileAttributesW(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    wchar_t path[kPathChars];
    size_t base = 0;
    Append(path, kPathChars, &base, folder);
    size_t length = base;
    if (Append(path, kPathChars, &length, L"*.bin")) {
      WIN32_FIND_DATAW found;
      HANDLE find = sysApi.FindFirstFileW(path, &found);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          // The pattern also matches by short names; only real ".bin" names go.
          if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
          if (!EndsWithNoCase(found.cFileName, kDataFileExtension)) continue;
          length = base;
          if (Append(path, kPathChars, &length, found.cFileName)) DeleteQuietly(path);
        } while (sysApi.FindNextFileW(find, &found));
        FindClose(find);
      }
    }
    // Fails, and keeps the folder, when others have put files there.
    RemoveFolder(folder);
  }
  FreeChars(folder);
}

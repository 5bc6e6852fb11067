// External data files under Wine: packages built in the test with external
// files, fetched by the real provider through the system's networking library
// from a small HTTP server that the test runs on 127.0.0.1, and from file
// URLs. The server counts requests, so that a request served from the
// download folder shows as no request, and can serve a file cut short, a file
// too long, a tampered file, an error page, and a slow body during which it
// cancels the transfer.
#include "services/download.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "actions/runlist.h"
#include "services/sha256.h"
#include "builder/build.h"
#include "builder/sha256.h"
#include "install/driver.h"
#include "format/bytes_write.h"
#include "format/digests.h"
#include "format/filetable.h"
#include "package/loader.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

namespace {

namespace B = qf::builder;
using qf::format::ChunkId;
using qf::format::FileRecord;
using qf::format::FileTable;

std::string Noise(size_t n, uint32_t seed) {
  std::string b(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return b;
}

std::wstring Widen(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// --- The test's web server ---------------------------------------------------

enum class Serve {
  Whole,     // the file with its length
  CutShort,  // announces the whole length, sends two thirds and closes
  TooLong,   // the file followed by more bytes, all announced
  NotFound,  // an error page
  Slow,      // small pieces with pauses; sets the cancel target on the way
};

class TestServer {
 public:
  TestServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    int size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~TestServer() {
    stopping_ = true;
    thread_.join();
    closesocket(listener_);
    WSACleanup();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Base() const { return Url("/data/"); }
  void Route(const std::string& path, std::string body, Serve how = Serve::Whole) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = {std::move(body), how};
  }
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_[path];
  }
  // For Serve::Slow: after this many bytes the server sets *target to 2,
  // the way the progress page sets PageResult when the user cancels.
  void CancelAfter(size_t bytes, volatile int* target) {
    cancelAfter_ = bytes;
    cancelTarget_ = target;
  }
  bool clientLeftEarly() const { return clientLeftEarly_; }
  // Whether the last answer went out whole, once the server has finished it.
  bool LastAnswerComplete() {
    for (int i = 0; i < 1000 && answered_ < accepted_; ++i) Sleep(10);
    return answerComplete_;
  }

 private:
  struct Entry {
    std::string body;
    Serve how;
  };

  void Run() {
    while (!stopping_) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(listener_, &set);
      timeval wait{0, 50000};
      if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      ++accepted_;
      Handle(client);
      closesocket(client);
      ++answered_;
    }
  }

  static bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
      int n = send(s, data, int(size), 0);
      if (n <= 0) return false;
      data += n;
      size -= size_t(n);
    }
    return true;
  }
  static bool SendAll(SOCKET s, const std::string& text) { return SendAll(s, text.data(), text.size()); }

  static std::string Head(size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
  }

  void Handle(SOCKET client) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      int n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    Entry entry{"", Serve::NotFound};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++requests_[path];
      auto found = routes_.find(path);
      if (found != routes_.end()) entry = found->second;
    }
    const std::string& body = entry.body;
    switch (entry.how) {
      case Serve::Whole:
        SendAll(client, Head(body.size()) + body);
        break;
      case Serve::CutShort:
        SendAll(client, Head(body.size()) + body.substr(0, body.size() * 2 / 3));
        break;
      case Serve::TooLong:
        SendTooLong(client, body);
        break;
      case Serve::NotFound:
        SendAll(client, "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
        break;
      case Serve::Slow:
        SendSlowly(client, body);
        break;
    }
    shutdown(client, SD_SEND);
  }

  // The file, then a long trickle of further bytes, all announced. The
  // trickle goes on for seconds unless the client closes the connection.
  void SendTooLong(SOCKET client, const std::string& body) {
    constexpr size_t kPiece = 4096, kPieces = 2000;
    answerComplete_ = false;
    if (!SendAll(client, Head(body.size() + kPiece * kPieces) + body)) return;
    std::string piece = Noise(kPiece, 9);
    for (size_t i = 0; i < kPieces; ++i) {
      if (!SendAll(client, piece)) return;
      Sleep(2);
    }
    answerComplete_ = true;
  }

  void SendSlowly(SOCKET client, const std::string& body) {
    clientLeftEarly_ = false;
    if (!SendAll(client, Head(body.size()))) return;
    constexpr size_t kPiece = 1024;
    size_t sent = 0;
    bool cancelled = false;
    while (sent < body.size()) {
      size_t n = std::min(kPiece, body.size() - sent);
      if (!SendAll(client, body.data() + sent, n)) return;
      sent += n;
      if (cancelled) break;  // one more piece after the cancel, to wake a waiting reader
      if (cancelTarget_ && sent >= cancelAfter_) {
        *cancelTarget_ = 2;
        cancelled = true;
      }
      Sleep(20);
    }
    if (!cancelled) return;
    // The rest is held back: a client that honours the cancel closes the
    // connection now; one that waits for the rest would wait for ever.
    DWORD timeout = 10000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    char byte;
    int n = recv(client, &byte, 1, 0);
    clientLeftEarly_ = n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT);
  }

  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, Entry> routes_;
  std::map<std::string, int> requests_;
  size_t cancelAfter_ = 0;
  volatile int* cancelTarget_ = nullptr;
  std::atomic<bool> clientLeftEarly_{false};
  std::atomic<bool> answerComplete_{true};
  std::atomic<int> accepted_{0};
  std::atomic<int> answered_{0};
};

// --- The fixture -------------------------------------------------------------

std::vector<unsigned> progressSeen;
void RecordProgress(unsigned percent) {
  progressSeen.push_back(percent);
}
int WINAPI NoBox(HWND, LPCWSTR, LPCWSTR, UINT) {
  return IDOK;
}

struct ExternalFile {
  std::string relativeName;
  std::string content;
};

const std::vector<ExternalFile>& Files() {
  static const std::vector<ExternalFile> files = {
      {"big.dat", Noise(20000, 1)},   // several transfer blocks
      {"small.dat", "a small file"},  // one block
      {"slow.dat", Noise(96000, 2)},  // served slowly for the cancel
  };
  return files;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  return qftest::WriteTestFile(path, bytes);
}

std::string ReadFrom(HANDLE file) {
  std::string all;
  char buffer[8192];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
  return all;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    qftest::UseWorkBuffers();
    sysApi.MessageBoxW = NoBox;
    progressSeen.clear();
    runWaitHooks.setProgress = RecordProgress;
    runWaitHooks.pumpMessages = nullptr;
  }
  void TearDown() override {
    ResetRuntimeForTests();
  }

  enum Digests { AllDigests, NoDigests, FirstDigestMissing };

  // Builds a package whose files are all external with the given download
  // base, loads it, and keeps the external files by relative name. Without
  // digests the DataFileDigests chunk is left out, as an older builder would.
  void LoadPackage(const std::string& base, Digests digests = AllDigests) {
    B::Project p;
    p.product.name = "Fetch Test";
    p.setup.silent = true;
    p.setup.downloadBase = base;
    for (const ExternalFile& f : Files()) {
      B::FileSpec spec;
      spec.name = f.relativeName;
      spec.content.bytes = B::ByteVector(f.content.begin(), f.content.end());
      spec.external = true;
      p.files.push_back(spec);
    }
    B::BuildOptions o;
    o.runtimeImage = B::ByteVector{'M', 'Z'};
    o.sourceDateEpoch = 1700000000;
    o.compressChunks = false;
    B::ComposedPackage c = B::ComposePackage(p, o);
    for (auto m = c.chunks.begin(); m != c.chunks.end(); ++m) {
      if (m->id != uint16_t(ChunkId::DataFileDigests)) continue;
      ASSERT_EQ(m->flags, 0) << "stored plain";
      if (digests == NoDigests) {
        c.chunks.erase(m);
      } else if (digests == FirstDigestMissing) {
        // The entry of the lowest data offset goes.
        m->body.erase(m->body.begin() + 4, m->body.begin() + 4 + 40);
        m->body[0] -= 1;
      }
      break;
    }
    B::InMemorySetup s = B::WritePackage(c, o);
    std::wstring path = folder_ / L"setup.exe";
    ASSERT_TRUE(WriteBytes(path, std::string(s.setup.begin(), s.setup.end())));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    stored_.clear();
    for (auto& [name, bytes] : s.externalFiles) stored_[name] = std::string(bytes.begin(), bytes.end());
  }

  FileRecord Record(const std::string& relativeName) {
    FileTable table = FileTableOf(0);
    for (uint32_t i = 0; i < table.Count(); ++i) {
      FileRecord r = table.At(i);
      std::u16string name = qf::format::TextToString(r.RelativeName());
      if (std::string(name.begin(), name.end()) == relativeName) return r;
    }
    ADD_FAILURE() << "no record " << relativeName;
    return table.At(0);
  }
  // "%d.bin" of the record, worked out here from its data offset.
  static std::string DataFileName(FileRecord r) {
    return std::to_string(int32_t(uint32_t(r.DataOffset()))) + ".bin";
  }
  // The stored stream of the record as the builder wrote it.
  std::string Stored(FileRecord r) { return stored_.at(DataFileName(r)); }
  // Serves every external file of the package under /data/.
  void ServeAll() {
    for (auto& [name, bytes] : stored_) server_.Route("/data/" + name, bytes);
  }

  std::wstring Folder() const { return downloadState.folder ? downloadState.folder : L""; }

  // Opens the record's data file and reads it whole; empty and false on failure.
  bool Fetch(FileRecord r, std::string* content, unsigned low = 0, unsigned high = 100) {
    HANDLE file = OpenExternalDataFile(r, low, high);
    if (file == INVALID_HANDLE_VALUE) return false;
    *content = ReadFrom(file);
    CloseHandle(file);
    return true;
  }

  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"download"};
  TestServer server_;
  std::map<std::string, std::string> stored_;
  // The driver's cancel state, which the server's thread sets.
  volatile int& pageResult_ = PageResult;
};

// --- Tests -------------------------------------------------------------------

TEST(DataFileNames, FollowTheSignedLow32BitsOfTheOffset) {
  struct Case {
    uint64_t offset;
    const wchar_t* name;
  } cases[] = {
      {512, L"base/512.bin"},
      {0, L"base/0.bin"},
      {0x7FFFFFFFull, L"base/2147483647.bin"},
      {0x80000000ull, L"base/-2147483648.bin"},
      {0xFFFFFFFFull, L"base/-1.bin"},
      {0x100000005ull, L"base/5.bin"},
  };
  for (const Case& c : cases) {
    wchar_t out[64];
    ASSERT_TRUE(FormatDataFileName(out, 64, L"base/", c.offset));
    EXPECT_STREQ(out, c.name) << c.offset;
  }
  wchar_t small[12];
  EXPECT_FALSE(FormatDataFileName(small, 12, L"base/", 512)) << "\"base/512.bin\" needs 13 characters";
  EXPECT_TRUE(FormatDataFileName(small, 13, L"base/", 512));
}

// The platform's digest agrees with the builder's own implementation, across
// the block boundaries of the file reader.
TEST(Sha256, PlatformDigestMatchesTheBuilders) {
  qftest::FreshFolder folder(L"sha");
  uint8_t digest[kSha256Size];
  B::Sha256Digest got;
  {
    std::wstring path = folder / L"abc.bin";
    ASSERT_TRUE(WriteBytes(path, "abc"));
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    bool ok = Sha256OfFile(file, digest);
    CloseHandle(file);
    ASSERT_TRUE(ok);
  }
  std::copy(digest, digest + kSha256Size, got.begin());
  EXPECT_EQ(B::DigestHex(got), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  for (size_t size : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(100000)}) {
    std::string bytes = Noise(size, unsigned(size));
    std::wstring path = folder / L"f.bin";
    ASSERT_TRUE(WriteBytes(path, bytes));
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    bool ok = Sha256OfFile(file, digest);
    CloseHandle(file);
    ASSERT_TRUE(ok) << size;
    std::copy(digest, digest + kSha256Size, got.begin());
    EXPECT_EQ(got, B::ComputeSha256(bytes.data(), bytes.size())) << size;
  }
}

TEST_F(Downloads, FetchesOverHttpOnceAndThenFromTheFolder) {
  LoadPackage(server_.Base());
  ASSERT_NE(setupPackage.dataFileDigests.data, nullptr) << "the loader keeps the digests";
  ServeAll();
  FileRecord big = Record("big.dat");
  const std::string path = "/data/" + DataFileName(big);

  std::string content;
  ASSERT_TRUE(Fetch(big, &content, 10, 40)) << runControl.resultCode;
  EXPECT_EQ(content, Stored(big));
  EXPECT_EQ(runControl.resultCode, 0);
  EXPECT_EQ(server_.Requests(path), 1) << "fetched from the download base followed by the data-file name";
  // The progress runs through the range as the blocks arrive and ends at its top.
  ASSERT_GE(progressSeen.size(), 3u);
  for (size_t i = 0; i < progressSeen.size(); ++i) {
    EXPECT_GE(progressSeen[i], 10u);
    EXPECT_LE(progressSeen[i], 40u);
    if (i > 0) {
      EXPECT_GE(progressSeen[i], progressSeen[i - 1]);
    }
  }
  EXPECT_EQ(progressSeen.back(), 40u);
  EXPECT_GT(progressSeen.front(), 10u);
  EXPECT_LT(progressSeen.front(), 40u);

  // The download folder is new, in the temporary folder, and holds just the file.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(Folder().rfind(std::wstring(temp) + L"qftmp", 0), 0u) << Folder();
  EXPECT_EQ(FilesIn(Folder()), std::vector<std::wstring>{Widen(DataFileName(big))});

  // Asked again (the extraction step after the download phase): from the folder.
  progressSeen.clear();
  ASSERT_TRUE(Fetch(big, &content, 50, 60));
  EXPECT_EQ(content, Stored(big));
  EXPECT_EQ(server_.Requests(path), 1) << "no second transfer";
  EXPECT_EQ(progressSeen, std::vector<unsigned>{60});

  // A second record gets a file of its own; the handle lets others read along.
  FileRecord small = Record("small.dat");
  HANDLE file = OpenExternalDataFile(small, 0, 100);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::wstring local = Folder() + Widen(DataFileName(small));
  HANDLE reader =
      CreateFileW(local.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileW(local.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "nobody may change the data while the install reads it";
  CloseHandle(reader);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(ReadFrom(file), Stored(small));
  CloseHandle(file);
}

// A transfer that fails leaves nothing behind: the request fails with 16 and
// the remote name, and the next request goes to the server again and, once
// the server has the right bytes, succeeds.
TEST_F(Downloads, FailedTransfersLeaveNothingTakenAsFetched) {
  struct Case {
    const char* what;
    Serve how;
    Digests digests;
    bool tamper;
  } cases[] = {
      {"cut short", Serve::CutShort, AllDigests, false},
      {"cut short, package without digests", Serve::CutShort, NoDigests, false},
      {"longer than the record", Serve::TooLong, AllDigests, false},
      {"an error page with the file's bytes, package without digests", Serve::NotFound, NoDigests, false},
      {"tampered", Serve::Whole, AllDigests, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveDownloadFolder();
    LoadPackage(server_.Base(), c.digests);
    FileRecord big = Record("big.dat");
    const std::string path = "/data/" + DataFileName(big);
    std::string bytes = Stored(big);
    if (c.tamper) bytes[bytes.size() / 2] ^= 0x01;
    server_.Route(path, bytes, c.how);
    int before = server_.Requests(path);

    runControl.resultCode = 0;
    std::string content;
    EXPECT_FALSE(Fetch(big, &content));
    EXPECT_EQ(runControl.resultCode, 16);
    EXPECT_STREQ(workBuffers.currentFileName, Widen(server_.Base() + DataFileName(big)).c_str());
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::wstring>{}) << "no partial or unchecked file stays";
    if (c.how == Serve::TooLong) {
      EXPECT_FALSE(server_.LastAnswerComplete()) << "what runs past the record's size is not read";
    }

    server_.Route(path, Stored(big));
    runControl.resultCode = 0;
    ASSERT_TRUE(Fetch(big, &content));
    EXPECT_EQ(content, Stored(big));
    EXPECT_EQ(server_.Requests(path), before + 2);
  }
}

// Without digests a changed file of the right size is taken as it is: the
// digest is what checks the content.
TEST_F(Downloads, PackageWithoutDigestsTakesWhatArrives) {
  LoadPackage(server_.Base(), NoDigests);
  EXPECT_EQ(setupPackage.dataFileDigests.data, nullptr);
  FileRecord small = Record("small.dat");
  std::string bytes = Stored(small);
  bytes[bytes.size() - 1] ^= 0x01;
  server_.Route("/data/" + DataFileName(small), bytes);
  std::string content;
  ASSERT_TRUE(Fetch(small, &content));
  EXPECT_EQ(content, bytes);
}

// A package that lists digests but none for a record: the file cannot be
// checked, so it is not fetched.
TEST_F(Downloads, FileWithoutListedDigestIsNotFetched) {
  LoadPackage(server_.Base(), FirstDigestMissing);
  ServeAll();
  FileRecord first = Record(Files()[0].relativeName);
  for (const ExternalFile& f : Files())
    if (Record(f.relativeName).DataOffset() < first.DataOffset()) first = Record(f.relativeName);
  std::string content;
  EXPECT_FALSE(Fetch(first, &content));
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_EQ(server_.Requests("/data/" + DataFileName(first)), 0);
  FileRecord other = Record(Files()[0].relativeName).p == first.p ? Record(Files()[1].relativeName)
                                                                  : Record(Files()[0].relativeName);
  EXPECT_TRUE(Fetch(other, &content));
}

// The user cancels during a slow transfer: the server sets the cancel state
// from its thread, and the progress page's abort (AbortInstallation, which
// closes the connection) comes from the message pump in the middle of the
// transfer.
int abortsDuringTransfer = 0;
volatile int* abortWatch = nullptr;
void PumpThatAborts(bool) {
  if (*abortWatch != 0 && downloadState.connection) {
    CloseDownloadConnection();
    if (downloadState.transferring) ++abortsDuringTransfer;
  }
}

TEST_F(Downloads, CancelEndsTheTransferAfterTheCurrentBlock) {
  LoadPackage(server_.Base());
  ServeAll();
  FileRecord slow = Record("slow.dat");
  const std::string path = "/data/" + DataFileName(slow);
  server_.Route(path, Stored(slow), Serve::Slow);
  server_.CancelAfter(8192, &pageResult_);
  abortsDuringTransfer = 0;
  abortWatch = &pageResult_;
  runWaitHooks.pumpMessages = PumpThatAborts;

  ULONGLONG started = GetTickCount64();
  std::string content;
  EXPECT_FALSE(Fetch(slow, &content));
  EXPECT_LT(GetTickCount64() - started, 8000u) << "the transfer did not wait for the rest";
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_STREQ(workBuffers.currentFileName, Widen(server_.Base() + DataFileName(slow)).c_str());
  EXPECT_EQ(FilesIn(Folder()), std::vector<std::wstring>{});
  // The close asked for during the transfer was carried out after it.
  EXPECT_EQ(abortsDuringTransfer, 1);
  EXPECT_EQ(downloadState.connection, nullptr);
  EXPECT_EQ(downloadState.library, nullptr);
  EXPECT_FALSE(downloadState.transferring);
  // The server saw the connection closed while it held the rest back.
  for (int i = 0; i < 100 && !server_.clientLeftEarly(); ++i) Sleep(50);
  EXPECT_TRUE(server_.clientLeftEarly());

  // A later request opens a new connection and fetches the file whole.
  pageResult_ = 0;
  runWaitHooks.pumpMessages = nullptr;
  server_.Route(path, Stored(slow));
  ASSERT_TRUE(Fetch(slow, &content));
  EXPECT_EQ(content, Stored(slow));
}

// A cancel that is already set when a transfer starts reads nothing.
TEST_F(Downloads, CancelledBeforeTheStartFetchesNothing) {
  LoadPackage(server_.Base());
  ServeAll();
  pageResult_ = 2;
  std::string content;
  EXPECT_FALSE(Fetch(Record("small.dat"), &content));
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_EQ(FilesIn(Folder()), std::vector<std::wstring>{});
}

// File URLs name a drive path; the copy is checked like a transfer, and a
// copy from read-only media does not keep the folder from being removed.
TEST_F(Downloads, FileUrlsCopyFromTheDrivePath) {
  qftest::FreshFolder source(L"download-source");
  std::string slashed;
  for (wchar_t ch : source.path()) slashed += ch == L'\\' ? '/' : char(ch);
  const std::string bases[] = {"file:///" + slashed + "/", "FILE://" + slashed + "/"};
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    RemoveDownloadFolder();
    LoadPackage(base);
    FileRecord small = Record("small.dat");
    std::wstring file = source / Widen(DataFileName(small));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(file, Stored(small)));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);

    std::string content;
    ASSERT_TRUE(Fetch(small, &content, 0, 30)) << runControl.resultCode;
    EXPECT_EQ(content, Stored(small));
    EXPECT_EQ(progressSeen.back(), 30u);
    std::wstring folder = Folder();
    RemoveDownloadFolder();
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder is gone";
  }
  // A changed file is refused like a tampered transfer.
  FileRecord big = Record("big.dat");
  std::wstring file = source / Widen(DataFileName(big));
  std::string bytes = Stored(big);
  bytes[10] ^= 0x40;
  ASSERT_TRUE(WriteBytes(file, bytes));
  std::string content;
  EXPECT_FALSE(Fetch(big, &content));
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_EQ(FilesIn(Folder()), std::vector<std::wstring>{});
  for (std::wstring name : FilesIn(source.path() + L"\\"))
    SetFileAttributesW((source / name).c_str(), FILE_ATTRIBUTE_NORMAL);

  // Without a drive path there is nothing to copy from.
  RemoveDownloadFolder();
  LoadPackage("file://server/share/");
  EXPECT_FALSE(Fetch(Record("small.dat"), &content));
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_STREQ(workBuffers.currentFileName, (L"file://server/share/" + Widen(DataFileName(Record("small.dat")))).c_str());
}

// The download folder is made new by this run: a folder of the name that
// exists already, with a planted data file in it, is passed over and left alone.
TEST_F(Downloads, DownloadFolderIsNewAndNotAnExistingOne) {
  LoadPackage(server_.Base());
  ServeAll();
  FileRecord small = Record("small.dat");
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring planted;
  for (int n = 1; n < 999; ++n) {
    std::wstring candidate = std::wstring(temp) + L"qftmp" + std::to_wstring(n);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      planted = candidate + L"\\";
      break;
    }
  }
  ASSERT_FALSE(planted.empty());
  ASSERT_TRUE(WriteBytes(planted + Widen(DataFileName(small)), "planted"));

  std::string content;
  ASSERT_TRUE(Fetch(small, &content));
  EXPECT_EQ(content, Stored(small));
  EXPECT_NE(Folder(), planted);
  RemoveDownloadFolder();
  EXPECT_EQ(FilesIn(planted), std::vector<std::wstring>{Widen(DataFileName(small))});
  qftest::RemoveTree(planted.substr(0, planted.size() - 1));
}

// A temporary folder in which no folder can be made.
DWORD WINAPI MissingTempPath(DWORD size, LPWSTR buffer) {
  lstrcpynW(buffer, L"C:\\qf-no-such-folder\\temp\\", int(size));
  return DWORD(lstrlenW(buffer));
}

TEST_F(Downloads, FolderThatCannotBeMadeFailsWith17) {
  LoadPackage(server_.Base());
  ServeAll();
  sysApi.GetTempPathW = MissingTempPath;
  std::string content;
  EXPECT_FALSE(Fetch(Record("small.dat"), &content));
  EXPECT_EQ(runControl.resultCode, 17);
  EXPECT_STREQ(workBuffers.currentFileName, L"C:\\qf-no-such-folder\\temp\\qftmp1");
  EXPECT_EQ(downloadState.folder, nullptr);
  EXPECT_EQ(server_.Requests("/data/" + DataFileName(Record("small.dat"))), 0);
}

// At the end of the process the .bin files and the folder go; a file that
// someone else put there stays, and keeps the folder.
TEST_F(Downloads, RemoveDownloadFolderLeavesNothingOfItsOwn) {
  LoadPackage(server_.Base());
  ServeAll();
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "with a foreign file" : "alone");
    std::string content;
    ASSERT_TRUE(Fetch(Record("big.dat"), &content));
    ASSERT_TRUE(Fetch(Record("small.dat"), &content));
    std::wstring folder = Folder();
    if (foreign) {
      ASSERT_TRUE(WriteBytes(folder + L"notes.txt", "someone else's"));
      ASSERT_TRUE(WriteBytes(folder + L"x.bin1", "not a .bin name"));
    }
    ASSERT_NE(downloadState.connection, nullptr);
    RemoveDownloadFolder();
    EXPECT_EQ(downloadState.folder, nullptr);
    EXPECT_EQ(downloadState.connection, nullptr) << "a connection still open is closed too";
    if (foreign) {
      std::vector<std::wstring> left = FilesIn(folder);
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::wstring>{L"notes.txt", L"x.bin1"}));
      qftest::RemoveTree(folder.substr(0, folder.size() - 1));
    } else {
      EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    }
  }
  RemoveDownloadFolder();  // nothing left to do
}

// DownloadFile itself: a transfer of unknown size jumps to the top of its
// progress range at the end.
TEST_F(Downloads, UnknownSizeJumpsToTheTopAtTheEnd) {
  server_.Route("/plain.bin", Noise(12000, 5));
  std::wstring local = folder_ / L"plain.bin";
  ASSERT_TRUE(DownloadFile(local.c_str(), Widen(server_.Url("/plain.bin")).c_str(), 0, 20, 70));
  EXPECT_EQ(progressSeen, std::vector<unsigned>{70});
}

}  // namespace

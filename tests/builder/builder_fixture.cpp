// Helpers of the builder tests.
#include "builder_fixture.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "format/bytes_write.h"
#include "format/container.h"
#include "format/uninstlog_write.h"

namespace fs = std::filesystem;

namespace qf::builder::testing {

// Provides the builder tests with temporary folders, file access, repeatable sample bytes and a
// ready-made project. Noise is the source of nearly all bulk data: the fake runtime image, the
// bitmaps and the larger files of RichProject come from it, each with a fixed or size-derived
// seed, so repeated calls give equal bytes. A ScratchDir owns its folder and removes it when it
// goes out of scope. The file helpers throw when a file cannot be opened, which ends the test with
// the path in the message.
ScratchDir::ScratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  // The process id keeps test programs running side by side apart, the counter the folders within
  // one program.
  fs::path p = fs::temp_directory_path() /
               ("qfpack-test-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so a run that was killed may have left a folder of this name behind.
  fs::remove_all(p);
  fs::create_directories(p);
  path_ = p.string();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The overload with an error code is used so that a failed removal cannot throw out of the
  // destructor.
  fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const ByteVector& bytes) {
  fs::path p(path);
  // A bare file name has no parent path, and there is then no folder to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // This catches a failed open too, since writing to a stream that did not open leaves it in the
  // failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text));
}

ByteVector ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

ByteVector Bytes(const std::string& s) {
  return ByteVector(s.begin(), s.end());
}

ByteVector Noise(size_t n, uint32_t seed) {
  ByteVector b(n);
  // A xorshift generator stays at zero once its state is zero; the added 1 gives seed 0 a usable
  // start.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = uint8_t(x);
  }
  return b;
}

// size must be at least 2, because the first two bytes are overwritten with the program signature.
ByteVector FakeRuntimeImage(size_t size) {
  ByteVector b = Noise(size, 77);
  b[0] = 'M';
  b[1] = 'Z';
  // Break any accidental marker.
  for (size_t i = 0; i + format::kMarkerSize <= b.size(); ++i)
    if (std::equal(format::kMarker, format::kMarker + format::kMarkerSize, b.begin() + long(i))) b[i] ^= 0xFF;
  return b;
}

ByteVector BmpFile(int width, int height) {
  // Bitmap rows are padded to a multiple of 4 bytes. A width of 55 needs 165 bytes and takes 168,
  // so 58 rows make 9744 bytes of pixels and a file of 9798.
  size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
  size_t pixels = row * size_t(height);
  ByteVector b;
  format::PutU8(b, 'B');
  format::PutU8(b, 'M');
  format::PutU32(b, uint32_t(54 + pixels));
  format::PutU32(b, 0);
  // The pixels start after the 14-byte file header and the 40-byte information header.
  format::PutU32(b, 54);
  format::PutU32(b, 40);
  format::PutU32(b, uint32_t(width));
  format::PutU32(b, uint32_t(height));
  format::PutU16(b, 1);
  format::PutU16(b, 24);
  format::PutU32(b, 0);
  format::PutU32(b, uint32_t(pixels));
  format::PutU32(b, 2835);
  format::PutU32(b, 2835);
  format::PutU32(b, 0);
  format::PutU32(b, 0);
  // The seed comes from both dimensions, so bitmaps of different sizes normally differ in their
  // pixels as well. The padding bytes are noise too, not zeros.
  ByteVector px = Noise(pixels, uint32_t(width * 31 + height));
  b.insert(b.end(), px.begin(), px.end());
  return b;
}

BuildOptions TestOptions() {
  BuildOptions o;
  o.runtimeImage = FakeRuntimeImage();
  // A constant instead of the clock, so the options are the same on each call.
  o.sourceDateEpoch = 1700000000;
  return o;
}

// One project that touches as many features as possible: two languages, nested components, both
// compression methods, a delta, an external file, registry, INI and text edits, an uninstaller, an
// extension and a backdrop. Tests may depend on the order of the lists, so new entries are best
// added at the end.
Project RichProject() {
  Project p;
  p.product.name = Localized("Fernpad");
  p.product.name.perLanguage["de"] = "Fernpad DE";
  p.product.folderRegistry.key = "Software\\Quillfern Test\\Fernpad";
  p.product.folderRegistry.value = "InstallDir";
  p.product.installedKeyRoot = 0x80000002;
  p.product.installedKeyPath = "Software\\Quillfern Test\\Fernpad";
  p.setup.removePreviousVersion = true;
  p.setup.downloadBase = "https://example.invalid/fernpad/";
  p.setup.pageBitmaps.push_back(Content{"", BmpFile(55, 58)});

  LanguageSpec en;
  en.id = "en";
  en.licence.bytes = Bytes("Licence terms\nline two\n");
  en.messages[{7, 0}] = "Fernpad Setup";
  LanguageSpec de;
  de.id = "de";
  // The line break differs from the English text, so both forms occur.
  de.licence.bytes = Bytes("Lizenz\r\nzweite Zeile");
  p.languages = {en, de};

  ComponentSpec core;
  core.id = "core";
  core.name = "Core";
  core.description = Localized("The program");
  core.description.perLanguage["de"] = "Das Programm";
  ComponentSpec docs;
  docs.id = "docs";
  docs.name = "Documentation";
  docs.chosen = false;
  ComponentSpec api;
  api.id = "api";
  api.parent = "docs";
  api.name = "API reference";
  api.expanded = false;
  p.components = {core, docs, api};

  auto file = [&](const std::string& name, ByteVector bytes) {
    FileSpec f;
    f.name = name;
    f.content.bytes = std::move(bytes);
    return f;
  };
  FileSpec exe = file("bin\\fernpad.exe", Noise(70000, 1));
  exe.component = "core";
  exe.run.phase = 4;
  ShortcutSpec sc;
  sc.folders = {"#Start Menu#\\Fernpad", "#Desktop#"};
  sc.name = "Fernpad";
  sc.iconIndex = 2;
  sc.allUsers = true;
  exe.shortcuts.push_back(sc);
  p.files.push_back(exe);
  p.files.push_back(file("readme.txt", Bytes("Read me, twice.\n")));
  // The same bytes as readme.txt under another name, but tied to a component and to English only.
  FileSpec twin = file("docs\\readme-copy.txt", Bytes("Read me, twice.\n"));
  twin.component = "docs";
  twin.languages = {"en"};
  p.files.push_back(twin);
  FileSpec big = file("docs\\api.html", Noise(50000, 2));
  big.component = "api";
  big.compression = Compression::Bzip2;
  p.files.push_back(big);
  // Starts as a copy of api.html, which is already in the list and stays as it is. Flipping 200
  // bytes and inserting 777 gives 50,777 bytes that still share most of their content with the
  // delta base.
  FileSpec changed = file("docs\\api-new.html", big.content.bytes.value());
  for (size_t i = 100; i < 300; ++i) (*changed.content.bytes)[i] ^= 0x5A;
  changed.content.bytes->insert(changed.content.bytes->begin() + 20000, 777, 'x');
  changed.deltaBase = "docs\\api.html";
  changed.component = "api";
  p.files.push_back(changed);
  FileSpec ext = file("media\\intro.bin", Noise(30000, 3));
  ext.external = true;
  p.files.push_back(ext);
  FileSpec folder;
  folder.folder = true;
  folder.name = "logs";
  p.files.push_back(folder);
  FileSpec font = file("fernsans.ttf", Noise(4000, 4));
  font.dest = DestinationKind::Fonts;
  font.keepAtUninstall = true;
  font.osMask = 0x1F0000;
  p.files.push_back(font);

  RegistryEntrySpec r1;
  r1.root = RegistryRootIndex::LocalMachine;
  r1.key = "Software\\Quillfern Test\\Fernpad";
  r1.name = "Version";
  r1.data = "2.0";
  // r2 and r3 start as copies of r1, so root and key stay the same and only what is set below
  // differs.
  RegistryEntrySpec r2 = r1;
  r2.name = "Count";
  r2.data = "42";
  r2.type = RegistryValueType::Dword;
  RegistryEntrySpec r3 = r1;
  r3.name = "Blob";
  r3.data = "01,02,ff";
  r3.type = RegistryValueType::Binary;
  r3.languages = {"de"};
  p.registry = {r1, r2, r3};
  IniEntrySpec ini;
  ini.file = "#InstallDir#\\fernpad.ini";
  ini.section = "Main";
  ini.key = "Language";
  ini.value = "English";
  p.ini = {ini};
  TextEditSpec te;
  te.file = "readme.txt";
  te.text = "Installed by setup.";
  te.append = true;
  te.ensureLineBreak = true;
  p.textEdits = {te};

  p.uninstaller.program.bytes = Noise(9000, 5);
  // The German uninstaller gets texts of its own; English keeps the plain end header.
  p.uninstaller.recordData["de"].bytes =
      format::EncodeUninstallerData({{0x1301, 0, Bytes("Deinstallieren")}});
  p.uninstaller.uninstallDataAll.bytes =
      ByteVector{0x01, 0x13, 0x00, 0x00, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
  p.extension.library.bytes = Noise(5000, 6);
  p.extension.data.bytes = Bytes("extension settings");
  p.backdrop.fullScreen = true;
  p.backdrop.gradient = true;
  p.backdrop.title = "Fernpad 2.0";
  p.backdrop.bitmaps.push_back({640, 480, Content{"", BmpFile(64, 48)}, {}});
  p.backdrop.bitmaps.push_back({1024, 768, Content{"", BmpFile(102, 76)}, {}});
  return p;
}

}  // namespace qf::builder::testing

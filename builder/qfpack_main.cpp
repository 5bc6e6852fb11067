// The qfpack command: build a setup from a project file, inspect a built
// setup, verify one. Errors end in one line on stderr and a non-zero exit
// code (docs/qfpack.md lists them):
//   0 success, 1 the project is refused / the setup is damaged,
//   2 bad command line, 3 a file cannot be read or written, 4 internal error.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/inspect.h"
#include "builder/project.h"
#include "builder/runtime_image.h"

#ifdef _WIN32
#include <io.h>
#define QF_ISATTY _isatty
#define QF_FILENO _fileno
#else
#include <unistd.h>
#define QF_ISATTY isatty
#endif
#ifdef __GLIBC__
#include <malloc.h>
#define QF_FILENO fileno
#endif

#ifndef QF_DEFAULT_RUNTIME_IMAGE
#define QF_DEFAULT_RUNTIME_IMAGE ""
#endif
#ifndef QF_DEFAULT_UNINSTALLER_IMAGE
#define QF_DEFAULT_UNINSTALLER_IMAGE ""
#endif

namespace {

using namespace qf::builder;

// These values are the process exit status, and main returns them straight from the command
// functions, so changing a number changes what calling scripts see.
enum ExitCode { kOk = 0, kRefused = 1, kUsage = 2, kFileError = 3, kInternal = 4 };

// Goes to stdout when help is asked for, and to stderr after the error line when the command line
// is wrong.
const char* kUsageText =
    "usage:\n"
    "  qfpack build PROJECT.toml [-o SETUP.exe] [--runtime QFSETUP.exe] [--uninstaller QFUNINST.exe] [--external-dir DIR] [--threads N] "
    "[--quiet]\n"
    "  qfpack inspect SETUP.exe|UNINSTALLER.exe [--json]\n"
    "  qfpack verify SETUP.exe [--external-dir DIR]\n"
    "  qfpack --help | --version\n";

// Separates command line mistakes from other runtime errors, so that main can add the usage text
// and return kUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Picks the largest binary unit that fits: 1023 gives "1023 bytes", 1536 gives "1.5 KiB" and 3 *
// 1024^3 gives "3.00 GiB". The divisors are doubles, so the fraction survives.
std::string Size(uint64_t b) {
  char buf[32];
  if (b < 1024)
    std::snprintf(buf, sizeof buf, "%llu bytes", (unsigned long long)b);
  else if (b < 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f KiB", b / 1024.0);
  else if (b < 1024ull * 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f MiB", b / (1024.0 * 1024));
  else
    std::snprintf(buf, sizeof buf, "%.2f GiB", b / (1024.0 * 1024 * 1024));
  return buf;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One struct serves all commands. Parse does not check whether an option suits the command, so
// inspect accepts --threads and ignores it.
struct Args {
  std::string command;
  std::vector<std::string> positional;
  std::string output, runtime, uninstaller, externalDir;
  // 0 means the option was not given, and it is passed to the build as it stands.
  unsigned threads = 0;
  bool json = false, quiet = false;
};

// Reads argv[1] as the command without checking its name; main rejects unknown ones afterwards. An
// option given twice keeps its last value.
Args Parse(int argc, char** argv) {
  Args a;
  if (argc < 2) throw UsageError("no command given");
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as an option
    // or a file. The value may itself start with a dash: "-o --quiet" names an output called
    // "--quiet".
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) throw UsageError(std::string(what) + " needs a value");
      return argv[++i];
    };
    if (s == "-o" || s == "--output")
      a.output = value("-o");
    else if (s == "--runtime")
      a.runtime = value("--runtime");
    else if (s == "--uninstaller")
      a.uninstaller = value("--uninstaller");
    else if (s == "--external-dir")
      a.externalDir = value("--external-dir");
    else if (s == "--threads") {
      std::string v = value("--threads");
      char* end = nullptr;
      unsigned long n = std::strtoul(v.c_str(), &end, 10);
      // strtoul stops at the first character it cannot use, so "8x" leaves end on 'x' and is
      // refused. "-1" wraps round to a huge value and fails the limit of 1024.
      if (v.empty() || *end || n > 1024) throw UsageError("--threads needs a number");
      a.threads = unsigned(n);
    } else if (s == "--json")
      a.json = true;
    else if (s == "--quiet" || s == "-q")
      a.quiet = true;
    else if (!s.empty() && s[0] == '-')
      throw UsageError("unknown option '" + s + "'");
    else
      a.positional.push_back(s);
  }
  // Exactly one file is required here because the command functions use positional[0] without
  // checking.
  if (a.positional.size() != 1)
    throw UsageError(a.positional.empty() ? "the " + a.command + " command needs a file" : "too many files");
  return a;
}

// Loads the project, finds the programs the setup needs, runs the build and reports. Failures
// leave as exceptions, which main turns into exit codes.
int Build(const Args& a, const char* argv0) {
  auto start = std::chrono::steady_clock::now();
  Project project = LoadProject(a.positional[0]);
  BuildOptions o;
  o.output = a.output.empty() ? "setup.exe" : a.output;
  o.externalFolder = a.externalDir;
  o.threads = a.threads;
  std::string how;
  o.runtimeImagePath = FindRuntimeImage(a.runtime, argv0, QF_DEFAULT_RUNTIME_IMAGE, &how);
  // The uninstaller is searched for only if the project wants one and names no program of its own.
  // Otherwise a missing one does not stop the build, and --uninstaller has no effect.
  if (project.uninstaller.present && project.uninstaller.program.Empty())
    o.uninstallerImagePath =
        FindShippedProgram(kUninstallerProgram, a.uninstaller, argv0, QF_DEFAULT_UNINSTALLER_IMAGE, nullptr);
  // Progress rewrites one line with carriage returns, which would clutter a log, so it needs
  // stderr to be a terminal.
  bool terminal = !a.quiet && QF_ISATTY(QF_FILENO(stderr));
  auto lastShown = std::chrono::steady_clock::now();
  bool shown = false;
  if (terminal) {
    // The callback holds references to start, lastShown and shown, so it must not be called after
    // Build returns.
    o.progress = [&](const BuildProgress& p) {
      auto now = std::chrono::steady_clock::now();
      // Only long builds get a progress line, refreshed a few times a second.
      if (now - start < std::chrono::milliseconds(700) && p.done < p.total) return;
      // At most one update per 100 ms, except that a report with done equal to total passes both
      // time limits.
      if (now - lastShown < std::chrono::milliseconds(100) && p.done < p.total) return;
      lastShown = now;
      shown = true;
      // The trailing spaces cover what is left of a slightly longer earlier line.
      std::fprintf(stderr, "\rcompressing %zu/%zu (%s of %s)   ", p.done, p.total, Size(p.bytesDone).c_str(),
                   Size(p.bytesTotal).c_str());
      std::fflush(stderr);
    };
  }
  BuildResult r = BuildSetup(project, o);
  // Blanks the progress line before warnings or the summary appear, and only if one was drawn.
  if (shown) std::fprintf(stderr, "\r%60s\r", "");
  // Warnings are printed even with --quiet, which silences just the progress and the summary.
  for (const auto& w : r.warnings) std::fprintf(stderr, "qfpack: warning: %s\n", w.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!a.quiet) {
    std::string line = r.setupPath + ": " + Plural(r.stats.files, "file", "files") + ", " +
                       Size(r.stats.bytesIn) + " in, " + Size(r.stats.bytesOut) + " out, " +
                       Plural(r.stats.volumes, "volume", "volumes");
    if (r.stats.externalFiles)
      line += ", " + Plural(r.stats.externalFiles, "external data file", "external data files");
    char t[32];
    std::snprintf(t, sizeof t, " (%.1f s)", seconds);
    std::printf("%s%s\n", line.c_str(), t);
  }
  return kOk;
}

// The report is printed even when errors were found; they show in the exit code, so a caller
// should check that as well as the output.
int Inspect(const Args& a) {
  SetupFile s = ReadSetupFile(a.positional[0]);
  std::vector<std::string> errors;
  Json j = InspectSetup(s, &errors);
  std::string out = a.json ? j.Dump(2) + "\n" : InspectText(j);
  // Written by length rather than as a format string, so percent signs in the report come out
  // unchanged.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return errors.empty() ? kOk : kRefused;
}

// Lists each damaged item on stderr before the summary line. Stdout gets text only when the setup
// is intact.
int Verify(const Args& a) {
  VerifyReport r = VerifySetup(a.positional[0], a.externalDir);
  for (const auto& d : r.damaged) std::fprintf(stderr, "qfpack: damaged: %s\n", d.c_str());
  if (!r.ok()) {
    std::fprintf(stderr, "qfpack: %s is damaged (%s)\n", a.positional[0].c_str(),
                 Plural(r.damaged.size(), "problem", "problems").c_str());
    return kRefused;
  }
  std::printf("%s: ok (%s, %s, %s, %s)\n", a.positional[0].c_str(),
              Plural(r.records, "record", "records").c_str(), Plural(r.streams, "stream", "streams").c_str(),
              Plural(r.volumes, "volume", "volumes").c_str(),
              Plural(r.externalFiles, "external data file", "external data files").c_str());
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // The compressors' blocks and states (up to 7.5 MB each) come and go on
  // many threads; from its own heaps glibc would keep what they freed, so
  // large blocks are always mapped and given back when freed. The small
  // ones stay in the heaps, which are not shrunk after every piece.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
  try {
    // Handled before Parse, which would demand a file. These words count only as the first
    // argument; "build --help" is an unknown option.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
      std::fputs(kUsageText, stdout);
      return kOk;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("qfpack 0.1.0");
      return kOk;
    }
    Args a = Parse(argc, argv);
    if (a.command == "build") return Build(a, argv[0]);
    if (a.command == "inspect") return Inspect(a);
    if (a.command == "verify") return Verify(a);
    throw UsageError("unknown command '" + a.command + "'");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "qfpack: %s\n%s", e.what(), kUsageText);
    return kUsage;
  } catch (const ProjectError& e) {
    std::fprintf(stderr, "qfpack: %s\n", e.what());
    return kRefused;
  } catch (const BuildError& e) {
    std::fprintf(stderr, "qfpack: %s\n", e.what());
    return kFileError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qfpack: internal error: %s\n", e.what());
    return kInternal;
  }
}

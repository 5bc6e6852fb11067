#!/usr/bin/env bash
# Benchmark against NSIS (a measurement, not a test; CI does not run it).
#
#   scripts/bench-vs-nsis.sh [WORK_FOLDER]        (default build/bench-vs-nsis)
#
# Generates three seeded payloads:
#   typical  a tree of about 1600 files in about 240 folders (text, tables and
#            incompressible blocks, sizes from a few hundred bytes to MiBs)
#   many     5000 files of 1 to 64 KiB in one folder
#   big      one file of 256 MiB of mixed data
# and for each payload and method (zlib, bzip2) builds an NSIS installer
# (SetCompressor /FINAL, not solid, NSIS's default level) with makensis and
# a setup with a release build of qfpack (level 9, the default). The builds
# are timed alternately (qfpack, makensis, qfpack, ...); the last setups of
# each are then installed alternately in one Wine prefix, each run into a
# fresh folder (NSIS with /S /D=). With "scale" among the payloads, packages
# of QF_BENCH_SCALE_FILES small files in folders of at most 1000 are
# installed too, ours and NSIS alternately (NSIS built like the others) and
# the counts in turn, to show whether the time per file stays flat, and
# whether NSIS's grows alike under the same Wine.
#
# Prints medians, the ratios ours / NSIS per payload and method, the peak
# memory of each program (the largest resident set of its process: for an
# installer, VmHWM of its Wine process), and whether the targets are met:
#   install  ours / NSIS <= 0.60 (big with zlib <= 0.65); peak <= NSIS's peak
#   build    qfpack / makensis <= 0.25; qfpack's peak < 192 MiB
#   scale    time per file at the largest count / at the smallest <= 1.25
#            (ours; NSIS's growth is printed beside it, not judged)
#
# The result table's lines start with "build", "install" or "scale" and have
# fixed columns, so that other scripts can read them.
#
# Environment (defaults in brackets), for quick runs:
#   QF_BENCH_RUNS [3]           runs of each program (medians of these; 0 with
#                               QF_BENCH_BUILD_RUNS above 0 times the builds only)
#   QF_BENCH_BUILD_RUNS [RUNS]  timed builds of each (0: build once, untimed,
#                               and only when the inputs changed)
#   QF_BENCH_PAYLOADS ["typical many big"]  (add "scale" for the file-count test)
#   QF_BENCH_METHODS ["zlib bzip2"]
#   QF_BENCH_TYPICAL_FILES [1600], QF_BENCH_TYPICAL_FOLDERS [240],
#   QF_BENCH_TYPICAL_MIB [59], QF_BENCH_MANY_FILES [5000], QF_BENCH_BIG_MIB [256],
#   QF_BENCH_SCALE_FILES ["10000 100000"]
#   QF_BENCH_RUNTIME   qfsetup.exe to measure [build/mingw/setup/qfsetup.exe]; several
#                      paths, separated by blanks, are installed in turn with
#                      NSIS (one install row each, named at its end), to
#                      compare versions of the runtime; builds use the first
#   QF_BENCH_SETUP_ARGS  arguments of our setups, one set a runtime of
#                      QF_BENCH_RUNTIME, separated by "|" (the same runtime
#                      named twice with "|/LOG=C:\x.log" compares a run with
#                      a log and one without)
#   QF_BENCH_QFPACK    qfpack to use [build/release/builder/qfpack when it
#                      exists, else one built without sanitizers in WORK_FOLDER]
#   QF_BENCH_THREADS   --threads for qfpack [all cores]
# Payloads are made once per setting and kept in WORK_FOLDER.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QF_BUILD_DIR:-$root/build}"
work="${1:-$build/bench-vs-nsis}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# makensis, and GNU time for the peak memory of a process.
need=()
command -v makensis >/dev/null || need+=(nsis)
[ -x /usr/bin/time ] || need+=(time)
if [ "${#need[@]}" -gt 0 ]; then
  echo "== installing ${need[*]} from Debian"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
fi

runtimes="${QF_BENCH_RUNTIME:-$build/mingw/setup/qfsetup.exe}"
runtime="${runtimes%% *}"
if [ ! -f "$runtime" ]; then
  echo "== building the runtime (scripts/build.sh mingw)"
  bash "$root/scripts/build.sh" mingw >/dev/null
fi
qfpack="${QF_BENCH_QFPACK:-}"
if [ -z "$qfpack" ] && [ -x "$build/release/builder/qfpack" ]; then qfpack="$build/release/builder/qfpack"; fi
if [ -z "$qfpack" ]; then
  echo "== building a release qfpack without sanitizers"
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S "$root" -B "$work/qfpack-build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQF_SANITIZE=OFF -DQF_FUZZ=OFF >/dev/null
  cmake --build "$work/qfpack-build" --target qfpack >/dev/null
  qfpack="$work/qfpack-build/builder/qfpack"
fi

export QF_WINEPREFIX="$work/wine"
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
trap qf_stop_all EXIT
qf_start_display
qf_start_wine || true  # a session of this prefix may run already

for r in $runtimes; do echo "== runtime $r ($(stat -c %s "$r") bytes)"; done
echo "== qfpack  $qfpack"
echo "== makensis $(makensis -VERSION 2>/dev/null)"

python3 - "$work" "$runtimes" "$qfpack" <<'PY'
import os, random, shutil, statistics, subprocess, sys, time

work, runtimes, qfpack = sys.argv[1], sys.argv[2].split(), sys.argv[3]
runtime = runtimes[0]
env = os.environ
runs = int(env.get("QF_BENCH_RUNS", "3"))
build_runs = int(env.get("QF_BENCH_BUILD_RUNS", str(runs)))
payloads = env.get("QF_BENCH_PAYLOADS", "typical many big").split()
methods = env.get("QF_BENCH_METHODS", "zlib bzip2").split()
typical_files = int(env.get("QF_BENCH_TYPICAL_FILES", "1600"))
typical_folders = int(env.get("QF_BENCH_TYPICAL_FOLDERS", "240"))
typical_mib = float(env.get("QF_BENCH_TYPICAL_MIB", "59"))
many_files = int(env.get("QF_BENCH_MANY_FILES", "5000"))
big_mib = int(env.get("QF_BENCH_BIG_MIB", "256"))
scale_counts = [int(n) for n in env.get("QF_BENCH_SCALE_FILES", "10000 100000").split()]
threads = env.get("QF_BENCH_THREADS", "")
drive_c = os.path.join(env["WINEPREFIX"], "drive_c")

# ---- payloads ---------------------------------------------------------------

rng = random.Random(20261218)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(4000)]
text = b" ".join(rng.choice(words) for _ in range(900000))
table = b"".join(b"%08d;%-12s;%6d;%3d.%02d\r\n" % (i * 37, words[i % 4000][:12], (i * 7919) % 100000, i % 1000, i % 97)
                 for i in range(120000))

def block(kind, size):
    if kind == 0:
        return rng.randbytes(size)
    source = text if kind == 1 else table
    at = rng.randrange(len(source) - size)
    return source[at:at + size]

def mixed(size):
    # What real files hold: incompressible stretches (compressed images,
    # machine code), text, and tables, in blocks of 4 to 64 KiB.
    parts, n = [], 0
    while n < size:
        b = min(rng.randint(4096, 65536), size - n)
        r = rng.random()
        parts.append(block(0 if r < 0.35 else 1 if r < 0.75 else 2, b))
        n += b
    return b"".join(parts)

def one_kind(size):
    # A small file is mostly of one kind: a text, a table, an image.
    if size > 65536:
        return mixed(size)
    r = rng.random()
    return block(0 if r < 0.3 else 1 if r < 0.75 else 2, size)

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)

def make_typical(out, *_):
    folders = [""]
    while len(folders) < typical_folders:
        parent = rng.choice(folders[: max(1, len(folders) // 2 + 1)])
        if parent.count("/") >= 5:
            continue
        folders.append(f"{parent}/{rng.choice(words).decode()}{len(folders)}".lstrip("/"))
    # Sizes: mostly small files, a few large ones, scaled to the total.
    sizes = [int(2 ** rng.uniform(8, 21)) for _ in range(typical_files)]
    scale = typical_mib * 1048576 / sum(sizes)
    for i, size in enumerate(sizes):
        folder = folders[i % len(folders)] if i < len(folders) else rng.choice(folders)
        ext = rng.choice(["txt", "dll", "dat", "png", "xml", "csv", "exe", "htm"])
        write(os.path.join(out, folder, f"{rng.choice(words).decode()}_{i}.{ext}"), one_kind(max(1, int(size * scale))))

def make_many(out, *_):
    for i in range(many_files):
        # 1 to 64 KiB, more small ones than large ones (mean about 9 KiB).
        write(os.path.join(out, f"f{i:05d}.bin"), one_kind(int(1024 * 64 ** (rng.random() ** 2.0))))

def make_big(out, *_):
    with open(os.path.join(out, "big.bin"), "wb") as f:
        left = big_mib << 20
        while left:
            n = min(16 << 20, left)
            f.write(mixed(n))
            left -= n

def make_scale(out, count):
    for i in range(count):
        write(os.path.join(out, f"d{i // 1000:03d}", f"f{i:06d}.txt"), block(1, rng.randint(64, 2048)))

def payload(name, maker, *args):
    setting = "-".join(str(a) for a in (name,) + args)
    out = os.path.join(work, "payload", setting)
    stamp = out + ".made"
    if not os.path.exists(stamp):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        print(f"   making payload {setting}", flush=True)
        rng.seed(setting)
        maker(out, *args)
        open(stamp, "w").close()
    return out

def measure_tree(path):
    files = size = 0
    for folder, _, names in os.walk(path):
        for n in names:
            files += 1
            size += os.path.getsize(os.path.join(folder, n))
    return files, size

cases = []  # (payload, method, source folder)
for p in payloads:
    if p == "scale":
        continue
    makers = {"typical": (make_typical, typical_files, typical_folders, typical_mib),
              "many": (make_many, many_files), "big": (make_big, big_mib)}
    if p not in makers:
        sys.exit(f"unknown payload {p}")
    src = payload(p, *makers[p])
    for m in methods:
        cases.append((p, m, src))
scale_cases = []
if "scale" in payloads:
    for n in scale_counts:
        scale_cases.append((f"scale{n}", "zlib", payload("scale", make_scale, n)))

# ---- running a program and its peak memory ------------------------------------

def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            out.append(c)
            todo.append(c)
    return out

def vmhwm(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

def run(argv, cwd=None, poll=False):
    """Runs argv and answers (seconds, peak KiB, exit code, output). The peak
    is the largest resident set of the process (GNU time's figure, which is
    VmHWM at its end: the Wine process keeps its pid through the execs of
    Wine's loader) and, with poll, the largest VmHWM seen of the processes
    started under it."""
    peak_file = os.path.join(work, "run.peak")
    with open(os.path.join(work, "run.log"), "w+b") as out:
        # Output to a file: Wine's service processes inherit the standard
        # handles, and a pipe would keep the wait going until they let go.
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + argv, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        peak = 0
        while poll and proc.poll() is None:
            for p in descendants(proc.pid):
                peak = max(peak, vmhwm(p))
            time.sleep(0.05)
        code = proc.wait()
        seconds = time.perf_counter() - start
        out.seek(0)
        text = out.read().decode(errors="replace").strip()
    with open(peak_file) as f:
        lines = f.read().split()
    if lines and lines[-1].isdigit():
        peak = max(peak, int(lines[-1]))
    return seconds, peak, code, text

def winpath(path):
    return "Z:" + path.replace("/", "\\")

# ---- builds -----------------------------------------------------------------

def case_dir(name, method):
    d = os.path.join(work, f"{name}-{method}")
    os.makedirs(d, exist_ok=True)
    return d

def write_projects(name, method, src):
    d = case_dir(name, method)
    rel = os.path.relpath(src, d)
    with open(os.path.join(d, "project.toml"), "w") as f:
        f.write(f'''[product]
name = "Bench {name} {method}"
folder = "C:\\\\qfbench\\\\{name}-{method}"
uninstall_entry = false

[setup]
silent = true
compression = "{method}"

[[files]]
source = "{rel}/**/*"
base = "{rel}"
''')
    with open(os.path.join(d, "bench.nsi"), "w") as f:
        f.write(f'''Unicode true
SetCompressor /FINAL {method}
Name "Bench {name} {method}"
OutFile "nsis.exe"
InstallDir "C:\\nsisbench\\{name}-{method}"
RequestExecutionLevel admin
Section
  SetOutPath "$INSTDIR"
  File /r "{src}/*"
SectionEnd
''')
    return d

# Which runtime a setup was built around: path, size and time.
def runtime_id(k):
    st = os.stat(runtimes[k])
    return f"{os.path.realpath(runtimes[k])} {st.st_size} {st.st_mtime_ns}"

def setup_name(k):
    return "setup.exe" if k == 0 else f"setup-{k}.exe"

def made_from(d, k=0):
    try:
        with open(os.path.join(d, setup_name(k) + ".runtime")) as f:
            return f.read()
    except OSError:
        return ""

def build_ours(d, k=0):
    argv = [qfpack, "build", "project.toml", "-o", setup_name(k), "--runtime", runtimes[k], "--quiet"]
    if threads:
        argv += ["--threads", threads]
    r = run(argv, cwd=d)
    if r[2] != 0:
        sys.exit(f"qfpack failed in {d}: {r[3]}")
    with open(os.path.join(d, setup_name(k) + ".runtime"), "w") as f:
        f.write(runtime_id(k))
    return r

def build_nsis(d):
    r = run(["makensis", "-V1", "bench.nsi"], cwd=d)
    if r[2] != 0:
        sys.exit(f"makensis failed in {d}: {r[3]}")
    return r

def newer(target, *sources):
    return os.path.exists(target) and all(os.path.getmtime(target) > os.path.getmtime(s) for s in sources)

MiB = 1024.0
results = []  # printed at the end

def median(values):
    return statistics.median(values)

print(f"== builds ({build_runs} timed runs each, alternating)" if build_runs else "== builds (untimed, when needed)",
      flush=True)
build_rows = []
for name, method, src in cases + scale_cases:
    d = write_projects(name, method, src)
    stamp = src + ".made"
    for k in range(1, len(runtimes)):
        if not newer(os.path.join(d, setup_name(k)), qfpack, stamp) or made_from(d, k) != runtime_id(k):
            build_ours(d, k)
    if build_runs == 0 or name.startswith("scale"):
        if not newer(os.path.join(d, "setup.exe"), qfpack, stamp) or made_from(d) != runtime_id(0):
            build_ours(d)
        if not newer(os.path.join(d, "nsis.exe"), stamp):
            build_nsis(d)
        continue
    ours, theirs = [], []
    for i in range(build_runs):
        pair = [("ours", build_ours), ("nsis", build_nsis)]
        if i % 2:
            pair.reverse()
        for who, fn in pair:
            (ours if who == "ours" else theirs).append(fn(d))
    build_rows.append((name, method, ours, theirs, os.path.getsize(os.path.join(d, "setup.exe")),
                       os.path.getsize(os.path.join(d, "nsis.exe"))))
    o, t = median([r[0] for r in ours]), median([r[0] for r in theirs])
    print(f"   {name}-{method}: qfpack {o:.2f} s, makensis {t:.2f} s", flush=True)

# ---- installs ---------------------------------------------------------------

def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    subprocess.run(["sync"])

setup_args = os.environ.get("QF_BENCH_SETUP_ARGS", "").split("|")
setup_args += [""] * (len(runtimes) - len(setup_args))

def install_ours(name, method, k=0):
    target = os.path.join(drive_c, "qfbench", f"{name}-{method}")
    fresh(target)
    r = run(["wine", os.path.join(case_dir(name, method), setup_name(k))] + setup_args[k].split(), poll=True)
    return r, target

def install_nsis(name, method):
    target = os.path.join(drive_c, "nsisbench", f"{name}-{method}")
    fresh(target)
    r = run(["wine", os.path.join(case_dir(name, method), "nsis.exe"), "/S",
             f"/D=C:\\nsisbench\\{name}-{method}"], poll=True)
    return r, target

def install_checked(fn, name, method, want, who):
    """Runs one install, reports it when it failed or its tree differs from
    the payload's, removes what it installed and answers run()'s result."""
    r, target = fn(name, method)
    got = measure_tree(target)
    if r[2] != 0 or got != want:
        print(f"   {who} {name}-{method}: exit {r[2]}, {got[0]} files / {got[1]} bytes "
              f"of {want[0]} / {want[1]}", flush=True)
    shutil.rmtree(target, ignore_errors=True)
    return r

if runs:
    print(f"== installs ({runs} runs each, alternating, fresh folders)", flush=True)
install_rows = []
for name, method, src in (cases if runs else []):
    want = measure_tree(src)
    ours, theirs = [[] for _ in runtimes], []
    for i in range(runs):
        turn = [(k, lambda n, m, k=k: install_ours(n, m, k)) for k in range(len(runtimes))]
        turn.append((-1, install_nsis))
        if i % 2:
            turn.reverse()
        for k, fn in turn:
            who = "NSIS" if k < 0 else os.path.basename(runtimes[k])
            (theirs if k < 0 else ours[k]).append(install_checked(fn, name, method, want, who))
    for k in range(len(runtimes)):
        install_rows.append((name, method, ours[k], theirs, k))
    o, t = median([r[0] for r in ours[0]]), median([r[0] for r in theirs])
    print(f"   {name}-{method}: ours {o:.2f} s, NSIS {t:.2f} s", flush=True)

# The counts take turns too (each round walks them forwards or backwards),
# so that a change of the machine's load over the minutes a large count
# takes weighs on every count alike.
scale_rows = []
scale_runs = {name: ([], []) for name, _, _ in scale_cases}
scale_want = {name: measure_tree(src) for name, _, src in scale_cases}
for i in range(runs if scale_cases else 0):
    for name, method, src in (scale_cases if i % 2 == 0 else scale_cases[::-1]):
        want = scale_want[name]
        ours, theirs = scale_runs[name]
        turn = [("ours", install_ours), ("NSIS", install_nsis)]
        if i % 2:
            turn.reverse()
        for who, fn in turn:
            (ours if who == "ours" else theirs).append(install_checked(fn, name, method, want, who))
for name, method, src in scale_cases:
    ours, theirs = scale_runs[name]
    scale_rows.append((name, scale_want[name][0], ours, theirs))
    o, t = median([r[0] for r in ours]), median([r[0] for r in theirs])
    print(f"   {name}: ours {o:.2f} s, NSIS {t:.2f} s", flush=True)

# ---- the table --------------------------------------------------------------

def verdict(ok):
    return "ok" if ok else "MISS"

print()
print(f"{'':8} {'payload':8} {'method':6} {'ours s':>8} {'peer s':>8} {'ratio':>6} {'target':>6} "
      f"{'ours MiB':>9} {'peer MiB':>9} {'ours MB':>8} {'peer MB':>8}  verdict")
met = total = 0
for name, method, ours, theirs, size_ours, size_theirs in build_rows:
    o, t = median([r[0] for r in ours]), median([r[0] for r in theirs])
    po, pt = max(r[1] for r in ours) / MiB, max(r[1] for r in theirs) / MiB
    ok = o / t <= 0.25 and po < 192
    met, total = met + ok, total + 1
    print(f"{'build':8} {name:8} {method:6} {o:8.2f} {t:8.2f} {o / t:6.2f} {0.25:6.2f} {po:9.1f} {pt:9.1f} "
          f"{size_ours / 1e6:8.2f} {size_theirs / 1e6:8.2f}  {verdict(ok)}")
for name, method, ours, theirs, k in install_rows:
    o, t = median([r[0] for r in ours]), median([r[0] for r in theirs])
    po, pt = max(r[1] for r in ours) / MiB, max(r[1] for r in theirs) / MiB
    target = 0.65 if (name, method) == ("big", "zlib") else 0.60
    ok = o / t <= target and po <= pt
    met, total = met + ok, total + 1
    label = f"  ({os.path.basename(runtimes[k])}{' ' + setup_args[k] if setup_args[k] else ''})" if len(runtimes) > 1 else ""
    print(f"{'install':8} {name:8} {method:6} {o:8.2f} {t:8.2f} {o / t:6.2f} {target:6.2f} {po:9.1f} {pt:9.1f} "
          f"{'':>8} {'':>8}  {verdict(ok)}{label}")
if scale_rows:
    # The ratio column: our time per file against ours at the smallest count.
    base = base_nsis = None
    for name, count, ours, theirs in scale_rows:
        o, t = median([r[0] for r in ours]), median([r[0] for r in theirs])
        per, per_nsis = o / count * 1e6, t / count * 1e6
        base, base_nsis = base or per, base_nsis or per_nsis
        ok = per / base <= 1.25
        met, total = met + ok, total + 1
        print(f"{'scale':8} {count:<8d} {'zlib':6} {o:8.2f} {t:8.2f} {per / base:6.2f} {1.25:6.2f} "
              f"{max(r[1] for r in ours) / MiB:9.1f} {max(r[1] for r in theirs) / MiB:9.1f} {'':>8} {'':>8}  "
              f"{verdict(ok)}  (us per file: ours {per:.0f}, NSIS {per_nsis:.0f}, NSIS x{per_nsis / base_nsis:.2f})")
print(f"targets met: {met} of {total}")
PY

#!/usr/bin/env bash
# Install benchmark (a measurement, not a test).
#
#   scripts/bench-install.sh [WORK_FOLDER]
#
# Builds four packages from generated payloads with the host qfpack: one file
# of 256 MiB of mixed data, and 5000 files of 1 to 64 KiB, each with zlib
# and with bzip2. Each is installed silently under Wine into a fresh folder;
# in the same run, a plain program inflates the same streams into files with
# the same buffer sizes (8 KiB in, 32 KiB out), for the 5000 files with a
# temporary file and a rename each, as the setup does. Prints per package:
# wall time, MiB/s, the peak working set of the setup process, the plain
# program's time and the ratio.
#
# Targets: the 256 MiB zlib install within 1.25 x the plain inflate; peak
# working set below 32 MiB whatever the payload; the 5000-file install at
# least as fast as the plain program with its renames.
#
# QF_BENCH_MIB (default 256) and QF_BENCH_FILES (default 5000) make the
# payloads smaller for a quick look; QF_BENCH_CASES picks packages (default
# "big-zlib big-bzip2 many-zlib many-bzip2"), QF_BENCH_RUNS the runs of which
# the best counts (default 2). Payloads and packages are made once and reused.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-$root/build/bench-install}"
mib="${QF_BENCH_MIB:-256}"
files="${QF_BENCH_FILES:-5000}"
runs="${QF_BENCH_RUNS:-2}"
cases="${QF_BENCH_CASES:-big-zlib big-bzip2 many-zlib many-bzip2}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

echo "== building (qfsetup.exe and the measuring program in the mingw tree, qfpack in the host tree)"
cmake -S "$root" -B "$work/mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" -DQF_MINGW_DEPS="$root/build/deps/mingw" >/dev/null
cmake --build "$work/mingw" --target qfsetup qfbench_install >/dev/null
cmake -S "$root" -B "$work/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQF_SANITIZE=OFF -DQF_FUZZ=OFF >/dev/null
cmake --build "$work/host" --target qfpack >/dev/null
runtime="$work/mingw/setup/qfsetup.exe"
bench="$work/mingw/tests/e2e/qfbench_install.exe"
qfpack="$work/host/builder/qfpack"
echo "   qfsetup.exe: $(stat -c %s "$runtime") bytes"

echo "== payloads: one file of $mib MiB, $files files of 1 to 64 KiB"
stamp="$work/payload/made-$mib-$files"
[ -e "$stamp" ] || rm -rf "$work/payload"
[ -e "$stamp" ] || python3 - "$work/payload" "$mib" "$files" <<'EOF'
import os, random, sys
out, mib, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(20261218)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(4000)]

text = b" ".join(rng.choice(words) for _ in range(700000))
table = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(1 << 17))

def mixed(size):
    # What real files hold: incompressible stretches (compressed images,
    # machine code), text, and tables of numbers, in blocks of 4 to 64 KiB.
    parts, n = [], 0
    while n < size:
        block = min(rng.randint(4096, 65536), size - n)
        kind = rng.random()
        if kind < 0.35:
            b = rng.randbytes(block)
        elif kind < 0.75:
            at = rng.randrange(len(text) - block)
            b = text[at:at + block]
        else:
            at = rng.randrange(len(table) - block)
            b = table[at:at + block]
        parts.append(b)
        n += len(b)
    return b"".join(parts)

os.makedirs(f"{out}/big", exist_ok=True)
with open(f"{out}/big/big.bin", "wb") as f:
    for _ in range(mib // 16):
        f.write(mixed(16 << 20))
os.makedirs(f"{out}/many", exist_ok=True)
for i in range(count):
    with open(f"{out}/many/f{i:04d}.bin", "wb") as f:
        f.write(mixed(1024 + (i * 7919) % (63 * 1024 + 1)))
EOF
touch "$stamp"

echo "== packages"
for payload in big many; do
  for method in zlib bzip2; do
    case="$payload-$method"
    mkdir -p "$work/$case"
    cat >"$work/$case/project.toml" <<EOF
[product]
name = "Bench $case"
folder = "C:\\\\qfbench\\\\$case"
uninstall_entry = false

[setup]
silent = true
compression = "$method"
file_times = false

[[files]]
source = "../payload/$payload/*"
EOF
    if [ ! "$work/$case/setup.exe" -nt "$runtime" ] || [ ! "$work/$case/setup.exe" -nt "$stamp" ]; then
      "$qfpack" build "$work/$case/project.toml" -o "$work/$case/setup.exe" --runtime "$runtime" --quiet
    fi
  done
done

export QF_WINEPREFIX="$work/wine"
. "$root/scripts/wine-env.sh"
qf_start_wine || true  # a session of this prefix may run already
trap qf_stop_all EXIT
drive_c="$WINEPREFIX/drive_c"
winpath() { echo "Z:${1//\//\\}"; }
# Runs a Wine program as a process of its own and prints "seconds peak_kib
# output": wall time (Wine's process start included, as for a user) and the
# peak resident set of the process, which is the Windows working set plus
# Wine's own mappings.
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, tempfile, time
# The output goes to a file: Wine's service processes inherit the standard
# handles, and a pipe would keep the wait going until they let go of it.
with tempfile.TemporaryFile() as out:
    start = time.perf_counter()
    run = subprocess.run(["wine"] + sys.argv[1:], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    out.seek(0)
    text = out.read().decode(errors="replace").strip()
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{seconds:.3f} {peak} exit={run.returncode} {text}")
PY
}

echo "== measurements (Wine, $(nproc) cores; wall times include Wine's process start; best of $runs runs)"
printf "%-12s %9s %9s %9s %9s %9s %7s\n" package "install s" "MiB/s" "peak MiB" "plain s" "ratio" exit
for case in $cases; do
  payload="${case%%-*}"
  bytes=$(du -sb --apparent-size "$work/payload/$payload" | cut -f1)
  rename=""
  [ "$payload" = many ] && rename="--rename"
  best="" bestPlain="" peak=0 code=""
  # Install and plain program take turns, each into a fresh folder.
  for run in $(seq "$runs"); do
    rm -rf "$drive_c/qfbench/$case" "$drive_c/qfbench/plain-$case"
    mkdir -p "$drive_c/qfbench"
    sync
    read -r seconds runPeak code _ < <(measure "$work/$case/setup.exe")
    sync
    read -r plain _ plainCode _ < <(measure "$bench" inflate "$(winpath "$work/$case/setup.exe")" \
      "C:\\qfbench\\plain-$case" $rename)
    if ! diff -rq "$drive_c/qfbench/$case" "$drive_c/qfbench/plain-$case" >/dev/null; then
      echo "   $case: the installed files differ from the plain program's ($plainCode)" >&2
    fi
    best=$(python3 -c "print(min(float('$seconds'), float('${best:-1e9}')))")
    bestPlain=$(python3 -c "print(min(float('$plain'), float('${bestPlain:-1e9}')))")
    [ "$runPeak" -gt "$peak" ] && peak=$runPeak
  done
  python3 - "$case" "$best" "$bytes" "$peak" "$bestPlain" "${code#exit=}" <<'PY'
import sys
case, seconds, size, peak, plain, code = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
print(f"{case:<12} {seconds:9.2f} {size / 1048576 / seconds:9.1f} {peak / 1024:9.1f} {plain:9.2f} {seconds / plain:9.2f} {code:>7}")
PY
  rm -rf "$drive_c/qfbench/$case" "$drive_c/qfbench/plain-$case"
done

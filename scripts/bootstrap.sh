#!/usr/bin/env bash
# Installs everything the project needs from Debian's archive, then builds
# libbzip2 for the mingw tree from Debian's bzip2 source package into
# build/deps/mingw, and unpacks zlib's source for the runtime's decoder into
# build/src. Safe to run again: each step checks whether it is done.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/build/deps"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev llvm
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev zlib1g-dev libbz2-dev
  googletest libtomlplusplus-dev
  wine wine32:i386
  fonts-wine  # Tahoma, the wizard's font where Segoe UI is missing; wine only recommends it
  xvfb xauth imagemagick
  dpkg-dev python3
)

log() { printf 'bootstrap: %s\n' "$*" >&2; }

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$p"
    fi
  done
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture for wine32"
  $SUDO dpkg --add-architecture i386
  NEED_UPDATE=1
fi

# apt-get source needs a deb-src entry; add one beside the binary sources.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
  log "adding deb-src entries"
  $SUDO tee /etc/apt/sources.list.d/qf-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  NEED_UPDATE=1
fi

MISSING="$(missing_packages)"
if [ -n "$MISSING" ] || [ -n "${NEED_UPDATE:-}" ]; then
  log "apt-get update"
  $SUDO apt-get update -qq
fi
MISSING="$(missing_packages)"
if [ -n "$MISSING" ]; then
  log "installing: $(echo $MISSING)"
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $MISSING >/dev/null
fi

# libbzip2 for the Windows tree, from Debian's own source package. It is built
# for size with one section per function, so that qfsetup.exe keeps only the
# decompressor, and without its stdio layer (BZ_NO_STDIO), which would pull
# the C library's printf into the image; programs that link it provide
# bz_internal_error themselves. At -Os GCC turns the decoder's move-to-front
# loop into a memmove call for every decoded symbol;
# -fno-tree-loop-distribute-patterns keeps it a loop, which decodes about an
# eighth faster. No exception ever passes through it, so it is built without
# unwind tables: their entries refer to every function and keep all of them
# through the linker's section garbage collection, the compressor too, which
# the runtime never calls (about 18 KB of qfsetup.exe).
BZ_PREFIX="$DEPS/mingw"
BZ_FLAGS="-Os -fno-tree-loop-distribute-patterns -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -DBZ_NO_STDIO -D_FILE_OFFSET_BITS=64"
BZ_STAMP="$BZ_PREFIX/lib/libbz2.flags"
if [ ! -f "$BZ_PREFIX/lib/libbz2.a" ] || [ "$(cat "$BZ_STAMP" 2>/dev/null)" != "$BZ_FLAGS" ]; then
  log "building libbzip2 for i686-w64-mingw32"
  SRC_DIR="$DEPS/src"
  mkdir -p "$SRC_DIR" "$BZ_PREFIX/lib" "$BZ_PREFIX/include"
  if ! ls -d "$SRC_DIR"/bzip2-*/ >/dev/null 2>&1; then
    (cd "$SRC_DIR" && apt-get source -qq --download-only bzip2 >/dev/null 2>&1 && dpkg-source -x --no-check bzip2_*.dsc >/dev/null)
  fi
  BZ_SRC="$(ls -d "$SRC_DIR"/bzip2-*/ | head -n1)"
  OBJ="$DEPS/obj-bz2"
  rm -rf "$OBJ"
  mkdir -p "$OBJ"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    # shellcheck disable=SC2086
    i686-w64-mingw32-gcc-posix $BZ_FLAGS -w -c "$BZ_SRC/$f.c" -o "$OBJ/$f.o"
  done
  rm -f "$BZ_PREFIX/lib/libbz2.a"
  i686-w64-mingw32-ar rcs "$BZ_PREFIX/lib/libbz2.a" "$OBJ"/*.o
  cp "$BZ_SRC/bzlib.h" "$BZ_PREFIX/include/"
  printf '%s' "$BZ_FLAGS" >"$BZ_STAMP"
fi

# zlib's source for the runtime's decoder, which the mingw tree builds itself
# (setup/package/CMakeLists.txt), from Debian's own source package, into the
# checkout's own build/src (build/deps may be shared between checkouts).
ZLIB_SRC_DIR="$ROOT/build/src"
if ! ls -d "$ZLIB_SRC_DIR"/zlib-*/ >/dev/null 2>&1; then
  log "unpacking the zlib source"
  mkdir -p "$ZLIB_SRC_DIR"
  (cd "$ZLIB_SRC_DIR" && apt-get source -qq --download-only zlib >/dev/null 2>&1 && dpkg-source -x --no-check zlib_*.dsc >/dev/null)
fi

log "ready"

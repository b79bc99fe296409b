#!/usr/bin/env bash
# install_and_start.sh <build dir> <source dir> <cmake>
# Installs the build into a temporary prefix, checks the layout, and starts
# the installed program offscreen with nothing of the build tree in reach
# (no LD_LIBRARY_PATH, a fresh home): it must find its libraries through its
# run path and its shipped files under share/talmik7.
set -euo pipefail
build=$1 source=$2 cmake=$3
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The layout.
for f in bin/Talmik7 \
         lib/talmik7/libSolmet32.so lib/talmik7/libResource.so lib/talmik7/libKavrin32.so \
         lib/talmik7/libArvil.so lib/talmik7/libObdBrowser.so \
         share/talmik7/readme.txt "share/talmik7/root/Talmik7 Operator Manual.pdf" \
         share/talmik7/Samples/Sample_Pull_3rd.drf share/talmik7/Samples/Sample_LoadTest.dsf \
         share/talmik7/Templates/Default.tem share/talmik7/arvildb.sql share/talmik7/PredatorPIDs.txt \
         "share/talmik7/ODBII Diag Codes.txt" \
         share/applications/talmik7.desktop share/icons/hicolor/scalable/apps/talmik7.svg \
         share/mime/packages/talmik7.xml; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/Talmik7" ] || fail "bin/Talmik7 is not executable"
[ ! -e "$prefix/share/talmik7/Samples/physics.txt" ] || fail "the simulator's figures are shipped"
[ -z "$(ls "$prefix/bin" | grep -v '^Talmik7$')" ] || fail "bin/ holds more than the program: $(ls "$prefix/bin")"
# Shipped data is read-only for everyone but its owner, and the readme is the manual.
[ -z "$(find "$prefix/share" -perm /022)" ] || fail "writable by others: $(find "$prefix/share" -perm /022)"
cmp -s "$prefix/share/talmik7/readme.txt" "$source/manual/OperatorManual.md" || fail "readme.txt is not the operator manual"

# Run paths: the program finds lib/talmik7, the libraries their siblings;
# nothing points into the build tree.
runpath() { readelf -d "$1" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p'; }
[ "$(runpath "$prefix/bin/Talmik7")" = '$ORIGIN/../lib/talmik7' ] ||
  fail "bin/Talmik7 run path: $(runpath "$prefix/bin/Talmik7")"
for lib in "$prefix"/lib/talmik7/*.so; do
  [ "$(runpath "$lib")" = '$ORIGIN' ] || fail "$lib run path: $(runpath "$lib")"
done

# The desktop entry starts the program with the files it is given, under its
# icon, for every run-file type the MIME file declares.
desktop=$prefix/share/applications/talmik7.desktop
grep -qx 'Exec=Talmik7 %F' "$desktop" || fail "desktop entry: Exec"
grep -qx 'Icon=talmik7' "$desktop" || fail "desktop entry: Icon"
for type in $(sed -n 's/.*mime-type type="\([^"]*\)".*/\1/p' "$prefix/share/mime/packages/talmik7.xml"); do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "desktop entry does not open $type"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry"; fi

# Starts the installed program in a clean environment with its own home.
start() {  # start <home> <arguments...>
  local home=$1; shift
  mkdir -p "$home" "$home-run" && chmod 700 "$home-run"
  env -i HOME="$home" XDG_RUNTIME_DIR="$home-run" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/Talmik7" "$@" >"$home.log" 2>&1 &
  pids+=($!)
}
# Waits until the file exists while the program runs (30 s at most).
await() {  # await <pid> <file> <what>
  for _ in $(seq 300); do
    [ -e "$2" ] && return 0
    kill -0 "$1" 2>/dev/null || fail "the installed program ended before $3"
    sleep 0.1
  done
  fail "$3 within 30 s"
}
# Waits until the program maps the installed library (30 s at most), and
# checks that it maps nothing of the build tree.
await_library() {  # await_library <pid> <library file name> <what>
  for _ in $(seq 300); do
    grep -q "$prefix/lib/talmik7/$2" "/proc/$1/maps" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "$prefix/lib/talmik7/$2" "/proc/$1/maps" || fail "$3"
  ! grep -q "$build" "/proc/$1/maps" || fail "the installed program maps files of the build tree: $(grep -o "$build[^ ]*" "/proc/$1/maps" | sort -u)"
}

runfile=$work/Pull.drf
cp "$prefix/share/talmik7/Samples/Sample_Pull_3rd.drf" "$runfile"

# With --simulated-dyno and a run file: the simulator writes its dyno
# configuration into the user's data folder, the first start copies the
# shipped samples into the run folder.
home=$work/home
start "$home" --simulated-dyno "$runfile"
first=${pids[-1]}
await "$first" "$home/.local/share/talmik7/data7.cfg" "the simulated dyno started"
await "$first" "$home/Talmik7 Runs/Samples/Sample_LoadTest.dsf" "the samples were copied into the run folder"
# Started with a run file the program shows it on the graph screen: the run
# data library is loaded from lib/talmik7 at once.
await_library "$first" libSolmet32.so "libSolmet32.so was not found through the run path"

# A second start hands its run file to the running program and ends.
cp "$runfile" "$work/Second.drf"
env -i HOME="$home" XDG_RUNTIME_DIR="$home-run" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
  timeout 30 "$prefix/bin/Talmik7" "$work/Second.drf" >"$work/second.log" 2>&1 ||
  { cat "$work/second.log" "$home.log"; fail "the second start did not hand its run file over"; }
kill -0 "$first" 2>/dev/null || fail "the first program ended"
kill "$first"; wait "$first" 2>/dev/null || true

# A plain start (as from the desktop menu) where no dyno is configured starts
# the simulated dyno too.
plain=$work/plain
start "$plain"
second=${pids[-1]}
await "$second" "$plain/.local/share/talmik7/data7.cfg" "a plain start started the simulated dyno"
# The make-run screen connects through the acquisition library it loads from
# lib/talmik7; nothing of the build tree is mapped.
await_library "$second" libKavrin32.so "the acquisition library was not loaded from lib/talmik7"
echo "installed into $prefix and started from there"

# Shared helpers for the scripts in scripts/. Source it; do not run it.
# shellcheck shell=bash

BF_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Every build tree lives under here, one folder per preset (build/asan, build/release, build/web, ...).
# Point it elsewhere to keep a second set of trees, e.g. BF_BUILD_ROOT=build/mine scripts/test.
BF_BUILD_ROOT="${BF_BUILD_ROOT:-$BF_ROOT/build}"
case "$BF_BUILD_ROOT" in /*) ;; *) BF_BUILD_ROOT="$BF_ROOT/$BF_BUILD_ROOT" ;; esac
BF_JOBS="${BF_JOBS:-$(nproc 2>/dev/null || echo 2)}"
BF_SCRIPT="$(basename "$0")"

# Debian packages that building, testing and playing need. The one list: add new needs here.
BF_PACKAGES=(
  # native toolchain, and python3 for the include check
  build-essential cmake ninja-build g++ python3
  # clang for the fuzz build, libc++ to match the web standard library
  clang-14 libc++-14-dev libc++abi-14-dev libclang-rt-14-dev
  # the formatter scripts/check-format runs
  clang-format-14
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # what bench/ measures the game against, side by side (never linked into the game)
  librecast-dev libbullet-dev
  # libraries the game uses
  nlohmann-json3-dev libsqlite3-dev libsdl2-dev libopenal-dev libstb-dev libgles-dev libegl-dev
  # a font with the CJK glyphs the game shows
  fonts-wqy-microhei
  # a virtual display for the window and browser tests, and Mesa's software GL and EGL for it
  xvfb xauth libgl1-mesa-dri libegl-mesa0
  # the X test extension, through which a window test plays the mouse and keys (tests/render/fixtures/x_input.py)
  libxtst6
  # the web build, and the font cut down to the game's characters for its data file
  emscripten node-acorn fonttools
  # the browser the web build's tests drive (Playwright itself comes from npm: tests/web/package.json)
  chromium
  # measuring recorded sound
  sox
)

bf_say() { printf '[%s] %s\n' "$BF_SCRIPT" "$*"; }
bf_die() { printf '[%s] ERROR: %s\n' "$BF_SCRIPT" "$*" >&2; exit 1; }

bf_missing_packages() {
  local pkg status
  for pkg in "${BF_PACKAGES[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || printf '%s\n' "$pkg"
  done
}

# Installs whatever of BF_PACKAGES is missing; does nothing (and needs no network) when all are there.
# BF_SKIP_DEPS=1 skips the check, for machines whose packages are managed another way.
bf_install_deps() {
  if [[ "${BF_SKIP_DEPS:-0}" == 1 ]]; then
    bf_say "BF_SKIP_DEPS=1: not checking system packages"
    return 0
  fi
  command -v dpkg-query >/dev/null || bf_die "dpkg-query not found: install these packages by hand: ${BF_PACKAGES[*]}"
  local missing
  mapfile -t missing < <(bf_missing_packages)
  if (( ${#missing[@]} == 0 )); then
    bf_say "system packages: all ${#BF_PACKAGES[@]} present"
    return 0
  fi
  local -a sudo=()
  if (( EUID != 0 )); then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    elif command -v sudo >/dev/null && [[ -t 0 ]]; then
      sudo=(sudo)
    else
      bf_die "missing packages and no root or sudo to install them: apt-get install ${missing[*]}"
    fi
  fi
  bf_say "installing missing packages: ${missing[*]}"
  # Wait for another apt run rather than fail on its lock.
  local -a apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update
  "${apt[@]}" install "${missing[@]}"
  mapfile -t missing < <(bf_missing_packages)
  (( ${#missing[@]} == 0 )) || bf_die "still missing after apt-get install: ${missing[*]}"
}

# Stages: bf_stage NAME COMMAND... runs one step, times it and, if it fails, names it and stops the script.
# With BF_KEEP_GOING=1 a failed stage is recorded and the script goes on, so independent steps still run:
# `if bf_passed; then bf_stage ...; fi` runs a step only after the one it needs. (Not `bf_stage ... &&`:
# bash ignores set -e inside anything called from a condition.) bf_finish prints the times and fails if
# any stage did.
BF_STAGE_NAMES=()
BF_STAGE_TIMES=()
BF_FAILED=()
BF_LAST_RC=0
BF_START_TIME="$(date +%s)"

bf_fmt_time() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

bf_stage() {
  local name="$1" start rc took
  shift
  printf '\n==== [%s] %s\n' "$BF_SCRIPT" "$name"
  start="$(date +%s)"
  # A subshell outside any condition, so that set -e holds inside stage functions.
  set +e
  (set -e; "$@")
  rc=$?
  set -e
  took=$(( $(date +%s) - start ))
  BF_LAST_RC=$rc
  BF_STAGE_NAMES+=("$name")
  BF_STAGE_TIMES+=("$took")
  if (( rc == 0 )); then
    printf '==== [%s] %s: ok (%s)\n' "$BF_SCRIPT" "$name" "$(bf_fmt_time "$took")"
    return 0
  fi
  BF_FAILED+=("$name")
  printf '\n[%s] FAILED at stage "%s" (exit status %d, after %s)\n' "$BF_SCRIPT" "$name" "$rc" "$(bf_fmt_time "$took")" >&2
  [[ "${BF_KEEP_GOING:-0}" == 1 ]] || bf_finish
}

# True when the last stage passed.
bf_passed() { (( BF_LAST_RC == 0 )); }

bf_summary() {
  local i f mark
  printf '\n[%s] stage times:\n' "$BF_SCRIPT"
  for i in "${!BF_STAGE_NAMES[@]}"; do
    mark=ok
    for f in "${BF_FAILED[@]}"; do [[ "$f" == "${BF_STAGE_NAMES[$i]}" ]] && mark=FAILED; done
    printf '  %-28s %-8s %s\n' "${BF_STAGE_NAMES[$i]}" "$(bf_fmt_time "${BF_STAGE_TIMES[$i]}")" "$mark"
  done
  printf '  %-28s %s\n' "total" "$(bf_fmt_time $(( $(date +%s) - BF_START_TIME )))"
}

# Prints the stage times and exits: 1 naming the failed stages if there were any, else 0. A script may
# define bf_closing to print its last lines (such as test counts) after that.
bf_finish() {
  local rc=0 list
  bf_summary
  if (( ${#BF_FAILED[@]} > 0 )); then
    list="$(printf '"%s", ' "${BF_FAILED[@]}")"
    printf '[%s] FAILED: %s\n' "$BF_SCRIPT" "${list%, }" >&2
    rc=1
  else
    bf_say "all stages passed"
  fi
  if declare -F bf_closing >/dev/null; then bf_closing || true; fi
  exit "$rc"
}

# Emscripten keeps its system libraries in a cache. Debian ships that cache prebuilt and frozen under
# /usr/share/emscripten/cache, which needs no writes and builds nothing: use it when it is complete.
# Otherwise give emscripten a writable cache outside the work tree, so it is built once per machine and
# a fresh clone does not pay for it again.
bf_setup_emscripten() {
  export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
  if [[ -n "${EM_CACHE:-}" ]]; then
    bf_say "emscripten cache: $EM_CACHE (from EM_CACHE)"
    return 0
  fi
  local cache frozen
  cache="$(em-config CACHE 2>/dev/null || true)"
  frozen="$(em-config FROZEN_CACHE 2>/dev/null || true)"
  if [[ "$frozen" == True && -f "$cache/sysroot_install.stamp" ]]; then
    bf_say "emscripten cache: $cache (prebuilt, read-only)"
    return 0
  fi
  export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/brickfront-emscripten"
  export EM_FROZEN_CACHE=""  # an empty value turns the freeze off; emscripten reads any other text as true
  mkdir -p "$EM_CACHE"
  bf_say "emscripten cache: $EM_CACHE (built on first use, then reused)"
}

# The browser tests' npm packages (tests/web/package.json and its lockfile), installed into tests/web/node_modules
# when missing or not the locked versions; nothing is fetched when they are there. npm comes with Node.js.
bf_install_web_test_packages() {
  local dir="$BF_ROOT/tests/web"
  command -v npm >/dev/null || bf_die "npm not found: install Node.js with npm (the browser tests need it)"
  if [[ -f "$dir/node_modules/.package-lock.json" ]] && cmp -s <(sed -n '/"node_modules\//,$p' "$dir/package-lock.json") \
    <(sed -n '/"node_modules\//,$p' "$dir/node_modules/.package-lock.json"); then
    bf_say "browser test packages: present"
    return 0
  fi
  bf_say "installing the browser test packages (npm ci in tests/web)"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

# bf_configure PRESET [CMAKE ARGS...]: configures build/<PRESET> from the preset of that name.
bf_configure() {
  local preset="$1"
  shift
  cmake -S "$BF_ROOT" --preset "$preset" -B "$BF_BUILD_ROOT/$preset" "$@"
}

# bf_targets DIR PATTERN: the targets of the (Ninja) tree in DIR whose names match the extended regex PATTERN.
# A CMake target is either a phony alias of that name or, at the top of the tree, the output file itself;
# `cmake --build --target help` lists only the former.
# Ninja's own bookkeeping steps (cmake_object_order_depends_target_X, ...) are no targets of ours.
bf_targets() {
  ninja -C "$1" -t targets all 2>/dev/null | sed -n 's/^\([^ :]*\): .*/\1/p' | grep -E "^($2)\$" | grep -v '^cmake_' |
    sort -u || true
}

# bf_has_target DIR TARGET: true when the configured tree in DIR defines TARGET.
bf_has_target() {
  ninja -C "$1" -t targets all 2>/dev/null | sed -n 's/^\([^ :]*\): .*/\1/p' | grep -Fx -- "$2" >/dev/null
}

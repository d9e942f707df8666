# Recipe: Google Benchmark 1.7.1, Debian 12's source, cross-built with mingw-w64 as a static
# library with its CMake package, for the Windows tree's capture benchmark (scripts/bench.sh
# runs it under Wine on each of libobs's renderers). About a minute.
#
# Sourced by setup.sh; this file's hash and the mingw-w64 toolchain file's key the cache entry.
BENCHMARK_VERSION=1.7.1
BENCHMARK_ORIG_SHA256=6430e4092653380d9dc4ccb45a1e2dc9259d581f4866dc0759713126056bc1d7

# Fills $1 with the installed prefix (include/, lib/libbenchmark.a, lib/cmake/benchmark/).
build_benchmark_windows() {
  local dest=$1 work="$1.work"
  local tarball="$work/benchmark_$BENCHMARK_VERSION.orig.tar.gz"
  rm -rf "$work" && mkdir -p "$work/src"
  tv_fetch_debian_source benchmark bookworm "$work"
  tv_check_sha256 "$tarball" "$BENCHMARK_ORIG_SHA256"
  tar -xzf "$tarball" -C "$work/src" --strip-components=1
  cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dest" -DBUILD_SHARED_LIBS=OFF \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
    -DBENCHMARK_INSTALL_DOCS=OFF >"$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log"; return 1; }
  nice -n 19 cmake --build "$work/build" >"$work/build.log" 2>&1 ||
    { tail -20 "$work/build.log"; return 1; }
  cmake --install "$work/build" >/dev/null
  [ -f "$dest/lib/libbenchmark.a" ] || { tv_log "Google Benchmark for Windows was not built"; return 1; }
  rm -rf "$work"
}

#!/bin/sh
# The source tarball holds what a build needs: unpacked in a temporary
# folder, it configures and builds there with no network; cmake --install
# works after building only sqx; and with everything else built but the tests
# that play a terminal (tmux, a browser, kitty, ssh), the unit tests pass (not
# the end-to-end, slow, valgrind, package, browser or ssh ones: the browser
# tests need npm packages, the ssh ones a loopback network). The clone that CI
# builds holds the same tracked files, and builds those tests in full.
#   source_test.sh PACKAGE_DIR VERSION JOBS
set -u
tarball=$1/sqx-$2.tar.gz
version=$2
jobs=$3
if [ ! -f "$tarball" ]; then
    echo "FAIL: no $tarball"
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)

# A network namespace of its own has no way out; without the rights to make
# one, the build runs as it is.
offline=""
if unshare --net true 2>/dev/null; then
    offline="unshare --net"
elif unshare --map-root-user --net true 2>/dev/null; then
    offline="unshare --map-root-user --net"
else
    echo "source: cannot make a network namespace here, so the network stays reachable"
fi

# step NAME COMMAND...: runs COMMAND offline, its output shown only if it fails.
step() {
    name=$1
    shift
    if ! $offline "$@" >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "FAIL: $name"
        exit 1
    fi
}

tar -xzf "$tarball" -C "$work" || { echo "FAIL: $tarball does not unpack"; exit 1; }
src=$work/sqx-$version
[ -f "$src/CMakeLists.txt" ] || { echo "FAIL: no sqx-$version/CMakeLists.txt in the tarball"; exit 1; }
build=$work/build
# -Og without debug information: the quickest build that runs the long
# pastes of the bad-input tests at speed.
step "configure" cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-Og \
    -DSQX_TESTS=ON -DSQX_BENCH=OFF -DSQX_TERMINAL_TESTS=OFF
step "build sqx" cmake --build "$build" -j"$jobs" --target sqx
sh "$here/install_test.sh" "$build" games share/man share "$version" >"$work/log" 2>&1 ||
    { cat "$work/log"; echo "FAIL: cmake --install after building only sqx"; exit 1; }
step "build everything" cmake --build "$build" -j"$jobs"
step "unit tests" ctest --test-dir "$build" -j"$jobs" -LE 'e2e|emulators|slow|valgrind|package|web|ssh' --output-on-failure
grep -E 'tests passed|Total Test time' "$work/log"
echo "source: $(basename "$tarball") builds offline, installs after building only sqx, passes its unit tests"

#!/bin/sh
# cmake --install puts sqx in the games folder and its manual page in man6;
# the installed sqx runs.
#   install_test.sh BUILD_DIR GAMES_DIR MAN_DIR VERSION
set -u
build=$1
gamesdir=$2
mandir=$3
version=$4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail=0

if ! cmake --install "$build" --prefix "$stage/usr" >"$stage/log" 2>&1; then
    cat "$stage/log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
sqx=$stage/usr/$gamesdir/sqx
if [ ! -x "$sqx" ]; then
    echo "FAIL: no program at $gamesdir/sqx"
    fail=1
elif ! "$sqx" --version </dev/null | grep -qxF "sqx (Snurfle Quandrivex) $version"; then
    echo "FAIL: the installed sqx does not print its version"
    fail=1
fi
page=$stage/usr/$mandir/man6/sqx.6
[ -f "$page.gz" ] && page=$page.gz
if [ ! -f "$page" ]; then
    echo "FAIL: no manual page in $mandir/man6"
    fail=1
elif ! gzip -dcf "$page" | grep -q '^\.TH SQX 6'; then
    echo "FAIL: $page is not the sqx(6) page"
    fail=1
fi
[ "$fail" -eq 0 ] && echo "install: $gamesdir/sqx and $mandir/man6/$(basename "$page"): ok"
exit "$fail"

#!/bin/sh
# lintian finds no error and no warning in the Debian package; the
# informational tags it shows are listed but pass.
#   lintian_test.sh PACKAGE_DIR VERSION
set -u
deb=""
for f in "$1"/sqx_"$2"_*.deb; do [ -f "$f" ] && deb=$f; done
if [ -z "$deb" ]; then
    echo "FAIL: no sqx_$2_*.deb in $1"
    exit 1
fi
if ! command -v lintian >/dev/null 2>&1; then
    echo "SKIP: lintian is not installed (scripts/deps installs it)"
    exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
lintian --fail-on error,warning --display-info "$deb" >"$out" 2>&1
status=$?
# Running as root earns a notice that is not about the package.
grep -v '^running with root privileges is not recommended!$' "$out"
[ "$status" -eq 0 ] && echo "lintian: no error, no warning in $(basename "$deb")"
exit "$status"

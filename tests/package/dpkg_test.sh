#!/bin/sh
# The Debian package installs into a temporary root with a dpkg database of
# its own, its dependencies met by this system's installed versions; every
# file is in place and sqx runs; removing it takes every file away again.
# The system's own dpkg database and log are only read.
#   dpkg_test.sh PACKAGE_DIR VERSION
set -u
deb=""
for f in "$1"/sqx_"$2"_*.deb; do [ -f "$f" ] && deb=$f; done
version=$2
if [ -z "$deb" ]; then
    echo "FAIL: no sqx_${version}_*.deb in $1"
    exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
fail=0

# The temporary database starts with the system's entries for the packages
# that sqx depends on, so that dpkg checks its Depends for real.
for p in $(dpkg-deb --field "$deb" Depends | sed 's/([^)]*)//g; s/:[a-z0-9]*//g' | tr ',|' '  '); do
    dpkg-query --status "$p" 2>/dev/null && echo
done >"$admin/status"

force=""
[ "$(id -u)" -eq 0 ] || force=--force-not-root
run_dpkg() { dpkg $force --root="$root" --log="$root/dpkg.log" "$@" >>"$root/output" 2>&1; }
status() { dpkg-query --admindir="$admin" --show --showformat='${Status} ${Version}' sqx 2>/dev/null; }
was_on_system=$(dpkg-query --show --showformat='${Status}' sqx 2>/dev/null)

if ! run_dpkg --install "$deb"; then
    cat "$root/output"
    echo "FAIL: dpkg --install failed"
    exit 1
fi
if [ "$(status)" != "install ok installed $version" ]; then
    echo "FAIL: after --install the temporary database says \"$(status)\""
    fail=1
fi
sh "$(dirname "$0")/check_tree.sh" "$root/usr" games share/man share "$version" || fail=1
files=$(dpkg-query --admindir="$admin" --listfiles sqx | while read -r f; do [ -d "$root$f" ] || echo "$f"; done)
echo "dpkg: installed $(basename "$deb"), files:"
echo "$files"

if ! run_dpkg --purge sqx; then
    cat "$root/output"
    echo "FAIL: dpkg --purge failed"
    exit 1
fi
if status | grep -qv '^not-installed'; then
    echo "FAIL: after --purge the temporary database says \"$(status)\""
    fail=1
fi
for f in $files; do
    if [ -e "$root$f" ]; then
        echo "FAIL: $f is still there after --purge"
        fail=1
    fi
done
if [ "$(dpkg-query --show --showformat='${Status}' sqx 2>/dev/null)" != "$was_on_system" ]; then
    echo "FAIL: the system's own dpkg database changed for sqx"
    fail=1
fi
[ "$fail" -eq 0 ] && echo "dpkg: installed, checked and purged again in a temporary root"
exit "$fail"

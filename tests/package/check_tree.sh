#!/bin/sh
# The files an install of sqx puts under a prefix are there and are sqx's
# own: the program (it runs and prints its version), the manual page, the
# desktop entry, the AppStream metadata, the icon, the copyright and the
# changelog, and the ssh hosting kit among the examples. Prints what is missing or wrong; fails if anything is.
#   check_tree.sh PREFIX GAMES_DIR MAN_DIR DATA_DIR VERSION
set -u
prefix=$1
gamesdir=$2
mandir=$3
datadir=$4
version=$5
fail=0

sqx=$prefix/$gamesdir/sqx
if [ ! -x "$sqx" ]; then
    echo "FAIL: no program at $gamesdir/sqx"
    fail=1
elif [ "$("$sqx" --version </dev/null | head -n 1)" != "sqx (Snurfle Quandrivex) $version" ]; then
    echo "FAIL: $gamesdir/sqx does not print version $version"
    fail=1
fi

# has FILE PATTERN: FILE (under the prefix, gzip-compressed or plain) has a
# line that matches PATTERN.
has() {
    if [ ! -f "$prefix/$1" ]; then
        echo "FAIL: no $1"
        fail=1
    elif ! gzip -dcf "$prefix/$1" | grep -q -- "$2"; then
        echo "FAIL: $1 has no line matching '$2'"
        fail=1
    fi
}
# Compressed where gzip was found when the build was configured.
gz() { if [ -f "$prefix/$1.gz" ]; then echo "$1.gz"; else echo "$1"; fi; }

has "$(gz "$mandir/man6/sqx.6")" "^\.TH SQX 6 [0-9][0-9-]* \"sqx $version\""
has "$datadir/applications/sqx.desktop" '^Exec=sqx$'
has "$datadir/metainfo/example.snurfle.sqx.metainfo.xml" "<release version=\"$version\""
has "$datadir/icons/hicolor/scalable/apps/sqx.svg" '<svg '
has "$datadir/doc/sqx/copyright" '^License: Expat$'
has "$(gz "$datadir/doc/sqx/changelog")" "^sqx ($version) "
has "$datadir/doc/sqx/examples/ssh/sqx.conf" '^Match User play$'
has "$datadir/doc/sqx/examples/ssh/sqx-ssh-session" '^game=/usr/games/sqx$'
has "$datadir/doc/sqx/examples/ssh/host-ssh" 'sshd -t'
exit "$fail"

#!/bin/sh
# cmake --install puts sqx in the games folder and its manual page, desktop
# entry, AppStream metadata, icon, copyright and changelog in their places;
# the installed sqx runs.
#   install_test.sh BUILD_DIR GAMES_DIR MAN_DIR DATA_DIR VERSION
set -u
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

if ! cmake --install "$build" --prefix "$stage/usr" >"$stage/log" 2>&1; then
    cat "$stage/log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
sh "$(dirname "$0")/check_tree.sh" "$stage/usr" "$2" "$3" "$4" "$5" || exit 1
echo "install: every file in place under $stage/usr:"
(cd "$stage/usr" && find . -type f | sort)

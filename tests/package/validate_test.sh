#!/bin/sh
# Runs the validator of one kind of file that sqx installs and fails on any
# error or warning it reports:
#   validate_test.sh desktop FILE     desktop-file-validate (hints fail too)
#   validate_test.sh metainfo FILE    appstreamcli validate --no-net --strict
#   validate_test.sh manpage FILE     man --warnings, as lintian runs it
#   validate_test.sh icon FILE        xmllint: well-formed, a square <svg>
#   validate_test.sh copyright FILE LICENSE
#                                     the machine-readable copyright file's
#                                     licence text is LICENSE's
# Exits 77 (skipped) when the validator is not installed; scripts/deps
# installs them all.
set -u
kind=$1
file=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

need() {
    command -v "$1" >/dev/null 2>&1 && return
    echo "SKIP: $1 is not installed (scripts/deps installs it)"
    exit 77
}
# quiet COMMAND...: COMMAND succeeds and prints nothing.
quiet() {
    "$@" >"$out" 2>&1
    status=$?
    cat "$out"
    [ "$status" -eq 0 ] && [ ! -s "$out" ]
}

case $kind in
desktop)
    need desktop-file-validate
    quiet desktop-file-validate "$file"
    ;;
metainfo)
    need appstreamcli
    # The id's domain ends in .example, which the validator does not know.
    appstreamcli validate --no-net --pedantic --strict --override=cid-maybe-not-rdns=pedantic "$file"
    ;;
manpage)
    need man
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>"$out" >/dev/null
    status=$?
    cat "$out"
    [ "$status" -eq 0 ] && [ ! -s "$out" ]
    ;;
icon)
    need xmllint
    xmllint --noout "$file" || exit 1
    root=$(xmllint --xpath 'local-name(/*)' "$file")
    box=$(xmllint --xpath 'string(/*/@viewBox)' "$file")
    echo "icon: <$root viewBox=\"$box\">"
    [ "$root" = svg ] && echo "$box" | grep -Eq '^0 0 ([0-9]+) \1$'
    ;;
copyright)
    # The text of the second "License: Expat" (the standalone licence
    # paragraph), its " ." lines blank again, against LICENSE without its
    # title and copyright line.
    awk 'found && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
         found { exit }
         /^License: Expat$/ && ++seen == 2 { found = 1 }' "$file" >"$out"
    tail -n +5 "$3" | diff -u - "$out"
    ;;
*)
    echo "validate_test.sh: unknown kind $kind"
    exit 2
    ;;
esac

#!/bin/sh
# sqx --help and --version answer without a terminal: standard input is
# /dev/null and standard output a pipe, as in a package build or a script.
# An argument that sqx does not understand is refused before it looks for a
# terminal; one it does understand gets as far as looking.
#   cli_test.sh SQX VERSION
set -u
sqx=$1
version=$2
fail=0

# check EXPECTED ARGUMENT...: sqx ARGUMENT... exits 0, prints EXPECTED (all
# of its output when EXPECTED starts with "=") and writes nothing to
# standard error.
check() {
    expect=$1
    shift
    err=$(mktemp)
    out=$("$sqx" "$@" </dev/null 2>"$err")
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: sqx $* exited $status"
        fail=1
    fi
    case $expect in
    =*) [ "$out" = "${expect#=}" ] ;;
    *) case $out in *"$expect"*) ;; *) false ;; esac ;;
    esac || {
        echo "FAIL: sqx $* did not print \"$expect\"; it printed:"
        printf '%s\n' "$out"
        fail=1
    }
    if [ -s "$err" ]; then
        echo "FAIL: sqx $* wrote to standard error:"
        cat "$err"
        fail=1
    fi
    rm -f "$err"
}

usage="Usage: sqx [--reader] [--record FILE [--overwrite] | --help | --version]"

# refused STATUS LINE ARGUMENT...: sqx ARGUMENT... exits STATUS and prints
# nothing on standard output, LINE on standard error, and after it the usage
# line when STATUS is 2. Nothing is created in the current folder.
refused() {
    want_status=$1
    want_err=$2
    shift 2
    [ "$want_status" -eq 2 ] && want_err="$want_err
$usage"
    before=$(ls -A)
    err=$(mktemp)
    out=$("$sqx" "$@" </dev/null 2>"$err")
    status=$?
    got_err=$(cat "$err")
    rm -f "$err"
    if [ "$status" -ne "$want_status" ] || [ -n "$out" ] || [ "$got_err" != "$want_err" ]; then
        echo "FAIL: sqx $* exited $status (not $want_status), printed \"$out\" and on standard error:"
        printf '%s\n' "$got_err"
        echo "instead of:"
        printf '%s\n' "$want_err"
        fail=1
    fi
    if [ "$(ls -A)" != "$before" ]; then
        echo "FAIL: sqx $* created a file: $(ls -A)"
        fail=1
    fi
}

versiontext="=sqx (Snurfle Quandrivex) $version
Licence: MIT. Copyright the Snurfle Quandrivex developers."
check "$usage" --help
for option in "--record FILE, --record=FILE" --overwrite --reader --help --version "--  "; do
    check "
$option" --help
done
check "$versiontext" --version
check "$versiontext" --version --help

work=$(mktemp -d)
cd "$work" || exit 1
refused 2 "sqx: unknown option --recrod" --recrod x.cast
refused 2 "sqx: unknown option -h" -h
refused 2 "sqx: unexpected argument extra" extra --version
refused 2 "sqx: unexpected argument -" -
refused 2 "sqx: unexpected argument --help" -- --help
refused 2 "sqx: --record needs a file name" --record
refused 2 "sqx: --record needs a file name" --record=
refused 2 "sqx: unexpected argument x.cast" --record=a.cast x.cast
refused 2 "sqx: --record given more than once" --record a.cast --record=b.cast
refused 2 "sqx: --overwrite needs --record" --overwrite --
# What a message names shows its controls escaped; UTF-8 stays as it is.
refused 2 'sqx: unexpected argument a\nb\x1b[31mred\\' "$(printf 'a\nb\033[31mred\\')"
refused 2 'sqx: unknown option --\x9b\xc2\x9bé' "$(printf -- '--\233\302\233\303\251')"
# Understood: on to the terminal, which is not there.
noterminal="sqx: needs a terminal: standard input and output must both be a terminal"
refused 1 "$noterminal" --
refused 1 "$noterminal" --record=x.cast
refused 1 "$noterminal" --record x.cast --overwrite
refused 1 "$noterminal" --overwrite --record=x.cast --
cd / && rm -rf "$work"

[ "$fail" -eq 0 ] && echo "sqx --help, --version and the arguments: ok"
exit "$fail"

#!/bin/sh
# sqx --help and --version answer without a terminal: standard input is
# /dev/null and standard output a pipe, as in a package build or a script.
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

versiontext="=sqx (Snurfle Quandrivex) $version
Licence: MIT. Copyright the Snurfle Quandrivex developers."
check "Usage: sqx [--record FILE | --help | --version]" --help
check "$versiontext" --version
# Other arguments are ignored.
check "$versiontext" extra --version

[ "$fail" -eq 0 ] && echo "sqx --help and --version: ok"
exit "$fail"

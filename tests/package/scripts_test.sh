#!/bin/sh
# scripts/test keeps going past a failing stage, sums every ctest run in its
# closing line and fails: on a copy of the tracked tree with one passing and
# one failing test planted in the container tests, the normal and the
# sanitizer stages (only that target built, only those two tests run) end
# with "tests: 2 passed, 2 failed" and status 1. A build that fails counts
# as one failure of its own, and the next stage still runs.
#   scripts_test.sh SOURCE_DIR
set -u
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir "$tree"
(cd "$source" && git ls-files -z | xargs -0 cp --parents -t "$tree" 2>/dev/null)
[ -x "$tree/scripts/test" ] || { echo "FAIL: no scripts/test in the copy"; exit 1; }

cat >>"$tree/tests/containers/apvector_test.cpp" <<'EOF'

TEST(Planted, Passes) { EXPECT_EQ(1, 1); }
TEST(Planted, Fails) { EXPECT_EQ(1, 2) << "planted to fail"; }
EOF

# run NAME STAGES: scripts/test on the copy; its output in $work/NAME.
run() {
    SQX_TEST_STAGES=$2 SQX_TEST_TARGETS=containers_tests SQX_TEST_CTEST_ARGS='-R ^Planted\.' \
        "$tree/scripts/test" >"$work/$1" 2>&1
    echo $?
}
failures=0
# expect NAME STATUS WANTED_STATUS WANTED_LAST_LINE
expect() {
    last=$(tail -n 1 "$work/$1")
    if [ "$2" -ne "$3" ] || [ "$last" != "$4" ]; then
        tail -n 40 "$work/$1"
        echo "FAIL: $1: status $2 and last line \"$last\"; wanted status $3 and \"$4\""
        failures=$((failures + 1))
    else
        echo "$1: status $2, \"$last\""
    fi
}

status=$(run failing-test "test sanitize")
expect failing-test "$status" 1 "tests: 2 passed, 2 failed"

# Now the container tests do not compile: the normal build fails, the
# sanitizer build of the same file too, and each counts once.
echo 'not C++;' >>"$tree/tests/containers/apvector_test.cpp"
status=$(run failing-build "test sanitize")
expect failing-build "$status" 1 \
    "tests: 0 passed, 2 failed (counting as one each the failed steps: test.build sanitize.build)"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"

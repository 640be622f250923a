#!/bin/sh
# The Homebrew formula and the winget manifests that scripts/package writes
# name the release's own files: the version, each download's file name and
# its SHA-256 are those of the tarball and the Windows zip beside them, and
# the zip holds the program the manifest's command alias runs. With JOBS,
# the formula's install steps then run as Homebrew would run them, offline,
# on the tarball unpacked in a temporary folder, install every file of the
# game under the prefix, and its test block's check of sqx --version passes.
#   manifests_test.sh PACKAGE_DIR VERSION [JOBS]
# The winget manifests are checked where the folder holds the Windows zip
# (scripts/package and its --verify make it; --build-only does not).
set -u
dir=$1
version=$2
jobs=${3:-}
fail=0
bad() {
    echo "FAIL: $*"
    fail=1
}
sha() { sha256sum "$1" | cut -c1-64; }
# field FILE KEY: the value of "KEY: value" (YAML) or "KEY "value"" (Ruby).
field() { sed -n "s/^ *-\{0,1\} *$2[: ] *\"\{0,1\}\([^\"]*\)\"\{0,1\} *\$/\1/p" "$1" | head -n 1; }

tarball=$dir/sqx-$version.tar.gz
formula=$dir/homebrew/sqx.rb
[ -f "$tarball" ] || { echo "FAIL: no $tarball"; exit 1; }
[ -f "$formula" ] || { echo "FAIL: no $formula"; exit 1; }
url=$(field "$formula" url)
[ "${url##*/}" = "sqx-$version.tar.gz" ] || bad "the formula's url is $url, not the tarball sqx-$version.tar.gz"
[ "$(field "$formula" sha256)" = "$(sha "$tarball")" ] ||
    bad "the formula's sha256 $(field "$formula" sha256) is not the tarball's $(sha "$tarball")"

zip=$dir/sqx-$version-windows-x86_64.zip
if [ -f "$zip" ]; then
    id=SnurfleIndustries.SnurfleQuandrivex
    for m in "$id.yaml" "$id.installer.yaml" "$id.locale.en-US.yaml"; do
        [ -f "$dir/winget/$m" ] || { bad "no winget/$m"; continue; }
        [ "$(field "$dir/winget/$m" PackageVersion)" = "$version" ] || bad "winget/$m is not for version $version"
        [ "$(field "$dir/winget/$m" PackageIdentifier)" = "$id" ] || bad "winget/$m names another package"
    done
    installer=$dir/winget/$id.installer.yaml
    if [ -f "$installer" ]; then
        url=$(field "$installer" InstallerUrl)
        [ "${url##*/}" = "${zip##*/}" ] || bad "the installer's url is $url, not the zip ${zip##*/}"
        # winget writes the checksum in either case.
        [ "$(field "$installer" InstallerSha256 | tr A-F a-f)" = "$(sha "$zip")" ] ||
            bad "the installer's sha256 $(field "$installer" InstallerSha256) is not the zip's $(sha "$zip")"
        exe=$(field "$installer" RelativeFilePath | tr '\\' /)
        unzip -Z1 "$zip" | grep -qxF "$exe" || bad "the zip has no $exe, the manifest's program"
        [ "$(field "$installer" PortableCommandAlias)" = sqx ] || bad "the command alias is not sqx"
    fi
else
    echo "manifests: no Windows zip in $dir, so the winget manifests are not checked here"
fi

if [ "$fail" -eq 0 ] && [ -n "$jobs" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    offline=""
    if unshare --net true 2>/dev/null; then
        offline="unshare --net"
    elif unshare --map-root-user --net true 2>/dev/null; then
        offline="unshare --map-root-user --net"
    fi
    tar -xzf "$tarball" -C "$work" || { echo "FAIL: $tarball does not unpack"; exit 1; }
    prefix=$work/prefix
    # Homebrew's std_cmake_args, with the prefix of this run.
    std="\"-DCMAKE_INSTALL_PREFIX=$prefix\" \"-DCMAKE_INSTALL_LIBDIR=lib\" \"-DCMAKE_BUILD_TYPE=Release\""
    std="$std \"-DCMAKE_FIND_FRAMEWORK=LAST\" \"-DCMAKE_VERBOSE_MAKEFILE=ON\" \"-Wno-dev\" \"-DBUILD_TESTING=OFF\""
    # The install block's steps: each system call's quoted words, which hold
    # nothing that a shell would expand.
    sed -n '/^  def install/,/^  end/s/^ *system //p' "$formula" >"$work/steps"
    [ -s "$work/steps" ] || { echo "FAIL: the formula has no install steps"; exit 1; }
    if grep -q '[$`\\]\|#{' "$work/steps"; then
        echo "FAIL: an install step needs more than quoted words:"
        cat "$work/steps"
        exit 1
    fi
    while IFS= read -r step; do
        words=$(printf '%s\n' "$step" | sed "s/\", /\" /g; s/\\*std_cmake_args/$(printf '%s' "$std" | sed 's/[\/&]/\\&/g')/")
        eval "set -- $words"
        if ! (cd "$work/sqx-$version" && CMAKE_BUILD_PARALLEL_LEVEL=$jobs $offline "$@") >"$work/log" 2>&1; then
            tail -n 40 "$work/log"
            echo "FAIL: the formula's step: $*"
            exit 1
        fi
        echo "manifests: ran the formula's step: $*"
    done <"$work/steps"
    sh "$(dirname "$0")/check_tree.sh" "$prefix" bin share/man share "$version" ||
        bad "the formula's install lacks files"
    # The test block: assert_match TEXT, shell_output("#{bin}/sqx ARGS").
    test=$(sed -n 's/^ *assert_match "\([^"]*\)", shell_output("#{bin}\/\([^"]*\)")$/\1|\2/p' "$formula")
    [ -n "$test" ] || { echo "FAIL: the formula's test block is not one assert_match on sqx's output"; exit 1; }
    expected=${test%%|*}
    out=$(eval "\"$prefix/bin/\"${test#*|}" </dev/null 2>&1)
    case $out in
    *"$expected"*) echo "manifests: the formula's test passes: ${test#*|} prints \"$expected\"" ;;
    *) bad "${test#*|} from the formula's prefix printed \"$out\", without \"$expected\"" ;;
    esac
fi
[ "$fail" -eq 0 ] || exit 1
echo "manifests: the formula and the manifests match sqx $version's files"

#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it from BUILD_DIR: lintian finds no
# error and no warning; it depends on the C runtime and GTK as dpkg-shlibdeps
# finds them (not a list by hand), and on no C++ runtime, which is linked in; the
# volume helper is where the program looks for it; the desktop entry and the
# AppStream metainfo it installs validate.
#
# Usage: lintian.sh BUILD_DIR        Needs: lintian desktop-file-utils appstream
set -u
build=$(realpath "${1:?usage: lintian.sh BUILD_DIR}")
for tool in cpack lintian dpkg-deb desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
work=$(mktemp -d /tmp/spacelet-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
pass=0 fail=0
check() {
    local name=$1; shift
    if "$@"; then pass=$((pass + 1)); echo "ok   $name"; else fail=$((fail + 1)); echo "FAIL $name"; fi
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n1)
[[ -f $deb ]] || { cat "$work/cpack.log"; echo "no package made" >&2; exit 1; }

lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
rc=$?
check "lintian: no errors or warnings" test "$rc" -eq 0
grep -E '^[EW]:' "$work/lintian.log" | sed 's/^/    | /'

depends=$(dpkg-deb -f "$deb" Depends)
check "depends on libc6 with a version ($depends)" eval '[[ $depends =~ (^|,\ )libc6\ \(\>=\ [0-9.]+\) ]]'
# The C++ runtime is linked into the program, so no package of it is needed.
check "needs no C++ runtime package" eval '[[ ! $depends =~ (^|,\ )(libstdc\+\+6|libgcc-s1) ]]'
check "depends on GTK 3" eval '[[ $depends =~ (^|,\ )libgtk-3-0 ]]'

dpkg-deb -x "$deb" "$work/root"
# The program looks for its volume helper in ../libexec/spacelet from its own folder.
check "volume helper installed where the program looks for it" \
    test -x "$work/root/usr/bin/../libexec/spacelet/spacelet-volume"
check "desktop entry validates" desktop-file-validate "$work/root/usr/share/applications/spacelet.desktop"
metainfo=("$work"/root/usr/share/metainfo/*.metainfo.xml)
check "AppStream metainfo installed" test -f "${metainfo[0]}"
check "AppStream metainfo validates" appstreamcli validate --no-net --pedantic "${metainfo[0]}"
check "metainfo launches the installed desktop entry" \
    grep -q '<launchable type="desktop-id">spacelet.desktop</launchable>' "${metainfo[0]}"

echo "$pass passed, $fail failed"
(( fail == 0 ))

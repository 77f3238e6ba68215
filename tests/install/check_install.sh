#!/usr/bin/env bash
# check_install.sh BUILD: installs the build into a temporary prefix and
# checks what a desktop and a manual reader need: the programs, the menu
# entry (valid for desktop-file-validate), the icons, both manual pages
# (rendered by man without a warning) and the README. Exit 77 = skipped.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() {
    if [ ! -s "$prefix/$1" ]; then
        echo "missing: $1" >&2
        fail=1
    fi
}
expect bin/resonote
expect share/man/man1/resonote.1
expect share/doc/resonote/README.md
gui=0
if [ -x "$build/bin/resonotew" ]; then gui=1; fi
if [ "$gui" = 1 ]; then
    expect bin/resonotew
    expect share/man/man1/resonotew.1
    expect share/applications/resonotew.desktop
    for size in 16 22 24 32 48 64 128 256; do expect "share/icons/hicolor/${size}x${size}/apps/resonotew.png"; done
fi
[ -x "$prefix/bin/resonote" ] && "$prefix/bin/resonote" --version >/dev/null || { echo "bin/resonote does not run" >&2; fail=1; }

if command -v man >/dev/null; then
    for page in "$prefix"/share/man/man1/*.1; do
        warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
        if [ -n "$warnings" ]; then
            echo "man $page: $warnings" >&2
            fail=1
        fi
        if grep -q '@PROJECT_VERSION@' "$page"; then
            echo "$page: the version was not filled in" >&2
            fail=1
        fi
    done
else
    echo "man is not installed: the pages were not rendered" >&2
fi

if [ "$gui" = 1 ]; then
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$prefix/share/applications/resonotew.desktop" || fail=1
    else
        echo "desktop-file-validate is not installed: the menu entry was not checked" >&2
    fi
fi

if [ "$fail" = 0 ]; then echo "install layout: ok"; fi
exit "$fail"

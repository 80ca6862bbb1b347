#!/usr/bin/env bash
# One check of an installed document with the Debian tool made for it:
#   check.sh manpage FILE             man renders FILE without a warning and lexgrog finds
#                                     its NAME line
#   check.sh metainfo FILE VERSION    appstreamcli validates FILE offline (no warning, no
#                                     error) and its release is VERSION
#   check.sh desktop FILE             desktop-file-validate finds nothing to report
# Exits 77 (skipped), saying why, when the tool is missing; scripts/deps test installs it.
set -euo pipefail

need() {
    if ! command -v "$1" >/dev/null; then
        echo "skipped: $1 is not installed (scripts/deps test installs it)"
        exit 77
    fi
}

# Runs the command; fails when it fails or writes anything (a warning) to the stream
# named first: out (standard output) or err (standard error). When it fails, that stream
# is shown, and when its status is not 0, standard error as well.
quietly() {
    local stream=$1
    shift
    local out err status=0
    out=$(mktemp)
    err=$(mktemp)
    local watched=$err
    [ "$stream" = out ] && watched=$out
    "$@" >"$out" 2>"$err" || status=$?
    if [ "$status" -ne 0 ] || [ -s "$watched" ]; then
        echo "failed (status $status): $*"
        cat "$watched"
        if [ "$status" -ne 0 ] && [ "$watched" != "$err" ]; then
            cat "$err"
        fi
        rm -f "$out" "$err"
        exit 1
    fi
    rm -f "$out" "$err"
}

case "$1" in
manpage)
    need man
    need lexgrog
    quietly err man --warnings -E UTF-8 -l -Tutf8 -Z "$2"
    # lexgrog fails when it cannot make a whatis line of the NAME section.
    quietly err lexgrog "$2"
    ;;
metainfo)
    need appstreamcli
    quietly err appstreamcli validate --no-net --no-color "$2"
    if ! grep -q "<release version=\"$3\"" "$2"; then
        echo "failed: the release of $2 is not version $3"
        exit 1
    fi
    ;;
desktop)
    need desktop-file-validate
    quietly out desktop-file-validate "$2"
    ;;
*)
    echo "usage: check.sh manpage|metainfo|desktop FILE [VERSION]" >&2
    exit 2
    ;;
esac
echo "passed: $1 $2"

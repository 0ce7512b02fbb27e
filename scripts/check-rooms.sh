#!/usr/bin/env bash
# The rooms of the source and what each may include (docs/ARCHITECTURE.md): every
# #include in src/ is checked against its room's list, so that no include runs from a
# lower room to a higher one, and only the shells under platform/ name an OS or toolkit
# header. Exits 1 after listing each include that breaks the rules.
#
# Usage: check-rooms.sh [SRC]      the tree to check (default: the src/ beside scripts/)
#        check-rooms.sh --self-test   checks the checker on small trees of its own
set -euo pipefail

# What each room may include, besides itself. Bottom to top: base and numeric hold
# plain values and arithmetic; shell the interfaces a platform implements; placement,
# the report and the widget layer the rules, beside each other; the window; the
# start-up. The shells under platform/ may include any core room, never each other.
declare -A allowed=(
    [base]=""
    [numeric]=""
    [shell]="base"
    [placement]="base numeric shell"
    [report]="base numeric shell"
    [forms]="base numeric shell"
    [window]="base numeric shell placement report forms"
    [program]="base numeric shell placement report forms window"
    [gtk]="base numeric shell placement report forms window program"
    [win32]="base numeric shell placement report forms window program"
)

# The room of a file, by its path below src/.
room_of_file() {
    case $1 in
    Unit1.*) echo window ;;
    Spacelet.*) echo program ;;
    platform/gtk/*) echo gtk ;;
    platform/win32/*) echo win32 ;;
    */*) echo "${1%%/*}" ;;
    *) echo unknown ;;
    esac
}

# The room a quoted include names, from the file that includes it; "" for a file of the
# including shell's own folder.
room_of_include() {
    local file_room=$1 target=$2
    case $target in
    Unit1.h) echo window ;;
    Spacelet.h) echo program ;;
    platform/gtk/*) echo gtk ;;
    platform/win32/*) echo win32 ;;
    */*) echo "${target%%/*}" ;;
    *) [[ $file_room == gtk || $file_room == win32 ]] && echo "" || echo unknown ;;
    esac
}

# An #include line: its opening mark (" or <) and the name.
include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'

# Prints one line for each include in the tree below $1 that its room does not allow.
violations() {
    local src=$1 file rel room line target kind to
    while IFS= read -r -d '' file; do
        rel=${file#"$src"/}
        room=$(room_of_file "$rel")
        if [[ -z ${allowed[$room]+set} ]]; then
            echo "$rel: in no room"
            continue
        fi
        while IFS= read -r line; do
            [[ $line =~ $include_line ]] || continue
            kind=${BASH_REMATCH[1]}
            target=${BASH_REMATCH[2]}
            if [[ $kind == '<' ]]; then
                # The core names only the C++ library's own headers, which have no
                # extension and no folder; OS and toolkit headers are the shells'.
                if [[ $room != gtk && $room != win32 && $target == *[./]* ]]; then
                    echo "$rel: includes <$target>, an OS or toolkit header outside platform/"
                fi
                continue
            fi
            to=$(room_of_include "$room" "$target")
            if [[ -z $to || $to == "$room" ]]; then
                continue
            fi
            if [[ " ${allowed[$room]} " != *" $to "* ]]; then
                echo "$rel: includes \"$target\": the $room room may include only its own and: ${allowed[$room]:-nothing else}"
            fi
        done <"$file"
    done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)
}

self_test() {
    local tree failed=0
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree"/{base,shell,forms,report,platform/gtk,platform/win32}
    # Each file's includes, and whether the checker must object to them.
    local -a cases=(
        'base/Ok.h|#include <cstdint>|fine'
        'shell/Ok.h|#include "base/Color.h"|fine'
        'forms/Ok.h|#include "shell/Devices.h"|fine'
        'Unit1.h|#include "report/Refresh.h"|fine'
        'platform/gtk/Ok.cpp|#include <gtk/gtk.h>|fine'
        'platform/gtk/Local.cpp|#include "GtkWindow.h"|fine'
        'base/Up.h|#include "forms/Gauge.h"|objects'
        'shell/Up.h|#include "placement/Placement.h"|objects'
        'report/Side.h|#include "forms/Gauge.h"|objects'
        'forms/Os.h|#include <windows.h>|objects'
        'report/Window.h|#include "Unit1.h"|objects'
        'Unit1.cpp|#include "Spacelet.h"|objects'
        'platform/win32/Other.cpp|#include "platform/gtk/GtkWindow.h"|objects'
    )
    local entry path include verdict found
    for entry in "${cases[@]}"; do
        IFS='|' read -r path include verdict <<<"$entry"
        rm -rf "${tree:?}"/*
        mkdir -p "$tree/$(dirname "$path")"
        printf '%s\n' "$include" >"$tree/$path"
        found=$(violations "$tree")
        if [[ $verdict == fine && -n $found ]]; then
            echo "self-test: $path with '$include' should pass, got: $found"
            failed=1
        elif [[ $verdict == objects && -z $found ]]; then
            echo "self-test: $path with '$include' should be refused"
            failed=1
        fi
    done
    [[ $failed == 0 ]] && echo "check-rooms: self-test passed (${#cases[@]} cases)"
    return "$failed"
}

if [[ ${1:-} == --self-test ]]; then
    self_test
    exit
fi
src=$(realpath "${1:-$(dirname "$0")/../src}")
found=$(violations "$src")
if [[ -n $found ]]; then
    echo "check-rooms: includes that break the rooms' rules:"
    sed 's/^/  /' <<<"$found"
    exit 1
fi
echo "check-rooms: every include in $src keeps to its room"

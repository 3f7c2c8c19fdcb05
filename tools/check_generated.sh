#!/bin/sh
# Checks that the committed generated sources are what their generators produce today.
# Without python3 there is nothing to regenerate with: say so and pass, since the build
# itself never needs Python.
#
# Usage: tools/check_generated.sh    (from anywhere; exit 0 up to date or skipped, 1 stale
#                                     or a generator failed)
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v python3 >/dev/null 2>&1; then
    echo "check_generated: python3 not found; skipping the check of generated sources"
    exit 0
fi

status=0
check() { # generator, generated file
    if python3 "$repo/tools/$1" --check --output "$repo/$2"; then
        echo "check_generated: $2 is up to date"
    else
        echo "check_generated: FAILED: $2, or a file generated with it, is not what tools/$1 generates (see above)" >&2
        status=1
    fi
}
# With ksx1001_tables.cpp it checks ksx1001_table_sizes.h beside it and the reverse fast path's
# direct table, modules/iso2022kr_to_utf8_table.cpp, which it generates from the same tables.
check gen_ksx1001_tables.py encodings/ksx1001_tables.cpp
# With cp949_tables.cpp it checks the reverse fast path's direct table of the extension,
# modules/cp949_to_utf8_table.cpp, which it generates from the same mapping.
check gen_cp949_tables.py encodings/cp949_tables.cpp
check gen_translit_tables.py translit/translit_tables.cpp
exit $status

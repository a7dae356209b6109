#!/usr/bin/env bash
# Peak memory of a whole format-checker run, measured as a user meets it: the maximum resident
# set of the process (GNU time), beside the same program's baseline (a missing input: the
# program loads and stops at once). The budget is four times the main part's size on top of
# the baseline.
#
#   bench/peak_rss.sh [BUILD_DIR] [THESIS.docx]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
thesis=${2:-../shared/corpus/theses/szu_undergrad_2018_draft_advisor_comments.docx}
checker="$build/format-checker"
[ -x "$checker" ] || { echo "no $checker: build the format-checker target first" >&2; exit 2; }
[ -f "$thesis" ] || { echo "no thesis at $thesis" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

max_rss() {  # kB
    /usr/bin/time -v "$@" >/dev/null 2>"$tmp/time" || true
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/time"
}

part=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo("word/document.xml").file_size)' "$thesis")
base=$(max_rss "$checker" "$tmp/missing.docx" -o "$tmp/missing.md")
best=""
for _ in 1 2 3; do
    r=$(max_rss "$checker" "$thesis" -o "$tmp/report.md")
    if [ -z "$best" ] || [ "$r" -lt "$best" ]; then best=$r; fi
done
[ -s "$tmp/report.md" ] || { echo "format-checker wrote no report" >&2; exit 1; }
budget=$((base + 4 * part / 1024))
echo "thesis:        $(basename "$thesis") (main part $part bytes)"
echo "baseline:      $base kB (missing input)"
echo "peak RSS:      $best kB (best of 3)"
echo "above base:    $((best - base)) kB = $(awk -v a=$((best - base)) -v p="$part" 'BEGIN { printf "%.2f", a * 1024 / p }')x the main part"
echo "budget:        $budget kB (baseline + 4x the main part)"
if [ "$best" -le "$budget" ]; then echo "within budget"; else echo "OVER budget"; exit 1; fi

#!/usr/bin/env bash
# The main job without a display, on the sample documents kept in the repository: the format
# profile of the sample template, the check report of the sample thesis against that profile,
# then the correction of the thesis against it: the change list is printed, the corrected copy
# and the change report are written beside the profile, and the last three lines name the
# three files. Uses the programs already built in BUILD_DIR (default: build); the files go
# into a new folder under TMPDIR (default: /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}
out=$(mktemp -d "${TMPDIR:-/tmp}/gaojiang_sample.XXXXXX")
profile=$out/profile.json
copy=$out/sample_thesis_已修正.docx
report=$out/sample_thesis_修改报告.docx
"$bin/format-profile" samples/sample_template.docx -o "$profile"
"$bin/format-checker" samples/sample_thesis.docx --profile "$profile"
echo
"$bin/headings-fix" samples/sample_thesis.docx "$copy" --profile "$profile" --report "$report"
echo
echo "profile:        $profile"
echo "corrected copy: $copy"
echo "change report:  $report"

#!/usr/bin/env bash
# The package's change log and AppStream release list from a git history: releases by tag, a
# shallow clone, and a source tree without history. Each gives a change log that dpkg parses
# and metainfo that appstreamcli accepts.
#   check_release_history.sh RELEASE_HISTORY_SH METAINFO_TEMPLATE SCRATCH
set -uo pipefail
script=$1 template=$2 scratch=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v git >/dev/null || { echo "FAIL: git missing: scripts/install-deps.sh installs it"; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
maintainer="Quillcast developers <maintainers@quillcast.example>"
metainfo=$(basename "$template" .in)

# A history of three commits a day apart; the first is release 0.0.9.
repo="$scratch/repo"
git init -q "$repo"
commit() {  # subject date
    GIT_AUTHOR_DATE=$2 GIT_COMMITTER_DATE=$2 git -C "$repo" -c user.name=Dev \
        -c user.email=dev@quillcast.example commit -q --allow-empty -m "$1"
}
commit "First window" 2026-01-02T10:00:00Z
git -C "$repo" tag v0.0.9
commit "Recording with the camera laid into a corner, with a subject long enough that the change log has to wrap it over more than one line" 2026-01-03T10:00:00Z
subject_zh="历史记录：上传等待网络时显示“网络中断，正在重试 (n)…”并倒数到下一次重试；继续上传前检查文件是否已改变，若已改变则询问是否重新上传"
commit "$subject_zh" 2026-01-04T09:00:00Z
commit "Upload resumes after a restart" 2026-01-04T10:00:00Z
git clone -q --depth 1 "file://$repo" "$scratch/shallow"
mkdir -p "$scratch/no-history"

# run NAME SOURCE: the outputs in SCRATCH/NAME; prints the change log.
run() {
    local out="$scratch/out-$1"
    if ! SOURCE_DATE_EPOCH=0 bash "$script" "$2" 0.1.0 "$maintainer" "$template" "$out" \
        >"$scratch/$1.log" 2>&1; then
        fail "$1: release-history.sh: $(cat "$scratch/$1.log")"
        return
    fi
    zcat "$out/changelog.gz" >"$out/changelog"
    local report
    report=$(appstreamcli validate --no-net "$out/$metainfo" 2>&1) || fail "$1: appstreamcli: $report"
}
entries() { dpkg-parsechangelog -l "$scratch/out-$1/changelog" --format rfc822 --all 2>&1; }
versions() { entries "$1" | sed -n 's/^Version: //p' | tr '\n' ' '; }
dates() { entries "$1" | sed -n 's/^Date: //p' | tr '\n' '|'; }
releases() { grep -o '<release [^>]*>' "$scratch/out-$1/$metainfo" | tr '\n' ' '; }

run tagged "$repo"
[[ $(versions tagged) == "0.1.0 0.0.9 " ]] || fail "tagged: versions $(versions tagged)"
[[ $(dates tagged) == "Sun, 04 Jan 2026 10:00:00 +0000|Fri, 02 Jan 2026 10:00:00 +0000|" ]] ||
    fail "tagged: dates $(dates tagged)"
[[ $(releases tagged) == '<release version="0.1.0" date="2026-01-04"/> <release version="0.0.9" date="2026-01-02"/> ' ]] ||
    fail "tagged: releases $(releases tagged)"
changes=$(dpkg-parsechangelog -l "$scratch/out-tagged/changelog" -S Changes)
# Newest first, each commit one bullet, long ones wrapped and indented under their bullet.
grep -Eq '^ +\* Upload resumes after a restart$' <<<"$changes" || fail "tagged: $changes"
grep -Pzq '\* Recording with the camera.*\n {4}\S' <<<"$changes" || fail "tagged: not wrapped: $changes"
grep -q 'First window' <<<"$changes" && fail "tagged: 0.0.9's change under 0.1.0: $changes"
# Wrapped at spaces only: Chinese text stays whole UTF-8.
iconv -f UTF-8 -t UTF-8 "$scratch/out-tagged/changelog" >/dev/null || fail "tagged: not UTF-8"
[[ $(tr -d '\n' <"$scratch/out-tagged/changelog" | sed 's/  */ /g') == *"* $subject_zh *"* ]] ||
    fail "tagged: the Chinese subject was changed: $changes"
# Over 80 bytes only where there is no space to break at (the maintainer's line, Chinese).
awk 'length > 80 && !/^ -- / && NF > 1 && !/^ +\* [^ ]+$/' "$scratch/out-tagged/changelog" |
    grep -q . && fail "tagged: lines over 80 columns"
[[ $(tail -1 "$scratch/out-tagged/changelog") == " -- $maintainer  Fri, 02 Jan 2026 10:00:00 +0000" ]] ||
    fail "tagged: last line $(tail -1 "$scratch/out-tagged/changelog")"

run shallow "$scratch/shallow"
[[ $(versions shallow) == "0.1.0 " ]] || fail "shallow: versions $(versions shallow)"
grep -q 'Upload resumes' "$scratch/out-shallow/changelog" &&
    grep -q 'Earlier changes are not in the history' "$scratch/out-shallow/changelog" ||
    fail "shallow: $(cat "$scratch/out-shallow/changelog")"

run no-history "$scratch/no-history"
[[ $(versions no-history) == "0.1.0 " ]] || fail "no history: versions $(versions no-history)"
[[ $(dates no-history) == "Thu, 01 Jan 1970 00:00:00 +0000|" ]] || fail "no history: dates $(dates no-history)"

# Nothing new, nothing written: the build runs this every time without relinking anything.
before=$(stat -c %Y.%N "$scratch/out-tagged/changelog.gz" "$scratch/out-tagged/$metainfo")
sleep 1.1
SOURCE_DATE_EPOCH=0 bash "$script" "$repo" 0.1.0 "$maintainer" "$template" "$scratch/out-tagged" ||
    fail "second run"
[[ $(stat -c %Y.%N "$scratch/out-tagged/changelog.gz" "$scratch/out-tagged/$metainfo") == "$before" ]] ||
    fail "unchanged outputs were written again"

[[ $failures -eq 0 ]] || exit 1
echo "change logs from tags, a shallow clone and no history checked"

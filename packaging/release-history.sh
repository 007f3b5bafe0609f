#!/usr/bin/env bash
# Writes the package's change log (Debian format, gzip -9n) and the AppStream metainfo with
# its release list, both from the source tree's git history:
#   release-history.sh SOURCE_DIR VERSION MAINTAINER METAINFO_TEMPLATE OUT_DIR
# Each tag vX.Y.Z older than VERSION is a release; VERSION gets the commits since the newest
# of them. A shallow clone gives what it has; a tree without history still gives a valid
# entry for VERSION, dated SOURCE_DATE_EPOCH or now. Outputs are rewritten only when their
# content changes, so the build can run this every time.
set -euo pipefail
source_dir=$1 version=$2 maintainer=$3 template=$4 out=$5
export LC_ALL=C TZ=UTC
package=quillcast
mkdir -p "$out"
work=$(mktemp -d "$out/.history-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The clone may belong to another user than the one building (CI runs as root).
git_() { git -c safe.directory='*' -C "$source_dir" "$@"; }
# Only the tree's own history: an unpacked source inside another repository (a home folder
# kept in git) has none.
have_history=false
if command -v git >/dev/null && git_ rev-parse --verify -q HEAD >/dev/null 2>&1 &&
    [[ $(git_ rev-parse --show-toplevel 2>/dev/null) == "$(realpath "$source_dir")" ]]; then
    have_history=true
fi

# Releases, newest first: "version<TAB>revision range" lines.
ranges=()
if $have_history; then
    older=()
    while read -r tag; do
        [[ -n $tag ]] || continue
        dpkg --compare-versions "${tag#v}" lt "$version" && older+=("$tag")
    done < <(git_ tag --list --sort=-version:refname 'v[0-9]*')
    ranges+=("$version	${older[0]:+${older[0]}..}HEAD")
    for i in "${!older[@]}"; do
        next=${older[i + 1]:-}
        ranges+=("${older[i]#v}	${next:+$next..}${older[i]}")
    done
fi

debian_date() { date -R -d "@$1"; }
fallback_epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}

# One bullet, wrapped to 78 columns at spaces only (fold would cut a UTF-8 character).
bullet() { fmt -s -w 74 <<<"$1" | sed -e '1s/^/  * /' -e '1!s/^/    /' -e 's/ *$//'; }

changelog=$work/changelog
releases=$work/releases
: >"$changelog"
: >"$releases"
entry() {  # version epoch bullets-file
    {
        echo "$package ($1) unstable; urgency=medium"
        echo
        cat "$3"
        echo
        echo " -- $maintainer  $(debian_date "$2")"
        echo
    } >>"$changelog"
    echo "    <release version=\"$1\" date=\"$(date -d "@$2" +%F)\"/>" >>"$releases"
}

if $have_history; then
    shallow=$(git_ rev-parse --is-shallow-repository)
    last=$((${#ranges[@]} - 1))
    for i in "${!ranges[@]}"; do
        release=${ranges[i]%%	*} range=${ranges[i]#*	}
        : >"$work/bullets"
        while IFS= read -r subject; do
            bullet "$subject" >>"$work/bullets"
        done < <(git_ log --no-merges --format=%s "$range")
        if [[ $i -eq $last && $shallow == true ]]; then
            bullet "Earlier changes are not in the history of this source tree." >>"$work/bullets"
        fi
        [[ -s $work/bullets ]] || bullet "Release $release." >>"$work/bullets"
        epoch=$(git_ log -1 --format=%ct "${range#*..}")
        entry "$release" "$epoch" "$work/bullets"
    done
else
    bullet "Built from a source tree without its version history." >"$work/bullets"
    entry "$version" "$fallback_epoch" "$work/bullets"
fi
sed -i '$d' "$changelog"  # no blank line after the last entry

gzip -9n -c "$changelog" >"$work/changelog.gz"
metainfo=$(basename "$template" .in)
sed -e "/^@RELEASES@\$/{r $releases" -e 'd}' "$template" >"$work/$metainfo"

for file in changelog.gz "$metainfo"; do
    cmp -s "$work/$file" "$out/$file" || mv "$work/$file" "$out/$file"
done

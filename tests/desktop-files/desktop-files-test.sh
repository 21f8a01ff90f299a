#!/usr/bin/env bash
# desktop-files-test.sh BUILD_DIR SOURCE_DIR      (exit 77: a checker is missing)
set -euo pipefail
build="$1"
src="$2"
missing=()
for tool in desktop-file-validate appstreamcli lexgrog man groff; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: ${missing[*]} not installed (tools/install-deps.sh installs them)"
  exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The desktop entry and the AppStream description, as the desktop checks them.
desktop-file-validate "$src/app/ui/frame/trovast.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$src/app/ui/frame/org.trovast.Trovast.metainfo.xml" > "$work/as.log" 2>&1 ||
  fail "appstreamcli: $(cat "$work/as.log")"
grep -q "<launchable type=\"desktop-id\">trovast.desktop</launchable>" "$src/app/ui/frame/org.trovast.Trovast.metainfo.xml" ||
  fail "the AppStream description does not launch the desktop entry"

# Manual pages: no warnings from groff, a NAME section that the index reads,
# and every option of --help documented.
for page in Trovast trovast-rip; do
  file="$src/docs/man/$page.1"
  warnings=$(groff -ww -man -z "$file" 2>&1 || true)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  lexgrog "$file" | grep -q "\"$page - " || fail "$page.1: lexgrog finds no NAME section"
  MANWIDTH=80 man -l "$file" > "$work/$page.txt" 2>/dev/null || fail "man -l $page.1"
done
for option in $("$build/bin/trovast-rip" --help 2>&1 | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/trovast-rip.txt" || fail "trovast-rip.1 does not document $option"
done
for option in $(QT_QPA_PLATFORM=offscreen "$build/bin/Trovast" --help 2>&1 | grep -o -- ' /[a-z]*\| --[a-z]*' | sort -u); do
  grep -q -- "$option" "$work/Trovast.txt" || fail "Trovast.1 does not document $option"
done

# Bash completion: subcommands, options, --format values and the drives the ripper lists.
complete() { :; }  # the real builtin is not needed to call the function
# shellcheck disable=SC1091
source "$src/tools/completion/trovast-rip"
ask() {  # words... (the last one is being completed)
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _trovast_rip
  echo "${COMPREPLY[*]}"
}
[ "$(ask trovast-rip t)" = "toc" ] || fail "completion of subcommands: '$(ask trovast-rip t)'"
[ "$(ask trovast-rip --format "")" = "wav flac opus mp3 ogg" ] || fail "completion of --format"
[ "$(ask trovast-rip toc --im)" = "--image" ] || fail "completion of toc's options"
[ "$(ask trovast-rip --ov)" = "--overwrite" ] || fail "completion of rip's options"
printf 'AUDIO 750\n' > "$work/disc.txt"
drives=$(TROVAST_VIRTUAL_DRIVES="$work/disc.txt" HOME="$work" XDG_CONFIG_HOME="$work/config" \
         XDG_DATA_HOME="$work/data" ask "$build/bin/trovast-rip" --drive "")
[ "$drives" = "0 Z" ] || fail "completion of --drive: '$drives'"

# Installed where a desktop, man and bash look for them.
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 || fail "install: $(tail -3 "$work/install.log")"
for f in share/applications/trovast.desktop share/metainfo/org.trovast.Trovast.metainfo.xml \
         share/man/man1/Trovast.1.gz share/man/man1/trovast-rip.1.gz share/bash-completion/completions/trovast-rip \
         share/doc/trovast/copyright share/doc/trovast/changelog.gz; do
  [ -f "$work/prefix/$f" ] || fail "not installed: $f"
done
echo "desktop entry, AppStream description, manual pages and completion: ok"

#!/usr/bin/env bash
# The Debian package, installed for real: checked from the installed files alone, then removed,
# leaving none of its files behind.
#   - lintian finds no error and no warning in it;
#   - apt-get installs it with its dependencies; zarvo-eq runs from the PATH and names the
#     package's version; every installed binary finds its libraries;
#   - lv2ls lists the plug-in's URI from /usr/lib/lv2 alone; the plug-in host loads the installed
#     VST3, VST2 and LV2 and processes audio through each;
#   - man finds both manual pages; the desktop entry, icons and bash completion are in place;
#   - apt-get purge removes it, and no file or folder of its own is left.
# Needs root (or sudo). Refuses to run while zarvo-eq is installed already: it would remove it.
#
# usage: install-check.sh PACKAGE.deb PLUGIN_HOST
set -euo pipefail
deb=$(realpath "$1") host=$2
uri="https://zarvo.invalid/plugins/zarvo-eq"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
work=$(mktemp -d)
installed=false

installed_now() { dpkg-query -W -f='${Status}' zarvo-eq 2>/dev/null | grep -q "install ok installed"; }

cleanup() {
    if $installed && installed_now; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq zarvo-eq >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
ok() { echo "   ok: $*"; }

if installed_now; then
    fail "zarvo-eq is installed on this machine; this check installs and removes it: remove it first (apt-get remove zarvo-eq)"
fi

echo "== lintian"
lintian --tag-display-limit 0 --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
ok "no error, no warning"

echo "== install"
version=$(dpkg-deb -f "$deb" Version)
install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; }
installed=true
# A fresh machine may not know the dependencies' newest versions yet.
install || { $sudo apt-get update -qq && install; } || { cat "$work/apt.log"; fail "apt-get install failed"; }
installed_now || fail "dpkg does not list zarvo-eq as installed"
dpkg-query -L zarvo-eq >"$work/files"
ok "zarvo-eq $version, $(wc -l <"$work/files") paths"

# From here on nothing of the user's: a HOME of our own (hosts and lv2ls also look in ~/.lv2 and
# ~/.vst3), a session link of our own, and the PATH of a fresh login.
export HOME="$work/home" KELTO_LINK_NAME="zarvo-eq-install-check-$$" PATH=/usr/local/bin:/usr/bin:/bin
mkdir -p "$HOME"

echo "== programs"
[[ $(command -v zarvo-eq) == /usr/bin/zarvo-eq ]] || fail "zarvo-eq on the PATH is $(command -v zarvo-eq)"
zarvo-eq --version | tee "$work/version"
grep -q "^zarvo-eq $version " "$work/version" || fail "zarvo-eq --version does not name $version"
[[ -x /usr/bin/zarvo-eq-standalone ]] || fail "no /usr/bin/zarvo-eq-standalone"
for binary in /usr/bin/zarvo-eq /usr/bin/zarvo-eq-standalone /usr/lib/vst/ZarvoEQ.so \
              /usr/lib/vst3/ZarvoEQ.vst3/Contents/x86_64-linux/ZarvoEQ.so /usr/lib/lv2/ZarvoEQ.lv2/libZarvoEQ.so; do
    if ldd "$binary" | grep -q "not found"; then
        fail "$binary misses libraries: $(ldd "$binary" | grep "not found" | tr -d '\t' | tr '\n' ' ')"
    fi
done
ok "zarvo-eq from the PATH; every binary finds its libraries"

echo "== LV2"
LV2_PATH=/usr/lib/lv2 lv2ls >"$work/lv2ls"
grep -qx "$uri" "$work/lv2ls" || fail "lv2ls does not list $uri from /usr/lib/lv2: $(cat "$work/lv2ls")"
ok "lv2ls lists $uri"

echo "== plug-ins in a host"
"$host" VST3 /usr/lib/vst3/ZarvoEQ.vst3 >"$work/vst3.log" 2>&1 || { cat "$work/vst3.log"; fail "the host failed on the installed VST3"; }
tail -n 2 "$work/vst3.log"
"$host" VST /usr/lib/vst/ZarvoEQ.so >"$work/vst2.log" 2>&1 || { cat "$work/vst2.log"; fail "the host failed on the installed VST2"; }
tail -n 2 "$work/vst2.log"
"$host" LV2 /usr/lib/lv2/ZarvoEQ.lv2 "$uri" >"$work/lv2.log" 2>&1 || { cat "$work/lv2.log"; fail "the host failed on the installed LV2"; }
tail -n 2 "$work/lv2.log"
ok "VST3, VST2 and LV2 loaded from /usr/lib and processed"

echo "== manual pages, desktop entry, icons, completion"
for page in zarvo-eq zarvo-eq-standalone; do
    found=$(man -w "$page") || fail "man -w $page finds nothing"
    [[ $found == /usr/share/man/man1/$page.1.gz ]] || fail "man -w $page is $found"
done
grep -qx "Exec=zarvo-eq-standalone" /usr/share/applications/zarvo-eq.desktop || fail "the desktop entry does not start zarvo-eq-standalone"
for icon in scalable/apps/zarvo-eq.svg 16x16/apps/zarvo-eq.png 48x48/apps/zarvo-eq.png 256x256/apps/zarvo-eq.png; do
    [[ -s /usr/share/icons/hicolor/$icon ]] || fail "no icon $icon"
done
completed=$(bash -c 'source /usr/share/bash-completion/completions/zarvo-eq; COMP_WORDS=(zarvo-eq ren); COMP_CWORD=1; _zarvo_eq; echo "${COMPREPLY[*]}"')
[[ $completed == render ]] || fail "the bash completion completes \"ren\" to \"$completed\""
ok "$(man -w zarvo-eq), the desktop entry, icons, completion"

echo "== purge"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq zarvo-eq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
installed=false
! installed_now || fail "zarvo-eq is still installed"
left=0
while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    # A folder that other packages share (/usr/lib/lv2, /usr/share/man/man1) stays, and so does one
    # holding what is not the package's (a plug-in copied into /usr/lib/vst3 by hand).
    if [[ -d $path && ! -L $path ]] && { dpkg-query -S "$path" >/dev/null 2>&1 || [[ -n $(ls -A "$path") ]]; }; then
        continue
    fi
    echo "left behind: $path" >&2
    left=$((left + 1))
done <"$work/files"
((left == 0)) || fail "$left paths of the package are left after purging it"
ok "no file of the package is left"
echo "install check passed"

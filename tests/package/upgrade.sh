#!/usr/bin/env bash
# The upgrade a user of the last release meets, run by autopkgtest as root
# in a new testbed (scripts/autopkgtest): the previous release's .deb
# (upgrade/previous/) installed, then this one (upgrade/current/) over it,
# then both through a signed APT repository (scripts/apt-repository) with
# `apt install` and `apt upgrade`. After each step the installed program
# passes the window test (debian/tests/window) and dpkg names the version;
# a purge leaves none of its files. A repository signed with another key
# than the one apt is told, and one whose Packages was changed after
# signing, are refused.
set -euo pipefail
scenario=package.upgrade
source "$(dirname "$0")/../support/shell.sh"
previous=$(realpath upgrade/previous/quorvel_*.deb) current=$(realpath upgrade/current/quorvel_*.deb)
[ -f "$previous" ] && [ -f "$current" ] || fail "no .debs in upgrade/: $(ls -R upgrade)"
previous_version=$(dpkg-deb -f "$previous" Version) current_version=$(dpkg-deb -f "$current" Version)
dpkg --compare-versions "$current_version" gt "$previous_version" ||
    fail "$current_version does not sort above $previous_version, so nothing would upgrade to it"
export DEBIAN_FRONTEND=noninteractive
# run COMMAND...: the command, its output kept for the failure it reports.
run() { "$@" >"$AUTOPKGTEST_TMP/run.log" 2>&1 || fail "$*: $(tail -n 30 "$AUTOPKGTEST_TMP/run.log")"; }
apt_get() { run apt-get -q -y -o Dpkg::Use-Pty=0 "$@"; }

# installed VERSION: the package is at VERSION, and its program works.
installed() {
    local found
    found=$(dpkg-query -W -f='${db:Status-Status} ${Version}' quorvel 2>/dev/null || true)
    [ "$found" = "installed $1" ] || fail "after $step: quorvel is '$found', not installed at $1"
    bash debian/tests/window >"$AUTOPKGTEST_TMP/window.log" 2>&1 ||
        fail "after $step, the window test: $(cat "$AUTOPKGTEST_TMP/window.log")"
    echo "$step: $1 installed, its window works"
}
# purged: nothing of the package is left.
purged() {
    local files left=()
    files=$(dpkg-query -L quorvel)
    apt_get purge quorvel
    while read -r file; do
        [ ! -f "$file" ] && [ ! -L "$file" ] || left+=("$file")
    done <<<"$files"
    [ ${#left[@]} -eq 0 ] || fail "the purge left: ${left[*]}"
    ! dpkg-query -W quorvel >/dev/null 2>&1 || fail "dpkg still knows quorvel after the purge"
    echo "purged: nothing left"
}

step="apt-get install of $(basename "$previous")"
apt_get install "$previous"
installed "$previous_version"
step="apt-get install of $(basename "$current") over it"
apt_get install "$current"
installed "$current_version"
purged

# The repository, served over file: as it would be over HTTP.
work=/srv/quorvel
mkdir -p "$work"
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
new_key() {
    gpg --batch --quiet --passphrase '' --quick-gen-key "$1" ed25519 sign never 2>/dev/null || fail "gpg made no key for $1"
    gpg --list-keys --with-colons "$1" | awk -F: '$1 == "fpr" { print $10; exit }'
}
key=$(new_key 'Quorvel archive <archive@quorvel.example.org>')
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=/etc/apt/sources.list.d/quorvel.sources
# add REPOSITORY: the repository in apt's sources, trusting the key it was made with.
add() {
    cat >"$sources" <<SOURCES
Types: deb
URIs: file://$1/public
Suites: $codename
Components: main
Signed-By: $work/quorvel-archive-keyring.gpg
SOURCES
}
publish() { # REPOSITORY KEY DEB...
    run bash scripts/apt-repository "$@"
    chmod -R a+rX "$1"
}
publish "$work/repository" "$key" "$previous"
cp "$work/repository/public/quorvel-archive-keyring.gpg" "$work/"
add "$work/repository"
step="apt install quorvel from the repository"
apt_get update
apt_get install quorvel
installed "$previous_version"
step="apt upgrade, once the repository has $current_version"
publish "$work/repository" "$key" "$current"
apt_get update
run apt -q -y -o Dpkg::Use-Pty=0 upgrade
installed "$current_version"
purged

# refused WHAT: apt-get update fails on the repository in the sources, and
# its message is of a broken signature or sum.
refused() {
    local status=0
    apt-get -q update >"$AUTOPKGTEST_TMP/apt.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "apt-get update took $1: $(cat "$AUTOPKGTEST_TMP/apt.log")"
    grep -qE "$2" "$AUTOPKGTEST_TMP/apt.log" || fail "apt-get update failed on $1, but not for '$2': $(cat "$AUTOPKGTEST_TMP/apt.log")"
    [ -z "$(apt-cache madison quorvel)" ] || fail "apt offers quorvel from $1: $(apt-cache madison quorvel)"
    echo "$1: refused"
}
publish "$work/other-key" "$(new_key 'Somebody else <else@example.org>')" "$current"
add "$work/other-key"
refused "a repository signed with another key" 'NO_PUBKEY|not signed|signatures (could not|couldn.t) be verified'
publish "$work/tampered" "$key" "$current"
packages=$work/tampered/public/dists/$codename/main/binary-$(dpkg --print-architecture)/Packages
sed -i 's/^Description: .*/Description: a program that is not what it says/' "$packages"
gzip -9nc "$packages" >"$packages.gz"
add "$work/tampered"
refused "a repository whose Packages changed after signing" 'Hash Sum mismatch|File has unexpected size'
rm "$sources"
echo "PASS [$scenario]"

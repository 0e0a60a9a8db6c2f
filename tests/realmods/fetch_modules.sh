#!/usr/bin/env bash
# Puts the ProTracker modules of Debian's tecnoballz-data into CACHE/musics:
# from the installed package when it is there, otherwise by apt-get
# download and dpkg-deb -x. When the package cannot be had it says so and
# exits 77 (a skip to CTest); the tests that need the modules skip too.
#
#   fetch_modules.sh CACHE
set -u
cache=$1
dest=$cache/musics
package=tecnoballz-data
inside=usr/share/games/tecnoballz/musics

if compgen -G "$dest/*.mod" > /dev/null; then
    echo "$package: modules cached in $dest"
    exit 0
fi
mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -d "/$inside" ]; then
    cp -r "/$inside" "$work/musics"
elif command -v apt-get > /dev/null && command -v dpkg-deb > /dev/null &&
     (cd "$work" && timeout 180 apt-get download -q "$package" > download.log 2>&1) &&
     dpkg-deb -x "$work"/${package}_*.deb "$work/root"; then
    mv "$work/root/$inside" "$work/musics"
else
    echo "$package: cannot be had here; the real-module tests skip"
    exit 77
fi
rm -rf "$dest"
mv "$work/musics" "$dest"
echo "$package: $(ls "$dest" | wc -l) modules in $dest"

#!/bin/sh
# Removes what `make install` put in place, as listed in its manifest, and refreshes the
# desktop's file-type and handler caches there: scripts/uninstall.sh build/install_manifest.txt
set -eu
manifest=${1:-build/install_manifest.txt}
if [ ! -f "$manifest" ]; then
    echo "no $manifest: nothing was installed from this build folder" >&2
    exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "removed $file"
    fi
done <"$manifest"
# The caches live beside the mime/packages and applications folders that held our files.
grep -E '/share/(mime/packages|applications)/' "$manifest" | while IFS= read -r file; do
    dir=$(dirname "$file")
    case $dir in
    */mime/packages)
        if command -v update-mime-database >/dev/null; then update-mime-database "$(dirname "$dir")"; fi ;;
    */applications)
        if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$dir"; fi ;;
    esac
done

#!/bin/sh
# `make install` into a temporary prefix: both programs, a desktop entry and file type the
# desktop's own validators accept, *.QEL files known by name and by content as the type the
# program opens, the man page; then the manifest removes them all again.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
prefix=$(mktemp -d)
# cmake --install writes its manifest into the build folder: keep the one of a real install.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$prefix.manifest"
restore() {
    if [ -f "$prefix.manifest" ]; then mv "$prefix.manifest" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$prefix"
}
trap restore EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1 || fail "cmake --install"
for f in bin/qel-desktop bin/qel share/applications/qel-desktop.desktop \
    share/icons/hicolor/scalable/apps/qel-desktop.svg share/icons/hicolor/256x256/apps/qel-desktop.png \
    share/mime/packages/qel-desktop.xml share/man/man1/qel.1; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/qel-desktop" ] && [ -x "$prefix/bin/qel" ] || fail "the programs are not executable"

desktop-file-validate "$prefix/share/applications/qel-desktop.desktop" || fail "desktop-file-validate refused the entry"
grep -qx 'Exec=qel-desktop %f' "$prefix/share/applications/qel-desktop.desktop" || fail "the entry does not pass the file"
grep -qx 'MimeType=application/x-qel-database;' "$prefix/share/applications/qel-desktop.desktop" ||
    fail "the entry does not claim the file type"

# update-mime-database ran at install and built the caches from our type.
grep -q '^50:application/x-qel-database:\*\.qel$' "$prefix/share/mime/globs2" || fail "*.qel is not in the globs"
[ -f "$prefix/share/mime/application/x-qel-database.xml" ] || fail "the type was not built"
[ -f "$prefix/share/applications/mimeinfo.cache" ] || fail "no handler cache"
grep -q '^application/x-qel-database=qel-desktop.desktop;$' "$prefix/share/applications/mimeinfo.cache" ||
    fail "qel-desktop is not the handler of the type"

# A saved table, named without the extension, is still known by its first bytes.
"$prefix/bin/qel" import "$source/fuzz/corpus/fuzz_csvimport/simple.csv" "$prefix/table.QEL" || fail "qel import"
cp "$prefix/table.QEL" "$prefix/table"
type=$(XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/none" gio info -a standard::content-type "$prefix/table" |
    sed -n 's/^ *standard::content-type: //p')
[ "$type" = application/x-qel-database ] || fail "a saved table without its extension is $type"

man -l "$prefix/share/man/man1/qel.1" >/dev/null 2>&1 || fail "the man page does not format"

"$source/scripts/uninstall.sh" "$manifest" >/dev/null 2>&1 || fail "uninstall"
left=$(find "$prefix" -type f -name 'qel*' ! -name 'table*')
[ -z "$left" ] || fail "left after uninstall: $left"
grep -q 'x-qel-database' "$prefix/share/mime/globs2" && fail "the type is still known after uninstall"
echo "install and uninstall: ok"

#!/bin/sh
# Installs every Debian 12 package that building, running and testing QeL Desktop needs.
# Checks first, so a second run on a ready machine does nothing and returns at once.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
qt6-base-dev
qt6-base-dev-tools
libgl-dev
googletest
libgtest-dev
libgmock-dev
libbenchmark-dev
nlohmann-json3-dev
libxlsxwriter-dev
libminizip-dev
libexpat1-dev
libtinyxml2-dev
libsodium-dev
libssl-dev
zlib1g-dev
libicu-dev
libsqlite3-dev
sqlite3
python3
python3-openpyxl
fonts-liberation
fonts-dejavu-core
xvfb
xauth
time
bc
unzip
xdg-utils
hyperfine
clang
clang-format
clang-tidy
libclang-rt-14-dev
desktop-file-utils
shared-mime-info
libglib2.0-bin
man-db
openbox
xdotool
imagemagick
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing

# Shared by run.sh and test.sh: installs the Debian packages that the build,
# the program and the tests need, when any is missing.
KV_PACKAGES="build-essential cmake pkg-config
 qtbase5-dev qtbase5-dev-tools libqt5sql5-mysql libqt5svg5-dev libqt5webkit5-dev
 qttools5-dev qttools5-dev-tools qttranslations5-l10n libquazip1-qt5-dev libssl-dev zlib1g-dev libftdi1-dev libusb-1.0-0-dev
 mariadb-server mariadb-client fonts-dejavu-core python3-fonttools python3-aiosmtpd
 xvfb xauth poppler-utils openssl gdb"

kv_install_packages() {
    local missing=""
    for p in $KV_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
}

kv_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 2)
    echo "$n"
}

# Sourced by the set-up scripts: install_packages [APT-OPTION...] PACKAGE... installs the Debian
# packages that are missing and does nothing when they are all there. A package of another
# architecture (name:i386) adds that architecture first.
install_packages() {
    local options=() missing=() p
    while (($#)) && [[ "$1" == -* ]]; do
        options+=("$1")
        shift
    done
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    for p in "${missing[@]}"; do
        if [[ "$p" == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${p##*:}"; then
            $sudo dpkg --add-architecture "${p##*:}"
        fi
    done
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}

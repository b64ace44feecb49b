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

# install_node_packages: the glTF validator, the viewer page's library and bundler and the browser
# driver, as pinned by the lock file; Node.js itself from Debian when there is none.
install_node_packages() {
    command -v npm >/dev/null 2>&1 || install_packages nodejs npm
    local root
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if ! cmp -s "$root/package-lock.json" "$root/node_modules/.fraskel-installed-lock.json"; then
        echo "installing node packages from package-lock.json"
        (cd "$root" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
            cp package-lock.json node_modules/.fraskel-installed-lock.json)
    fi
}

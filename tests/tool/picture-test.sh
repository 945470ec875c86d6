# Sourced by the picture tests of the command-line tool, with the tool's path as its argument: a
# work folder of its own that is removed on exit, no display, a home of its own, a failure count,
# and the size of a PNG read from its header.
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY
export HOME="$work/home"
mkdir -p "$HOME"
failures=0

png_size() { # width x height from a PNG's header
    local bytes; bytes=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(( (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3] ))x$(( (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] ))"
}

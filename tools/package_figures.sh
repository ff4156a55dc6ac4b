#!/usr/bin/env bash
# The Debian package's figures, measured on the package itself, against
# those docs/FIGURES.md states: fails, showing the measured table to put in
# their place, when any differs.
#
#   tools/package_figures.sh PACKAGE.deb [DOC]
set -euo pipefail
package=$1
doc=${2:-docs/FIGURES.md}

grouped() {  # NUMBER: with commas between thousands, as the docs write it
    echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'
}

listed_bytes() {  # PATTERN: the total size of the package's files whose path matches
    dpkg-deb -c "$package" | awk -v pattern="$1" '$6 ~ pattern { total += $3 } END { print total + 0 }'
}

depends=$(dpkg-deb -f "$package" Depends | sed -e 's/ *([^)]*)//g')
# Another machine's package has rows of its own, named for it: "(arm64)".
architecture=$(dpkg-deb -f "$package" Architecture)
for=""
[ "$architecture" = amd64 ] || for=" ($architecture)"
measured=(
    "| the package file$for | $(grouped "$(stat -c %s "$package")") bytes |"
    "| installed (its \`Installed-Size\`)$for | $(grouped "$(dpkg-deb -f "$package" Installed-Size)") KiB |"
    "| the program, \`/usr/games/duskhorizon\`$for | $(grouped "$(listed_bytes '^\./usr/games/duskhorizon$')") bytes |"
    "| the README$for | $(grouped "$(listed_bytes '/doc/duskhorizon/README\.md$')") bytes |"
    "| the three icons$for | $(grouped "$(listed_bytes '/apps/duskhorizon\.png$')") bytes |"
    "| depends on$for | $depends |"
)

differ=0
for line in "${measured[@]}"; do
    if ! grep -Fxq -- "$line" "$doc"; then
        echo "package figures: $doc lacks the measured row: $line" >&2
        differ=1
    fi
done
if [ "$differ" -ne 0 ]; then
    echo "package figures: the package measures, for $doc:" >&2
    printf '%s\n' "${measured[@]}" >&2
    exit 1
fi
echo "package figures: $doc states what $(basename "$package") measures"

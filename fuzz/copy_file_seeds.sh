#!/usr/bin/env bash
# Writes the seeds of the font fuzz targets that come from real files, beside the generated ones
# that make_fuzz_corpus writes:
#   fuzz/corpus/truetype/   subsets (printable ASCII, and for DejaVu the suits, the ellipsis and
#                           the minus sign) of fonts-liberation2 and fonts-dejavu-core TrueType
#                           fonts, cut with fontTools so that each stays well under the 64 KiB
#                           the fuzzer's inputs are held to (the whole fonts are 250 KiB to
#                           760 KiB), and the FontFile2 programs embedded in the producers'
#                           fixtures of tests/e2e/fixtures;
#   fuzz/corpus/to_unicode/ the ToUnicode CMaps of those fixtures, and of one of them rewritten
#                           by ghostscript's ps2pdf, which writes its own.
# The Debian packages it reads (Debian 12 versions: fonts-liberation2 2.1.5-1, fonts-dejavu-core
# 2.37-6, python3-fonttools 4.38.0-1+deb12u1, qpdf 11.3.0-1+deb12u1, ghostscript
# 10.0.0~dfsg-11+deb12u9):
#   apt-get install -y fonts-liberation2 fonts-dejavu-core python3-fonttools qpdf jq ghostscript
# The fuzz targets and their replay test do not need them: the seeds are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../tests/e2e/fixtures
truetype=$here/corpus/truetype
to_unicode=$here/corpus/to_unicode
mkdir -p "$truetype" "$to_unicode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

subset() { # FONT UNICODES: a subset of a system font, named after it
    /usr/bin/python3 -m fontTools.subset "$1" --unicodes="$2" \
        --output-file="$truetype/subset-$(basename "$1")"
}
ascii=U+0020-007E
for font in LiberationSans-Regular LiberationSerif-Bold LiberationMono-Regular; do
    subset /usr/share/fonts/truetype/liberation2/$font.ttf $ascii
done
for font in DejaVuSans DejaVuSansMono-Bold DejaVuSerif; do
    subset /usr/share/fonts/truetype/dejavu/$font.ttf $ascii,U+2660-2667,U+2026,U+2212
done

# streams PDF KEY: the numbers of the objects that some dictionary of the file names under KEY.
streams() {
    qpdf --json=2 --json-key=qpdf "$1" |
        jq -r --arg key "$2" '.qpdf[1] | to_entries[] | (.value.value // .value.stream.dict)
            | select(type == "object") | .[$key] // empty' |
        sed -n 's/^\([0-9]*\) 0 R$/\1/p' | sort -un
}

# extract PDF NAME: each ToUnicode and FontFile2 stream of the file, decoded. The object
# numbers are listed first, so that a failing qpdf or jq ends the script.
extract() {
    local numbers n
    numbers=$(streams "$1" /ToUnicode)
    for n in $numbers; do
        qpdf --show-object="$n" --filtered-stream-data "$1" > "$to_unicode/$2-$n.cmap"
    done
    numbers=$(streams "$1" /FontFile2)
    for n in $numbers; do
        qpdf --show-object="$n" --filtered-stream-data "$1" > "$truetype/$2-$n.ttf"
    done
}
for producer in cairo libreoffice weasyprint weasyprint_ligature groff; do
    extract "$fixtures/$producer.pdf" "$producer"
done
ps2pdf "$fixtures/libreoffice.pdf" "$work/ghostscript.pdf"
extract "$work/ghostscript.pdf" ghostscript

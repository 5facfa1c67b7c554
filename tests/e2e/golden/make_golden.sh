#!/bin/sh
# Regenerates the golden corpus (README.md beside this script says what each file is) from the
# sources beside it, and the expected outcome of each file from the program:
#
#   make_golden.sh                      the PDFs, then the expectations
#   make_golden.sh pdfs                 the PDFs only (needs the producers below)
#   make_golden.sh expected [PROGRAM]   the expectations only: NAME.out, NAME.err and NAME.rc,
#                                       what PROGRAM (build/release/vellumine when not given)
#                                       writes to standard output and standard error and its
#                                       exit status, run from the repository's root on
#                                       tests/e2e/golden/NAME.pdf
#
# The producers are Debian 12 packages (the versions that made the committed files):
#   ghostscript 10.0.0~dfsg-11+deb12u9          ps2pdf
#   enscript 1.6.5.90-3+b1                      through ps2pdf
#   libreoffice-writer-nogui, -calc-nogui, -impress-nogui, -draw-nogui 4:7.4.7-1+deb12u14,
#                                               with fonts-liberation2 2.1.5-1
#   python3-cairo 1.20.1-5+b1                   over libcairo2 1.16.0-7
#   python3-reportlab 3.6.12-1+deb12u1
#   texlive-latex-base 2022.20230122-3          pdflatex (pdfTeX 1.40.24)
#   groff 1.22.4-10                             groff -Tpdf (gropdf)
#   weasyprint 57.2-1                           with fonts-dejavu-core 2.37-6
#   qpdf 11.3.0-1+deb12u1
#   mupdf-tools 1.21.1+ds2-1+deb12u1            mutool clean, run and create
#   python3-fonttools 4.38.0-1+deb12u1          its subsetter, for the font mutool create embeds
#   img2pdf 0.4.4-3
# (Nimbus Sans comes with ghostscript's fonts-urw-base35.) Install them with
#   apt-get install -y --no-install-recommends ghostscript enscript libreoffice-writer-nogui \
#       libreoffice-calc-nogui libreoffice-impress-nogui libreoffice-draw-nogui \
#       fonts-liberation2 python3-cairo python3-reportlab texlive-latex-base groff weasyprint \
#       qpdf mupdf-tools python3-fonttools img2pdf
# The tests do not need them: the PDFs and the expectations are committed. A regenerated PDF
# can differ in its dates and identifiers (and an encrypted one in every byte of its streams);
# look at each changed expectation by hand before committing it, and say in README.md what the
# producer wrote that gives it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

make_pdfs() {
    cd "$here"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # A fixed date for the producers that honour it (Ghostscript, pdfTeX, groff).
    SOURCE_DATE_EPOCH=1704067200
    FORCE_SOURCE_DATE=1
    export SOURCE_DATE_EPOCH FORCE_SOURCE_DATE
    qpdf="qpdf --deterministic-id"

    ps2pdf ghostscript_text.ps ghostscript_text.pdf
    ps2pdf ghostscript_type3.ps ghostscript_type3.pdf
    enscript -q -B -o "$work/enscript.ps" enscript.txt
    ps2pdf "$work/enscript.ps" enscript.pdf

    for source in libreoffice_writer.fodt libreoffice_outline.fodt libreoffice_calc.fods \
        libreoffice_impress.fodp libreoffice_draw.fodg; do
        soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf \
            --outdir "$work" "$source" > /dev/null 2>&1
        cp "$work/${source%.*}.pdf" "${source%.*}.pdf"
    done

    /usr/bin/python3 make_cairo.py cairo.pdf
    $qpdf cairo.pdf cairo_qpdf.pdf

    /usr/bin/python3 make_reportlab.py reportlab.pdf
    $qpdf reportlab.pdf reportlab_qpdf.pdf
    $qpdf --stream-data=preserve reportlab.pdf reportlab_qpdf_preserved.pdf
    /usr/bin/python3 make_reportlab_truetype.py "$work/reportlab_truetype.pdf"
    $qpdf "$work/reportlab_truetype.pdf" reportlab_truetype_qpdf.pdf

    for name in pdftex pdftex_tounicode pdftex_plain; do
        pdflatex -interaction=batchmode -output-directory="$work" "$name.tex" > /dev/null
        cp "$work/$name.pdf" "$name.pdf"
    done

    groff -ms -Tpdf groff.ms > groff.pdf

    weasyprint weasyprint.html weasyprint.pdf
    weasyprint weasyprint_ligature.html weasyprint_ligature.pdf

    # Rewrites of Ghostscript's file.
    $qpdf --object-streams=generate ghostscript_text.pdf qpdf_objstm.pdf
    $qpdf --qdf --object-streams=disable ghostscript_text.pdf qpdf_qdf.pdf
    $qpdf --linearize ghostscript_text.pdf qpdf_linearized.pdf
    # The user password is empty: any reader opens the file without asking.
    qpdf --encrypt "" owner 256 -- ghostscript_text.pdf qpdf_aes256.pdf
    mutool clean -gggg -z ghostscript_text.pdf mutool_clean.pdf
    mutool run mutool_incremental.js ghostscript_text.pdf mutool_incremental.pdf

    # Files that mutool writes with a free head qpdf puts right (see README.md), so that what
    # follows in them is reached.
    mutool create -o "$work/mutool_cjk.pdf" mutool_cjk.txt
    $qpdf "$work/mutool_cjk.pdf" mutool_cjk_qpdf.pdf
    /usr/bin/python3 -m fontTools.subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --text="Embedded TrueType" --drop-tables+=FFTM \
        --output-file="$work/subset.ttf"
    cp mutool_truetype.txt "$work/"
    (cd "$work" && mutool create -o mutool_truetype.pdf mutool_truetype.txt)
    $qpdf "$work/mutool_truetype.pdf" mutool_truetype_qpdf.pdf
    mutool clean -d -a libreoffice_draw.pdf "$work/mutool_hex.pdf"
    $qpdf --stream-data=preserve "$work/mutool_hex.pdf" mutool_hex_qpdf.pdf

    /usr/bin/python3 make_gradient_png.py "$work/gradient.png"
    img2pdf --nodate "$work/gradient.png" -o img2pdf.pdf
}

# make_expected [PROGRAM]
make_expected() {
    program=$root/build/release/vellumine
    if [ "$#" -gt 0 ]; then
        program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    fi
    [ -x "$program" ] || {
        echo "make_golden.sh: no program $program" >&2
        exit 1
    }
    cd "$root"
    for pdf in tests/e2e/golden/*.pdf; do
        base=${pdf%.pdf}
        status=0
        "$program" "$pdf" > "$base.out" 2> "$base.err" || status=$?
        echo "$status" > "$base.rc"
    done
}

case "${1:-all}" in
    all)
        (make_pdfs)
        make_expected
        ;;
    pdfs) make_pdfs ;;
    expected)
        shift
        make_expected "$@"
        ;;
    *)
        echo "usage: make_golden.sh [pdfs | expected [PROGRAM]]" >&2
        exit 2
        ;;
esac

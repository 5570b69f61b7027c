// formula_gallery [--check] [--frames] OUTPUT_FOLDER [LATEX ...]
//
// Typesets each formula (the built-in set when none is given) in
// latinmodern-math and texgyretermes-math, in display and text style, writes
// one PNG per formula, font and style, and a contact sheet of all of them.
// With --check the program fails when a PNG does not appear or is blank.
#include "math/MTFont.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"
#include "math/MathDebugRenderer.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

// The position in this list becomes the number in the PNG names, so inserting a formula renumbers
// the files after it. Besides ordinary formulas it holds empty fractions, roots and exponents,
// which must also typeset. Backslashes are doubled for C++, so a LaTeX row break takes four.
const char* const kFormulas[] = {
    "",
    "x",
    "x^2",
    "x_i",
    "x_i^2",
    "f^{\\prime}(x)",
    "a+b=c",
    "a-b\\times c\\div d",
    "a\\,b\\;c\\quad d",
    "\\frac{a}{b}",
    "\\frac{1}{2}+\\frac{x^2}{y_1}",
    "\\frac{\\frac{1}{x}+1}{x-1}",
    "\\binom{n}{k}",
    "{n \\choose k}",
    "\\sqrt{x}",
    "\\sqrt{x}y",
    "x\\sqrt{y}",
    "\\sqrt[3]{x+1}",
    "\\sqrt{\\frac{a}{b}}",
    "\\sqrt{\\sqrt{\\sqrt{x}}}",
    "\\overrightarrow{AB}",
    "\\overrightarrow{AB}+\\overrightarrow{BC}",
    "e^{i\\pi}+1=0",
    "x^{2^{2}}",
    "a_{n+1}=a_n+d",
    "\\alpha\\beta\\gamma\\Delta\\Omega",
    "x\\leq y\\geq z\\neq w",
    "f(x)=x^2-2x+1",
    "\\frac{\\partial f}{\\partial x}",
    "(a+b)^2=a^2+2ab+b^2",
    "\\frac{}{}",
    "\\sqrt{}",
    "x^{}",
    "\\left(\\frac{a}{b}\\right)",
    "\\left[x\\right]",
    "\\sum_{i=1}^{n}i",
    "\\int_0^1 x\\,dx",
    "\\int f\\,dx\\quad\\oint_C F\\quad\\sum x_k\\quad\\prod x_k",
    "\\int_a^b\\oint_C\\sum_{k=1}^{n}\\prod_{k=1}^{n}",
    "\\lim_{x\\to 0}\\frac{\\sin x}{x}",
    "\\overline{z}",
    "\\underline{ab}",
    "\\hat{x}",
    "a,b;c",
    "\\displaystyle\\frac{1}{2}",
    "\\widehat{xy}",
    "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
    "f(x)=\\begin{cases}x&x\\geq 0\\\\-x&x<0\\end{cases}",
    "\\begin{aligned}a&=b+c\\\\d&=e\\end{aligned}",
};

// Lays the images out row by row in a grid where each column is as wide as its widest image and
// each row as high as its tallest. The sizes are gathered in a first pass, because the sheet must
// be allocated before anything is drawn. The number of columns must be above zero. Returns false
// when there are no images or the file cannot be saved.
bool writeSheet(const QList<QImage>& images, int columns, const QString& path)
{
    if (images.isEmpty())
        return false;
    QList<int> widths(columns, 0);
    QList<int> heights;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int c = int(i % columns);
        // The first image of a row opens that row's height entry, so a last row that is only
        // partly filled is counted too.
        if (c == 0)
            heights.append(0);
        widths[c] = std::max(widths[c], images[i].width());
        heights.last() = std::max(heights.last(), images[i].height());
    }
    // Each column and row adds 4 pixels of gap, the last one included: widths of 40 and 60 give 44
    // + 64 = 108.
    int w = 0, h = 0;
    for (int v : widths)
        w += v + 4;
    for (int v : heights)
        h += v + 4;
    QImage sheet(w, h, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(230, 230, 230));
    QPainter painter(&sheet);
    int y = 0;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int c = int(i % columns);
        const int r = int(i / columns);
        // Moves down only when a new row begins, by the height of the row just finished. The test
        // for r > 0 keeps the first row from reading before the start of the list.
        if (c == 0 && r > 0)
            y += heights[r - 1] + 4;
        int x = 0;
        // The left edge is the sum of the columns before it: after widths of 40 and 60 the third
        // column starts at 108.
        for (int k = 0; k < c; ++k)
            x += widths[k] + 4;
        painter.drawImage(x, y, images[i]);
    }
    // Painting has to be finished before the sheet is written out.
    painter.end();
    return sheet.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // removeAll() returns how many it removed, so a switch works at any position and is not
    // mistaken for the folder or a formula.
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    const bool frames = args.removeAll(QStringLiteral("--frames")) > 0;
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: formula_gallery [--check] [--frames] OUTPUT_FOLDER [LATEX ...]\n");
        // Wrong usage exits with 2; a folder that cannot be made and failed pictures exit with 1.
        return 2;
    }
    const QString folder = args.takeFirst();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    QStringList formulas = args;
    if (formulas.isEmpty())
        for (const char* f : kFormulas)
            formulas << QString::fromUtf8(f);

    const QStringList fonts{QStringLiteral("latinmodern-math"), QStringLiteral("texgyretermes-math")};
    MathRenderOptions options;
    options.frames = frames;
    options.baselines = frames;
    QList<QImage> sheet;
    int failures = 0;
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        // Location and error are fresh for each formula, so a message cannot carry over from the
        // one before.
        qint64 location = 0;
        MTParseError error;
        const MTMathListPtr list = MTMathListBuilder::buildFromString(formulas[i], location, &error);
        MTMathListBuilder::buildingStringClear();
        for (const QString& fontName : fonts) {
            const MTFontPtr font = MTFont::initFontWithName(fontName, 20);
            for (quint32 style : {0u, 1u}) {
                // The index is padded to two digits and the font name cut at its first dash:
                // formula 3 gives "03_latinmodern_display.png" and "03_texgyretermes_text.png"
                // among its four files.
                const QString name = QStringLiteral("%1_%2_%3.png")
                                         .arg(i, 2, 10, QLatin1Char('0'))
                                         .arg(fontName.section(QLatin1Char('-'), 0, 0))
                                         .arg(style == 0 ? QStringLiteral("display") : QStringLiteral("text"));
                QImage image;
                // A null list means the formula did not parse. The image then stays null and the
                // block below replaces it.
                if (list) {
                    const MTMathListDisplayPtr root = MTTypesetter::createLineForMathList(list, font, style);
                    root->setTextColor(Color::grey(0));
                    image = MathDebugRenderer::render(root, options);
                }
                if (image.isNull()) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(formulas[i]),
                                 list ? "no image" : qPrintable(error.message));
                    // A plain pink square takes the place of the missing picture, so the later
                    // pictures keep their columns in the contact sheet.
                    image = QImage(40, 40, QImage::Format_ARGB32_Premultiplied);
                    image.fill(QColor(255, 200, 200));
                }
                const QString path = QDir(folder).filePath(name);
                if (!image.save(path, "PNG"))
                    ++failures;
                if (check) {
                    // The file is read back from disk, so the check covers what was really written
                    // and not the image in memory. A picture that failed to save can be counted a
                    // second time here.
                    const QImage back(path);
                    if (back.isNull() || !MathDebugRenderer::hasInk(back)) {
                        std::fprintf(stderr, "blank or missing: %s\n", qPrintable(path));
                        ++failures;
                    }
                }
                sheet.append(image);
            }
        }
    }
    // Two fonts in two styles make four pictures per formula, so with four columns each row of the
    // sheet shows one formula. Changing the number of fonts or styles means changing this 4 as
    // well.
    if (!writeSheet(sheet, 4, QDir(folder).filePath(QStringLiteral("contact_sheet.png"))))
        ++failures;
    // Failures count pictures and the sheet, not formulas, so the second number can be larger than
    // the first.
    std::printf("%lld formulas, %d failures\n", qlonglong(formulas.size()), failures);
    return failures == 0 ? 0 : 1;
}

// symbol_tiles TABLE OUTPUT_FOLDER
//
// Typesets every entry of the symbol table (a property list: image name ->
// LaTeX) in texgyretermes-math and writes one tile image per entry,
// OUTPUT_FOLDER/<image name>.png, at twice the 52 x 33 point tile size. Empty
// slots "{ }" and "[ ]" show as placeholder boxes. Fails when an entry does
// not parse or draws nothing.
#include "math/MTFontManager.h"
#include "math/MTMathUILabel.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

// Pixels per point, so each tile image is 104 x 66 pixels.
constexpr int kScale = 2;
constexpr double kTileWidth = 52;
constexpr double kTileHeight = 33;

// Stops at the first pixel more than about half opaque. Fainter marks, such as antialiased fringes
// alone, count as an empty tile.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                return true;
    return false;
}

// Works on its own copy, so the table entry keeps its text for error messages. Only a single space
// between the brackets matches: "\frac{ }{ }" gets two boxes, while "{}" is left alone.
QString displayForm(QString latex)
{
    latex.replace(QStringLiteral("{ }"), QStringLiteral("{\u2B1A}"));
    latex.replace(QStringLiteral("[ ]"), QStringLiteral("[\u2B1A]"));
    return latex;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: symbol_tiles TABLE OUTPUT_FOLDER\n");
        return 2;
    }
    bool ok = false;
    const QVariantMap table = PropertyList::readFile(args[1], &ok).toMap();
    // A root that is not a dictionary converts to an empty map, so it is rejected here too.
    if (!ok || table.isEmpty()) {
        std::fprintf(stderr, "symbol_tiles: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    if (!QDir().mkpath(args[2])) {
        std::fprintf(stderr, "symbol_tiles: cannot make %s\n", qPrintable(args[2]));
        return 1;
    }
    const auto font = MTFontManager::fontManager()->fontWithName(QStringLiteral("texgyretermes-math"), 18);
    if (!font) {
        std::fprintf(stderr, "symbol_tiles: texgyretermes-math is missing\n");
        return 1;
    }
    // Bad entries are counted rather than fatal, so one run reports them all and still writes the
    // good tiles.
    int failures = 0;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        MTMathUILabel label;
        label.setFont(font);
        label.setFontSize(18);
        label.setTextAlignment(MTMathUILabel::kAlignmentCenter);
        label.setLabelMode(1);
        label.setLatex(displayForm(it.value().toString()));
        if (label.error()) {
            std::fprintf(stderr, "symbol_tiles: %s does not parse: %s\n", qPrintable(it.key()),
                         qPrintable(it.value().toString()));
            ++failures;
            continue;
        }
        // Height gets 6 points of slack before it forces shrinking. A 96 x 37 formula gives min(1,
        // 48/96, 31/31) = 0.5. The inner max calls keep the divisors at 1 or more, even for an
        // empty size.
        const QSizeF need = label.sizeThatFits();
        // Large templates shrink to fit the tile; small symbols keep their size.
        const double fit = std::min({1.0, (kTileWidth - 4) / std::max(1.0, need.width()),
                                     (kTileHeight - 2) / std::max(1.0, need.height() - 6)});
        QImage image(int(kTileWidth * kScale), int(kTileHeight * kScale), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and hasInk relies on a transparent background.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(kScale * fit, kScale * fit);
        // Dividing by fit cancels the painter's shrink, so the frame still covers the whole tile:
        // at 0.5 it is 104 x 66 units, drawn at one pixel each.
        const QSizeF box(kTileWidth / fit, kTileHeight / fit);
        label.setFrame(QRectF(QPointF(0, 0), box));
        label.layout();
        label.paint(painter);
        // Painting must finish before the image is read and saved.
        painter.end();
        const QString path = args[2] + u'/' + it.key() + QStringLiteral(".png");
        // A blank tile is not saved, so a file already at that path stays as it was.
        if (!hasInk(image) || !image.save(path)) {
            std::fprintf(stderr, "symbol_tiles: %s drew nothing or could not be written\n", qPrintable(it.key()));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

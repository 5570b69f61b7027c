// preview_images RESOURCES OUTPUT_FOLDER [--sheet CONTACT_SHEET.png]
//
// Paints the pictures that show what a map will look like before it is made:
// small schematic maps in the colours of our skins, one per skin and layout.
//
//   layout_style_1 .. layout_style_8         the eight templates of the home
//                                             window (skin 0..7; vertical,
//                                             organisation chart, classical,
//                                             horizontal, two templates each)
//   skin_tabT_preview_default_K (K 1..4)     skin panel of the project window,
//   skin_tabT_preview_K         (K 1..16)    tab T = 1..4, skin position K-1
//                                             or K+3 of the layout's list
//   new_tabT_skin_default_K, new_tabT_skin_K the same skins for the new-map
//                                             window, in its cell shape
//
// Tabs: 1 vertical with straight connectors, 2 vertical with elbow
// connectors (organisation chart), 3 classical two-sided, 4 horizontal.
//
// The skins come from RESOURCES/1_4_New_VerticalSkin.plist (vertical and
// horizontal maps) and RESOURCES/1_4_New_ClassicalSkin.plist (classical
// maps); RESOURCES/SkinIndex.plist turns a template's stored skin number
// into its list position. Pictures are written as OUTPUT_FOLDER/<name>.png
// at twice the size they are shown at. With --sheet, all of them are also
// laid out on one contact sheet for looking at.
//
// Only QtGui's raster painter is used (no fonts, no windowing system), so the
// tool starts and finishes quickly at build time.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// ---- skins -------------------------------------------------------------------

struct Skin {
    QColor back;
    QColor rootBack, rootBorder, rootText;
    QColor mainBack, mainBorder, mainText;
    QColor normalBack, normalBorder, normalText;
    QColor line;
};

// Skin colour text: RRGGBB or AARRGGBB (alpha first), optional "0X" or "#".
QColor skinColor(QString text)
{
    text = text.trimmed().toUpper();
    if (text.size() <= 5)
        return QColor(0, 0, 0, 0);
    if (text.startsWith(QLatin1String("0X")))
        text.remove(0, 2);
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    if (text.size() != 6 && text.size() != 8)
        return QColor(0, 0, 0, 0);
    auto pair = [&text](int i) { return text.mid(i, 2).toInt(nullptr, 16); };
    if (text.size() == 8)
        return QColor(pair(2), pair(4), pair(6), pair(0));
    return QColor(pair(0), pair(2), pair(4));
}

// A property list reduced to what our skin files hold: dictionaries of
// strings, in file order, either at the top (SkinIndex) or in a top-level
// array (skin lists).
using StringDict = QList<QPair<QString, QString>>;

bool readDicts(const QString &path, QList<StringDict> &dicts, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    QXmlStreamReader xml(&file);
    StringDict *current = nullptr;
    QString key;
    int depth = 0;
    int dictDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const auto name = xml.name();
            if (name == QLatin1String("dict")) {
                dicts.append(StringDict());
                current = &dicts.last();
                dictDepth = depth;
            } else if (name == QLatin1String("key") && current) {
                key = xml.readElementText();
                --depth;
            } else if (current && depth == dictDepth + 1) {
                current->append({key, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
                --depth;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("dict"))
                current = nullptr;
            --depth;
        }
    }
    if (xml.hasError()) {
        error = QStringLiteral("%1: %2 (line %3)").arg(path, xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    return true;
}

QString valueOf(const StringDict &dict, const QString &key)
{
    for (const auto &entry : dict)
        if (entry.first == key)
            return entry.second;
    return {};
}

bool readSkins(const QString &path, QList<Skin> &skins, QString &error)
{
    QList<StringDict> dicts;
    if (!readDicts(path, dicts, error))
        return false;
    for (const StringDict &d : dicts) {
        auto c = [&d](const char *key) { return skinColor(valueOf(d, QLatin1String(key))); };
        skins.append({c("back_color"), c("root_node_back"), c("root_node_border"), c("root_node_text"),
                      c("main_node_back"), c("main_node_border"), c("main_node_text"), c("normal_node_back"),
                      c("normal_node_border"), c("normal_node_text"), c("line_color")});
    }
    if (skins.isEmpty()) {
        error = QStringLiteral("%1 holds no skins").arg(path);
        return false;
    }
    return true;
}

// The list position the canvas shows for a stored skin number: the last key
// (in file order) whose value is the number, else 0.
int positionOfStoredSkin(const StringDict &skinIndex, int stored)
{
    int position = 0;
    for (const auto &entry : skinIndex)
        if (entry.second == QString::number(stored))
            position = entry.first.toInt();
    return position;
}

// ---- schematic maps ----------------------------------------------------------

enum class Layout { Vertical, Horizontal, Classical };

struct Node {
    QRectF rect;           // y down
    int depth = 0;         // 0 root, 1 main, 2 deeper
    int parent = -1;
    bool rightSide = true; // classical: which side of the root
};

// Sizes in layout units; the map is scaled to fit its picture afterwards.
constexpr double kRootW = 62, kRootH = 24;
constexpr double kMainW = 44, kMainH = 17;
constexpr double kLeafW = 30, kLeafH = 12;

// Children per main node; the same small map for every layout.
const int kLeaves[] = {2, 1, 2};

QList<Node> verticalMap()
{
    QList<Node> nodes;
    const double rowGap = 28, leafGap = 8, mainGap = 12;
    QList<double> widths;
    double total = 0;
    for (int leaves : kLeaves) {
        const double w = std::max(kMainW, leaves * kLeafW + (leaves - 1) * leafGap);
        widths.append(w);
        total += w;
    }
    total += mainGap * (std::size(kLeaves) - 1);
    nodes.append({QRectF(total / 2 - kRootW / 2, 0, kRootW, kRootH), 0, -1});
    const double mainY = kRootH + rowGap;
    const double leafY = mainY + kMainH + rowGap;
    double x = 0;
    for (int m = 0; m < int(std::size(kLeaves)); ++m) {
        const double cx = x + widths[m] / 2;
        const int main = nodes.size();
        nodes.append({QRectF(cx - kMainW / 2, mainY, kMainW, kMainH), 1, 0});
        const int leaves = kLeaves[m];
        const double row = leaves * kLeafW + (leaves - 1) * leafGap;
        for (int l = 0; l < leaves; ++l)
            nodes.append({QRectF(cx - row / 2 + l * (kLeafW + leafGap), leafY, kLeafW, kLeafH), 2, main});
        x += widths[m] + mainGap;
    }
    return nodes;
}

QList<Node> horizontalMap()
{
    QList<Node> nodes;
    const double colGap = 26, leafGap = 6, mainGap = 8;
    QList<double> heights;
    double total = 0;
    for (int leaves : kLeaves) {
        const double h = std::max(kMainH, leaves * kLeafH + (leaves - 1) * leafGap);
        heights.append(h);
        total += h;
    }
    total += mainGap * (std::size(kLeaves) - 1);
    nodes.append({QRectF(0, total / 2 - kRootH / 2, kRootW, kRootH), 0, -1});
    const double mainX = kRootW + colGap;
    const double leafX = mainX + kMainW + colGap;
    double y = 0;
    for (int m = 0; m < int(std::size(kLeaves)); ++m) {
        const double cy = y + heights[m] / 2;
        const int main = nodes.size();
        nodes.append({QRectF(mainX, cy - kMainH / 2, kMainW, kMainH), 1, 0});
        const int leaves = kLeaves[m];
        const double column = leaves * kLeafH + (leaves - 1) * leafGap;
        for (int l = 0; l < leaves; ++l)
            nodes.append({QRectF(leafX, cy - column / 2 + l * (kLeafH + leafGap), kLeafW, kLeafH), 2, main});
        y += heights[m] + mainGap;
    }
    return nodes;
}

// Two main nodes on each side of a centred root; deeper nodes stand on an
// underline and grow away from the root.
QList<Node> classicalMap()
{
    QList<Node> nodes;
    const double colGap = 18, leafGap = 11, mainGap = 18, leafColGap = 8;
    const int perMain = 2;
    const double block = perMain * kLeafH + (perMain - 1) * leafGap;
    const double slot = std::max(kMainH, block);
    const double column = 2 * slot + mainGap;
    const double halfW = colGap + kMainW + leafColGap + kLeafW;
    nodes.append({QRectF(halfW, column / 2 - kRootH / 2, kRootW, kRootH), 0, -1});
    for (int side = 0; side < 2; ++side) {
        const bool right = side == 0;
        for (int m = 0; m < 2; ++m) {
            const double cy = m * (slot + mainGap) + slot / 2;
            const double mainX = right ? halfW + kRootW + colGap : halfW - colGap - kMainW;
            const int main = nodes.size();
            nodes.append({QRectF(mainX, cy - kMainH / 2, kMainW, kMainH), 1, 0, right});
            const double leafX = right ? mainX + kMainW + leafColGap : mainX - leafColGap - kLeafW;
            for (int l = 0; l < perMain; ++l)
                nodes.append({QRectF(leafX, cy - block / 2 + l * (kLeafH + leafGap), kLeafW, kLeafH), 2, main, right});
        }
    }
    return nodes;
}

QRectF boundsOf(const QList<Node> &nodes)
{
    QRectF bounds;
    for (const Node &n : nodes)
        bounds = bounds.united(n.rect);
    return bounds;
}

// Connector from parent to child, in picture coordinates.
QPainterPath connector(Layout layout, int lineType, const QRectF &p, const QRectF &c, bool rightSide, bool underline)
{
    QPainterPath path;
    switch (layout) {
    case Layout::Vertical: {
        const QPointF s(p.center().x(), p.bottom());
        const QPointF e(c.center().x(), c.top());
        const double dy = e.y() - s.y();
        path.moveTo(s);
        if (lineType == 1) {
            path.lineTo(s.x(), s.y() + dy / 3);
            path.lineTo(e.x(), s.y() + dy / 3);
            path.lineTo(e);
        } else if (lineType == 2) {
            const double b = -0.02 * (e.x() - s.x());
            path.cubicTo(s.x() + b, s.y() + 0.6 * dy, e.x() - b, e.y() - 0.6 * dy, e.x(), e.y());
        } else if (lineType == 3) {
            path.cubicTo(e.x(), s.y(), e.x(), e.y(), e.x(), e.y());
        } else {
            path.lineTo(e);
        }
        break;
    }
    case Layout::Horizontal: {
        const QPointF s(p.right(), p.center().y());
        const QPointF e(c.left(), c.center().y());
        const double dx = e.x() - s.x();
        path.moveTo(s);
        path.cubicTo(s.x() + 0.6 * dx, s.y(), e.x() - 0.6 * dx, e.y(), e.x(), e.y());
        break;
    }
    case Layout::Classical: {
        const QPointF s = underline ? QPointF(rightSide ? p.right() : p.left(), p.center().y()) : p.center();
        const double ey = underline ? c.bottom() : c.center().y();
        const QPointF e(rightSide ? c.left() : c.right(), ey);
        const double dx = e.x() - s.x();
        path.moveTo(s);
        path.cubicTo(s.x() + 0.5 * dx, s.y(), s.x() + 0.5 * dx, e.y(), e.x(), e.y());
        if (underline)
            path.lineTo(rightSide ? c.right() : c.left(), ey);
        break;
    }
    }
    return path;
}

// Text of a node, shown as a rounded bar.
void drawTextBar(QPainter &p, const QRectF &r, const QColor &color)
{
    const double h = std::max(2.0, r.height() * 0.26);
    const double w = r.width() * 0.56;
    QColor c = color;
    c.setAlphaF(c.alphaF() * 0.85f);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QRectF bar(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
    p.drawRoundedRect(bar, h / 2, h / 2);
}

void paintMap(QImage &image, Layout layout, int lineType, const Skin &skin)
{
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    const double corner = std::min(frame.width(), frame.height()) * 0.05;

    // Canvas: the skin's background, with a faint edge so that a white
    // canvas still stands out from the panel behind it.
    QColor edge = skin.back.darker(112);
    if (skin.back.lightness() < 60)
        edge = skin.back.lighter(160);
    p.setPen(QPen(edge, 2));
    p.setBrush(skin.back.alpha() ? skin.back : QColor(Qt::white));
    p.drawRoundedRect(frame, corner, corner);

    QList<Node> nodes;
    switch (layout) {
    case Layout::Vertical: nodes = verticalMap(); break;
    case Layout::Horizontal: nodes = horizontalMap(); break;
    case Layout::Classical: nodes = classicalMap(); break;
    }
    const QRectF bounds = boundsOf(nodes);
    const QRectF area = frame.adjusted(frame.width() * 0.08, frame.height() * 0.12, -frame.width() * 0.08,
                                       -frame.height() * 0.12);
    const double scale = std::min(area.width() / bounds.width(), area.height() / bounds.height());
    const QPointF offset(area.center().x() - bounds.center().x() * scale,
                         area.center().y() - bounds.center().y() * scale);
    for (Node &n : nodes)
        n.rect = QRectF(n.rect.topLeft() * scale + offset, n.rect.size() * scale);

    const bool underlined = layout == Layout::Classical;
    const double lineWidth = std::max(1.5, 1.6 * scale);

    // Connectors below the nodes.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(skin.line, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Node &n : nodes)
        if (n.parent >= 0)
            p.drawPath(connector(layout, lineType, nodes[n.parent].rect, n.rect, n.rightSide,
                                 underlined && n.depth >= 2));

    for (const Node &n : nodes) {
        const QRectF r = n.rect;
        if (underlined && n.depth >= 2) {
            drawTextBar(p, r.adjusted(0, 0, 0, -r.height() * 0.2), skin.normalText);
            continue;
        }
        QColor back = n.depth == 0 ? skin.rootBack : n.depth == 1 ? skin.mainBack : skin.normalBack;
        QColor border = n.depth == 0 ? skin.rootBorder : n.depth == 1 ? skin.mainBorder : skin.normalBorder;
        const QColor text = n.depth == 0 ? skin.rootText : n.depth == 1 ? skin.mainText : skin.normalText;
        const double radius = r.height() * (n.depth == 0 ? 0.3 : 0.25);
        p.setPen(border.alpha() ? QPen(border, std::max(1.0, 1.1 * scale)) : QPen(Qt::NoPen));
        p.setBrush(back);
        p.drawRoundedRect(r, radius, radius);
        drawTextBar(p, r, text);
    }
}

// ---- pictures ----------------------------------------------------------------

struct Tab {
    Layout layout;
    int lineType;
    bool classicalSkins;
};

// Tabs 1..4 of the skin panel and of the new-map window.
const Tab kTabs[] = {
    {Layout::Vertical, 0, false},
    {Layout::Vertical, 1, false},
    {Layout::Classical, 0, true},
    {Layout::Horizontal, 0, false},
};

// Picture sizes, twice the shown size: the skin panel's cells are a little
// wider than high, the new-map window's 178 x 107 cells less their margin,
// the home window's a third of its 720-point width.
const QSize kSkinPreviewSize(236, 200);
const QSize kNewMapPreviewSize(336, 194);
const QSize kTemplateSize(442, 282);

struct Picture {
    QString name;
    QImage image;
};

}  // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QString sheetPath;
    if (const qsizetype at = args.indexOf(QStringLiteral("--sheet")); at >= 0 && at + 1 < args.size()) {
        sheetPath = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: preview_images RESOURCES OUTPUT_FOLDER [--sheet CONTACT_SHEET.png]\n");
        return 2;
    }
    const QDir resources(args[0]);
    QString error;
    QList<Skin> skins, classicalSkins;
    QList<StringDict> skinIndex;
    if (!readSkins(resources.filePath(QStringLiteral("1_4_New_VerticalSkin.plist")), skins, error)
        || !readSkins(resources.filePath(QStringLiteral("1_4_New_ClassicalSkin.plist")), classicalSkins, error)
        || !readDicts(resources.filePath(QStringLiteral("SkinIndex.plist")), skinIndex, error)) {
        std::fprintf(stderr, "preview_images: %s\n", qPrintable(error));
        return 1;
    }
    const StringDict positions = skinIndex.value(0);
    if (!QDir().mkpath(args[1])) {
        std::fprintf(stderr, "preview_images: cannot make %s\n", qPrintable(args[1]));
        return 1;
    }

    QList<Picture> pictures;
    auto paint = [&](const QString &name, QSize size, const Tab &tab, int position) -> bool {
        const QList<Skin> &list = tab.classicalSkins ? classicalSkins : skins;
        if (position < 0 || position >= list.size()) {
            std::fprintf(stderr, "preview_images: %s needs skin %d, the list has %lld\n", qPrintable(name),
                         position, static_cast<long long>(list.size()));
            return false;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        paintMap(image, tab.layout, tab.lineType, list[position]);
        pictures.append({name, image});
        return true;
    };

    // Home templates: template t (0..7) has skin t, layout and line type as
    // the home window creates them.
    const Tab templates[] = {kTabs[0], kTabs[0], kTabs[1], kTabs[1], kTabs[2], kTabs[2],
                             {Layout::Horizontal, 2, false}, {Layout::Horizontal, 2, false}};
    for (int t = 0; t < 8; ++t)
        if (!paint(QStringLiteral("layout_style_%1").arg(t + 1), kTemplateSize, templates[t],
                   positionOfStoredSkin(positions, t)))
            return 1;

    // Previews: grid position i shows skin i of the tab's list.
    for (int tab = 1; tab <= 4; ++tab) {
        for (int k = 1; k <= 20; ++k) {
            const int position = k - 1;
            const QString skin = k <= 4 ? QStringLiteral("skin_tab%1_preview_default_%2").arg(tab).arg(k)
                                        : QStringLiteral("skin_tab%1_preview_%2").arg(tab).arg(k - 4);
            const QString mode = k <= 4 ? QStringLiteral("new_tab%1_skin_default_%2").arg(tab).arg(k)
                                        : QStringLiteral("new_tab%1_skin_%2").arg(tab).arg(k - 4);
            if (!paint(skin, kSkinPreviewSize, kTabs[tab - 1], position)
                || !paint(mode, kNewMapPreviewSize, kTabs[tab - 1], position))
                return 1;
        }
    }

    const QDir out(args[1]);
    for (const Picture &picture : pictures) {
        const QString path = out.filePath(picture.name + QStringLiteral(".png"));
        // Light compression (PNG quality 80 is zlib level 2): quick to write,
        // and the flat pictures stay small.
        if (!picture.image.save(path, "PNG", 80)) {
            std::fprintf(stderr, "preview_images: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    if (!sheetPath.isEmpty()) {
        // Rows: the templates, then per tab its skin previews and its
        // new-map previews, each picture at its shown size.
        QList<QList<const Picture *>> rows;
        rows.append(QList<const Picture *>());
        for (const Picture &picture : pictures) {
            if (picture.name.startsWith(QLatin1String("layout_style")))
                rows[0].append(&picture);
        }
        for (int tab = 1; tab <= 4; ++tab) {
            for (const char *prefix : {"skin_tab", "new_tab"}) {
                QList<const Picture *> row;
                const QString start = QStringLiteral("%1%2_").arg(QLatin1String(prefix)).arg(tab);
                for (const Picture &picture : pictures)
                    if (picture.name.startsWith(start))
                        row.append(&picture);
                rows.append(row);
            }
        }
        const int gap = 6;
        int width = 0, height = gap;
        for (const auto &row : rows) {
            int w = gap, h = 0;
            for (const Picture *picture : row) {
                w += picture->image.width() / 2 + gap;
                h = std::max(h, picture->image.height() / 2);
            }
            width = std::max(width, w);
            height += h + gap;
        }
        QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(247, 247, 247));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        int y = gap;
        for (const auto &row : rows) {
            int x = gap, h = 0;
            for (const Picture *picture : row) {
                const QSize size = picture->image.size() / 2;
                p.drawImage(QRect(QPoint(x, y), size), picture->image);
                x += size.width() + gap;
                h = std::max(h, size.height());
            }
            y += h + gap;
        }
        p.end();
        if (!sheet.save(sheetPath)) {
            std::fprintf(stderr, "preview_images: cannot write %s\n", qPrintable(sheetPath));
            return 1;
        }
    }
    return 0;
}

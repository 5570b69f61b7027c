/*
 * Builds the symbol picker and keeps its list of chosen names in step with the check marks. A
 * press on a tile flips the mark and travels up through two delegate calls, from PXLatexItem to
 * its PXLatexCellView and on to PXAllLatexWindowController, which edits m_addedItems. The way down
 * is separate: getFileLatexItems() replaces the list and has the sections mark their tiles again,
 * with no delegate call in return. The list has to be loaded that way before the user presses
 * tiles, and doneChooseLatex() then hands it out as a notification.
 */
#include "formulawidgets/assist/PXAllLatexWindowController.h"

#include "common/widgets/WidgetResources.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

// The one definition of this category; other assist sources only declare it and link against this
// line. The QtWarningMsg threshold keeps debug and info lines silent by default, so the dumps
// below need the category enabled as well as logDebug.
Q_LOGGING_CATEGORY(lcAssistUi, "plexora.formulaassist.ui", QtWarningMsg)

namespace {

const QString kTable = QStringLiteral("PXLocalize1_6");
constexpr int kTileWidth = 52;
constexpr int kTileHeight = 32;
constexpr int kDocumentWidth = 488;
constexpr int kDocumentHeight = 1200;

QString tr16(const char* key, const char* defaultText)
{
    return PXWidgetResources::localizedString(QString::fromLatin1(key), kTable, QString::fromUtf8(defaultText));
}

}  // namespace

// ---------------------------------------------------------------------------
// PXLatexItem

PXLatexItem::PXLatexItem(const QString& imageName, QWidget* parent) : QWidget(parent), m_imageName(imageName)
{
    resize(kTileWidth, kTileHeight);
    auto* check = new QLabel(this);
    check->setPixmap(PXWidgetResources::pixmapNamed(QStringLiteral("formula_selected_icon"), QSize(12, 12)));
    // (40, 0) from the bottom left of the tile: its bottom-right corner.
    check->setGeometry(40, kTileHeight - 12, 12, 12);
    check->hide();
    m_selectImageView = check;
}

// Changes only the flag and the mark and tells no delegate, so reloadData() can set tiles from the
// list without editing that list in return.
void PXLatexItem::setIsSelect(bool select)
{
    m_isSelect = select;
    m_selectImageView->setVisible(select);
}

void PXLatexItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The flip comes first, so m_isSelect below already holds the new state: a tile that has just
    // become marked is reported as added.
    setIsSelect(!m_isSelect);
    if (m_delegate) {
        if (m_isSelect)
            m_delegate->addLatexWithSlectName(this, m_imageName);
        else
            m_delegate->deleteLatexWithDelectName(this, m_imageName);
    }
}

void PXLatexItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QPixmap pixmap = PXWidgetResources::pixmapNamed(m_imageName, size());
    if (!pixmap.isNull())
        p.drawPixmap(rect(), pixmap);
}

// ---------------------------------------------------------------------------
// PXLatexCellView

PXLatexCellView::PXLatexCellView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    m_label = new QLabel(this);
    m_label->setGeometry(8, 10, 200, 25);
    m_label->setFont(PXWidgetResources::systemFont(13));
    m_label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void PXLatexCellView::creatLatexCell()
{
    // latexImageArr and labelText must be filled in before this call. Tiles of an earlier call are
    // deleted below, so a second call rebuilds the section instead of adding to it.
    m_label->setText(labelText);
    qDeleteAll(m_items);
    m_items.clear();
    for (qsizetype i = 0; i < latexImageArr.size(); ++i) {
        auto* item = new PXLatexItem(latexImageArr[i], this);
        // Steps of 60 x 40 leave gaps of 8 between the 52 x 32 tiles. Index 9 gives column 1 and
        // row 1, so (68, 83); the eighth column ends at 8 + 7 * 60 + 52 = 480, inside the
        // section's 488.
        item->move(8 + int(i % 8) * 60, 43 + int(i / 8) * 40);
        item->setDelegate(this);
        // Qt does not show a child added to a parent that is already on screen, so a rebuild of a
        // visible section needs this.
        item->show();
        m_items.append(item);
    }
}

void PXLatexCellView::reloadData(const QStringList& names)
{
    for (PXLatexItem* item : m_items)
        item->setIsSelect(names.contains(item->imageName()));
}

void PXLatexCellView::addLatexWithSlectName(PXLatexItem*, const QString& name)
{
    if (m_delegate)
        m_delegate->addLatexWithSlectLatex(this, name);
}

void PXLatexCellView::deleteLatexWithDelectName(PXLatexItem*, const QString& name)
{
    if (m_delegate)
        m_delegate->deleteLatexWithDelectLatex(this, name);
}

// ---------------------------------------------------------------------------
// PXAllLatexWindowController

QStringList PXAllLatexWindowController::seriesNames(const QString& prefix, int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QString::number(i));
    return names;
}

PXAllLatexWindowController::PXAllLatexWindowController(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setFixedSize(490, 550);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(242, 242, 242));
    setPalette(pal);

    m_heading = new QLabel(tr16("allFormulas", "All formulas"), this);
    m_heading->setGeometry(16, 8, 300, 28);
    m_heading->setFont(PXWidgetResources::systemFont(15));

    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(1, 40, 488, 460);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Like overlay scrollers, the bar takes no room from the eight columns;
    // the wheel and the trackpad scroll.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgb(242, 242, 242); }"));
    auto* document = new QWidget;
    document->resize(kDocumentWidth, kDocumentHeight);
    document->setStyleSheet(QStringLiteral("background: rgb(242, 242, 242);"));

    // The document counts y up; its sections go to Qt at 1200 - (y + h), so
    // the templates lie at the top.
    struct Section {
        int y;
        int height;
        const char* key;
        const char* defaultTitle;
        QStringList series;
    };
    // The order must match templateView() to functionView(), which pick sections by index. Each
    // height has to hold its rows: 41 templates take six, the last ending at 43 + 5 * 40 + 32 =
    // 275 of 290.
    const Section sections[] = {
        {910, 290, "commonTemplate", "Common template", seriesNames(QStringLiteral("template"), 41)},
        {500, 410, "commonSymbol", "Common symbol", seriesNames(QStringLiteral("symbol"), 72)},
        {210, 290, "greekAlphabet", "Greek alphabet", seriesNames(QStringLiteral("greekAlphabet"), 48)},
        {0, 210, "function", "Function", seriesNames(QStringLiteral("function"), 30)},
    };
    for (int i = 0; i < 4; ++i) {
        const Section& s = sections[i];
        // The symbols, with y 500 and height 410, start at 1200 - 910 = 290, right where the
        // templates end.
        auto* view = new PXLatexCellView(QRect(0, kDocumentHeight - (s.y + s.height), kDocumentWidth, s.height), document);
        view->latexImageArr = s.series;
        view->labelText = tr16(s.key, s.defaultTitle);
        view->setDelegate(this);
        view->creatLatexCell();
        m_sections[size_t(i)] = view;
    }
    // The scroll area takes ownership of the document, which was created without a parent.
    m_scroll->setWidget(document);
    m_scroll->verticalScrollBar()->setValue(0);

    m_ok = new QPushButton(PXWidgetResources::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")),
                           this);
    m_ok->setGeometry(490 - 16 - 96, 550 - 12 - 32, 96, 32);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { doneChooseLatex(); });
}

PXAllLatexWindowController::~PXAllLatexWindowController() = default;

void PXAllLatexWindowController::getFileLatexItems(const QStringList& items)
{
    // Names without a tile, such as the add tile at element 0, mark nothing but stay in the list
    // and are posted again on OK.
    m_addedItems = items;
    for (PXLatexCellView* view : m_sections)
        view->reloadData(m_addedItems);
}

void PXAllLatexWindowController::doneChooseLatex()
{
    // Closing only hides the window, so the list is still there to post, and observers run with
    // the picker already gone from the screen.
    close();
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("addedItems"), QVariant(m_addedItems));
}

void PXAllLatexWindowController::addLatexWithSlectLatex(PXLatexCellView*, const QString& name)
{
    m_addedItems.append(name);
    if (logDebug) {
        qCDebug(lcAssistUi).noquote() << QStringLiteral("%1.addLatex(%2)").arg(QString::fromLatin1(metaObject()->className()), name);
        dumpLatexItems();
    }
}

void PXAllLatexWindowController::deleteLatexWithDelectLatex(PXLatexCellView*, const QString& name)
{
    // Takes out every copy of the name, so an unmarked tile cannot leave a duplicate behind in the
    // list.
    m_addedItems.removeAll(name);
    if (logDebug) {
        qCDebug(lcAssistUi).noquote() << QStringLiteral("%1.deleteLatex(%2)").arg(QString::fromLatin1(metaObject()->className()), name);
        dumpLatexItems();
    }
}

void PXAllLatexWindowController::dumpLatexItems() const
{
    const QString self = QString::fromLatin1(metaObject()->className());
    qCDebug(lcAssistUi).noquote() << QStringLiteral("%1.dumpLatexItems(%2)").arg(self, self);
    for (qsizetype i = 0; i < m_addedItems.size(); ++i)
        qCDebug(lcAssistUi).noquote() << QString::asprintf("\t-%02lu-:", static_cast<unsigned long>(i)) + m_addedItems[i];
}

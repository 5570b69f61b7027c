/*
 * Runs the symbol palette: a grid of named groups on the left and the chosen group's symbol tiles
 * on the right. m_latexDic mirrors the groups file, fileOrderArr holds the display order kept in
 * the user defaults, and latexItems is the working copy of the chosen group's names. Both grids
 * use this object as data source and delegate, so a change goes into these members first and a
 * reload then pulls it back through gridViewItemAtIndex(). Clicks on symbols, picker results and
 * presses in the window travel as notifications. Entry 0 of a group is the add tile, and index
 * checks throughout the code depend on that.
 */
#include "formulawidgets/assist/PXLatexNewView.h"

#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"
#include "formulawidgets/assist/PXAllLatexWindowController.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QXmlStreamWriter>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcAssistUi)

namespace {

const QString kLatexNewTable = QStringLiteral("PXLocalize1_6");
const QString kAddTile = QStringLiteral("formula_add_icon");
const QString kOrderKey = QStringLiteral("fileOrderArr");
const QColor kHighlight(71, 152, 247);
const QColor kBarColor(245, 246, 247);
constexpr double kRowHeight = 25;
constexpr int kTopBarHeight = 28;
constexpr int kGroupWidth = 150;

QString trLatexNew(const char* key, const char* defaultText)
{
    return PXWidgetResources::localizedString(QString::fromLatin1(key), kLatexNewTable, QString::fromUtf8(defaultText));
}

QStringList toStrings(const PropertyListValue& value)
{
    // Entries that are not strings are skipped, so a damaged group loses those entries and keeps
    // the others in order.
    QStringList out;
    for (const PropertyListValue& v : value.array)
        if (v.isString())
            out.append(v.string);
    return out;
}

QImage tileImage(const QString& name)
{
    return PXWidgetResources::pixmapNamed(name, QSize(104, 66)).toImage();
}

}  // namespace

// ---------------------------------------------------------------------------
// The groups file

QString PXLatexNewView::groupsFilePath()
{
    return Folders::documentsDirectory() + QStringLiteral("/latexClassify_1_8_0.plist");
}

PXLatexNewView::Groups PXLatexNewView::readGroups(bool* ok)
{
    Groups groups;
    // *ok is false when no dictionary could be read, which lets callers tell a missing or broken
    // file from one with no groups. The groups keep the file's order.
    const PropertyListValue file = PropertyList::readOrderedFile(groupsFilePath());
    *ok = file.isDict();
    if (!*ok)
        return groups;
    // If a name comes twice, the first entry wins, which keeps names unique for the lookups in
    // find().
    for (const auto& [name, value] : file.dict)
        if (!find(groups, name))
            groups.emplace_back(name, toStrings(value));
    return groups;
}

// Looks a group up by exact name and returns null if there is none. The pointer aims into `groups`
// itself: writing through it edits the group, and it must not be used after that entry has been
// erased.
QStringList* PXLatexNewView::find(Groups& groups, const QString& name)
{
    for (auto& [key, value] : groups)
        if (key == name)
            return &value;
    return nullptr;
}

bool PXLatexNewView::writeGroups(const Groups& groups) const
{
    // Written whole through a temporary file, in the order the groups came.
    QSaveFile file(groupsFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    // A negative indent makes QXmlStreamWriter indent with tabs.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("dict"));
    for (const auto& [name, items] : groups) {
        xml.writeTextElement(QStringLiteral("key"), name);
        xml.writeStartElement(QStringLiteral("array"));
        for (const QString& item : items)
            xml.writeTextElement(QStringLiteral("string"), item);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Only commit() replaces the real file. On an earlier return or an XML error the temporary
    // file is discarded and the previous groups stay on disk, which is why callers can treat false
    // as "nothing changed".
    return !xml.hasError() && file.commit();
}

// ---------------------------------------------------------------------------
// Start

PXLatexNewView::PXLatexNewView(QWidget* parent) : QWidget(parent)
{
    resize(460, 180);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBarColor);
    setPalette(pal);
    // The order matters: setUpGrids() needs the widgets made here, and once it makes this object
    // the data source the grids may ask for rows, so the groups are loaded in between.
    // reloadLatex() then shows the first group.
    setUpViews();
    loadLatexFile();
    setUpGrids();
    reloadLatex();
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("addedItems"), QVariant(), this,
                                                    [this](const Notification& n) {
                                                        updateLatexItems(n.object.toStringList());
                                                    });
    m_latexFileName->setText(fileOrderArr.isEmpty() ? QString() : fileOrderArr.first());
}

PXLatexNewView::~PXLatexNewView()
{
    // The grids are child widgets and die in the QWidget destructor, when this part of the object
    // no longer exists. Detaching them first keeps them from calling back into it.
    m_latexListView->setDataSource(nullptr);
    m_latexListView->setDelegate(nullptr);
    m_latexFileGridView->setDataSource(nullptr);
    m_latexFileGridView->setDelegate(nullptr);
    // The picker was created without a parent, so nothing else deletes it.
    delete m_latexWC;
}

void PXLatexNewView::setUpViews()
{
    auto* bar = new QWidget(this);
    bar->setGeometry(0, 0, width(), kTopBarHeight);
    m_sysGroupLabel = new QLabel(trLatexNew("symbolGrouping", "Symbol grouping"), bar);
    m_sysGroupLabel->setGeometry(8, 6, 110, 16);
    m_sysGroupLabel->setFont(PXWidgetResources::systemFont(12));
    m_addButton = new QPushButton(QStringLiteral("+"), bar);
    m_addButton->setGeometry(kGroupWidth - 26, 4, 20, 20);
    m_addButton->setFlat(true);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addLatexFile(); });
    m_latexFileName = new QLabel(bar);
    m_latexFileName->setGeometry(kGroupWidth + 10, 6, 180, 16);
    m_latexFileName->setFont(PXWidgetResources::systemFont(12));
    m_editorButton = new QPushButton(trLatexNew("formulaEdit", "Edit"), bar);
    m_editorButton->setGeometry(width() - 96, 3, 56, 22);
    connect(m_editorButton, &QPushButton::clicked, this, [this] { editingLatex(); });
    m_fixedButton = new QPushButton(bar);
    m_fixedButton->setGeometry(width() - 32, 4, 20, 20);
    m_fixedButton->setFlat(true);
    m_pinImage = QStringLiteral("formula_fixed_icon");
    m_fixedButton->setIcon(PXWidgetResources::imageNamed(m_pinImage));
    connect(m_fixedButton, &QPushButton::clicked, this, [this] { viewFixed(); });

    m_fileScrollView = new QScrollArea(this);
    m_fileScrollView->setGeometry(0, kTopBarHeight, kGroupWidth, height() - kTopBarHeight);
    m_latexScrollView = new QScrollArea(this);
    m_latexScrollView->setGeometry(kGroupWidth + 1, kTopBarHeight, width() - kGroupWidth - 1,
                                   height() - kTopBarHeight);
    for (QScrollArea* area : {m_fileScrollView, m_latexScrollView}) {
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_latexListView = new DWGridView;
    m_latexScrollView->setWidget(m_latexListView);
    m_latexFileGridView = new DWGridView;
    m_fileScrollView->setWidget(m_latexFileGridView);
    // A click on the palette leaves the keyboard with the node being
    // edited, so that typing goes on in the formula a symbol went into.
    for (QWidget* w : std::initializer_list<QWidget*>{m_fileScrollView, m_latexScrollView, m_latexListView,
                                                      m_latexFileGridView, m_addButton, m_editorButton, m_fixedButton})
        w->setFocusPolicy(Qt::NoFocus);

    // One editor serves all group rows. It has no parent until openNameEditor() puts it inside the
    // row being renamed.
    m_selectTextField = new QLineEdit;
    m_selectTextField->hide();
    connect(m_selectTextField, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });

    m_rightClickMenu = new QMenu(this);
    QAction* add = m_rightClickMenu->addAction(trLatexNew("latex_view_new_group", "New Group"));
    // The menu actions only raise a flag. The work waits for
    // gridViewDidActivateContextMenuWithIndexes(), where the grid can tell which row the menu was
    // opened on.
    connect(add, &QAction::triggered, this, [this] { isAddNewItem = true; });
    QAction* del = m_rightClickMenu->addAction(trLatexNew("latex_view_del_group", "Delete Group"));
    connect(del, &QAction::triggered, this, [this] { isDelete = true; });

    m_dragImageView = new QLabel(this);
    m_dragImageView->setStyleSheet(
        QStringLiteral("background: rgb(220, 220, 220); border: 1px solid rgb(200, 200, 220);"));
    m_dragImageView->hide();
    m_dragLabel = new QLabel(this);
    m_dragLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    m_dragLabel->hide();
    // The shade and the drop line are children of the viewport and not of the grid, so their
    // positions must allow for scrolling. They ignore the mouse so that they cannot catch events
    // meant for the rows under them.
    m_cellShadeView = new QWidget(m_fileScrollView->viewport());
    m_cellShadeView->setStyleSheet(QStringLiteral("background: rgba(87, 193, 248, 0.3);"));
    m_cellShadeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cellShadeView->hide();
    m_cellDragLine = new QWidget(m_fileScrollView->viewport());
    m_cellDragLine->setStyleSheet(QStringLiteral("background: blue;"));
    m_cellDragLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cellDragLine->hide();
}

void PXLatexNewView::setUpGrids()
{
    // Both layouts must exist before the grids get their data source below, because
    // gridViewItemAtIndex() builds its items from them.
    m_defaultLayout = DWGridViewItemLayout::defaultLayout();
    m_defaultLayout->visibleContentMask = 1;
    m_defaultLayout->contentInset = 4;
    m_defaultLayout->backgroundColor = Qt::transparent;
    m_listDefaultLayout = DWGridViewItemLayout::defaultLayout();
    m_listDefaultLayout->visibleContentMask = 2;
    m_listDefaultLayout->contentInset = 0;
    m_listDefaultLayout->backgroundColor = Qt::transparent;
    m_listDefaultLayout->itemTitleTextAttributes.font = PXWidgetResources::systemFont(12);
    m_listDefaultLayout->itemTitleTextAttributes.foregroundColor = Qt::black;
    m_listDefaultLayout->itemTitleTextAttributes.alignment = Qt::AlignLeft;

    const struct {
        DWGridView* grid;
        QScrollArea* area;
        QSizeF cell;
    } grids[] = {{m_latexListView, m_latexScrollView, QSizeF(57, 37)},
                 {m_latexFileGridView, m_fileScrollView, QSizeF(120, kRowHeight)}};
    for (const auto& g : grids) {
        g.grid->setItemSize(g.cell);
        g.grid->setIsDraging(true);
        g.grid->setIsCanDelay(false);
        g.grid->setBackgroundColor(Qt::white);
        g.grid->setDataSource(this);
        g.grid->setDelegate(this);
    }
    m_latexFileGridView->setItemContextMenu(m_rightClickMenu);
    fitGrids();
}

void PXLatexNewView::fitGrids()
{
    // Each grid keeps its scroll view's width (the scroll views have no
    // scrollers and no frame, so the clip is the scroll view).
    for (auto [grid, area] : {std::pair{m_latexListView, m_latexScrollView}, std::pair{m_latexFileGridView, m_fileScrollView}}) {
        const QSize clip = area->size();
        const QRectF f = grid->frame();
        // The grid is reloaded only when its width changes, since the width decides how many
        // columns fit. The height is kept but never set below the visible area; a change of height
        // alone does nothing here.
        if (qRound(f.width()) != clip.width()) {
            grid->setFrame(QRectF(0, 0, clip.width(), std::max<double>(f.height(), clip.height())));
            grid->reloadData();
        }
    }
}

void PXLatexNewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitGrids();
    installClickWatch();
}

void PXLatexNewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitGrids();
}

// ---------------------------------------------------------------------------
// Loading and saving

void PXLatexNewView::loadLatexFile()
{
    bool ok = false;
    Groups groups = readGroups(&ok);
    // Without a readable groups file the four standard groups are built and saved, which sets the
    // order as well.
    if (ok) {
        m_latexDic = std::move(groups);
        loadFileOrderArr();
        return;
    }
    saveLatexItemWithOutLatex();
}

void PXLatexNewView::loadFileOrderArr()
{
    UserDefaults& defaults = UserDefaults::standard();
    // A saved order is used as it stands and is not compared with m_latexDic, so it may name a
    // group that is not there. Code that looks groups up by such a name must cope with null from
    // find().
    if (defaults.contains(kOrderKey)) {
        fileOrderArr.clear();
        for (const QVariant& v : defaults.arrayForKey(kOrderKey))
            fileOrderArr.append(v.toString());
        return;
    }
    fileOrderArr.clear();
    for (const auto& entry : m_latexDic)
        fileOrderArr.append(entry.first);
    saveFileOrderArr();
}

void PXLatexNewView::saveFileOrderArr()
{
    UserDefaults::standard().setObject(kOrderKey, QVariant(QVariantList(fileOrderArr.begin(), fileOrderArr.end())));
}

void PXLatexNewView::saveLatexItemWithOutLatex()
{
    // Each group starts with the add tile, so symbols begin at index 1: the 41 templates give a
    // list of 42 entries.
    QStringList series[4] = {{kAddTile}, {kAddTile}, {kAddTile}, {kAddTile}};
    const char* const keys[4] = {"template", "symbol", "greekAlphabet", "function"};
    const int counts[4] = {41, 72, 48, 30};
    const PropertyListValue order =
        PropertyList::readOrderedFile(Bundle::pathForResource(QStringLiteral("latexListOrder"), QStringLiteral("plist")));
    // A bundled order list replaces the numbered series completely. If it lacks one of the four
    // keys, that group gets the add tile and nothing else.
    if (order.isDict() && !order.dict.empty()) {
        for (int i = 0; i < 4; ++i)
            if (const PropertyListValue* v = order.value(QString::fromLatin1(keys[i])); v && v->isArray())
                series[i] += toStrings(*v);
    } else {
        for (int i = 0; i < 4; ++i)
            series[i] += PXAllLatexWindowController::seriesNames(QString::fromLatin1(keys[i]), counts[i]);
    }
    const QString names[4] = {trLatexNew("commonTemplate", "Common template"), trLatexNew("commonSymbol", "Common symbol"),
                              trLatexNew("greekAlphabet", "Greek alphabet"), trLatexNew("function", "Function")};
    bool ok = false;
    Groups groups = readGroups(&ok);
    for (int i = 0; i < 4; ++i) {
        // Only the four standard groups are overwritten; other groups already read from the file
        // are written back with them.
        if (QStringList* existing = find(groups, names[i]))
            *existing = series[i];
        else
            groups.emplace_back(names[i], series[i]);
    }
    // Memory and order take the new groups only after the file is written.
    if (writeGroups(groups)) {
        m_latexDic = std::move(groups);
        fileOrderArr = QStringList(std::begin(names), std::end(names));
        saveFileOrderArr();
    }
    // Set even when the write failed. With an empty order reloadLatex() returns early and leaves
    // this list alone, so the templates can still be shown.
    latexItems = series[0];
}

// Stores latexItems as the contents of the highlighted group, or of the first group if no row is
// highlighted. The row's index is looked up in fileOrderArr, so it must be current, and latexItems
// must already hold that group's names. The symbol grid is reloaded only after a successful write.
void PXLatexNewView::saveLatexItems()
{
    const qint64 index = m_selectItem ? m_selectItem->index() : 0;
    if (index < 0 || index >= fileOrderArr.size())
        return;
    Groups groups = m_latexDic;
    const QString& name = fileOrderArr[index];
    if (QStringList* existing = find(groups, name))
        *existing = latexItems;
    else
        groups.emplace_back(name, latexItems);
    m_latexDic = groups;
    if (writeGroups(m_latexDic))
        m_latexListView->reloadData();
}

// Receives the picker's complete list, add tile included, and replaces the current group with it;
// nothing is merged.
void PXLatexNewView::updateLatexItems(const QStringList& items)
{
    latexItems = items;
    saveLatexItems();
}

void PXLatexNewView::reloadLatex()
{
    // Nothing is reloaded without groups, and latexItems stays as it was. Otherwise the first
    // group in display order becomes the shown one, whichever was shown before.
    if (fileOrderArr.isEmpty())
        return;
    if (const QStringList* items = find(m_latexDic, fileOrderArr.first()))
        latexItems = *items;
    else
        latexItems.clear();
    m_latexFileGridView->reloadData();
    m_latexListView->reloadData();
}

// ---------------------------------------------------------------------------
// Tiles

qint64 PXLatexNewView::gridViewNumberOfItemsInSection(DWGridView* grid, qint64)
{
    return grid == m_latexListView ? latexItems.size() : fileOrderArr.size();
}

// Supplies group rows for the left grid and symbol tiles for the right one. Items are recycled, so
// everything that can differ between two uses is set again each time: title, colours, image,
// index, delegate and delete state.
DWGridViewItemBase* PXLatexNewView::gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64)
{
    if (grid == m_latexFileGridView) {
        const QString identifier = QStringLiteral("latexClassify");
        auto* item = qobject_cast<DWGridViewItem*>(grid->dequeueReusableItemWithIdentifier(identifier));
        // The highlighted row is still tracked through m_selectItem, so it is not reused for
        // another group; a new row is made instead.
        if (!item || item == m_selectItem)
            item = new DWGridViewItem(m_listDefaultLayout, identifier);
        const QString name = fileOrderArr.value(index);
        item->setItemTitle(name);
        NSView::setBackgroundColor(item, std::nullopt);
        if (QLabel* title = item->contentLabel()) {
            title->setFont(PXWidgetResources::systemFont(12));
            title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            title->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        }
        // An empty selection, as at the start or after a group was deleted, makes the first row
        // the chosen one.
        if (selectItemText.isEmpty() && index == 0)
            selectItemText = name;
        if (name == selectItemText) {
            // chooseGroup() and saveLatexItems() read the index from the highlighted item, so it
            // is set before the item becomes m_selectItem.
            item->setIndex(index);
            highlight(item);
        }
        return item;
    }
    const QString identifier = QStringLiteral("latexIndentfier");
    auto* item = qobject_cast<DWGridViewItem*>(grid->dequeueReusableItemWithIdentifier(identifier));
    if (!item)
        item = new DWGridViewItem(m_defaultLayout, identifier);
    item->setIsSkin(false);
    item->setLatexIndex(index);
    NSView::setBackgroundColor(item, std::nullopt);
    if (index == 0) {
        // The add tile's image name is itself localized. If no such image exists, the image named
        // by the list's first entry is used.
        QImage add = tileImage(PXWidgetResources::localizedString(kAddTile, kLatexNewTable, QStringLiteral("formula_add_icon_en")));
        if (add.isNull())
            add = tileImage(latexItems.value(0));
        item->setItemImage(add);
        item->setIsDeleteLatex(false);
        item->setImgViewColor(std::nullopt);
        // Without a delegate the add tile cannot ask to be deleted, not even in edit mode.
        item->setDelegate(nullptr);
    } else {
        item->setDelegate(this);
        item->setImgViewColor(QColor(249, 249, 249));
        item->setIsDeleteLatex(latexIsEditing);
        item->setItemImage(tileImage(latexItems.value(index)));
    }
    return item;
}

// Moves the highlight, so at most one row carries it: the old row gets its plain colours back
// before the new one is coloured. Null just clears the highlight and leaves m_selectItem empty.
void PXLatexNewView::highlight(DWGridViewItem* item)
{
    if (m_selectItem && m_selectItem != item) {
        NSView::setBackgroundColor(m_selectItem, std::nullopt);
        if (m_selectItem->contentLabel())
            m_selectItem->contentLabel()->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    m_selectItem = item;
    if (!item)
        return;
    NSView::setBackgroundColor(item, kHighlight);
    if (item->contentLabel())
        item->contentLabel()->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
}

// ---------------------------------------------------------------------------
// Choosing

void PXLatexNewView::chooseGroup(qint64 index)
{
    // An open name editor is committed before anything else, because latexListItemRename() works
    // on renameIndex, which may change below. Hiding it first makes controlTextDidEndEditing()
    // return at once if the editor also reports the end of editing.
    if (m_selectTextField->isVisible()) {
        m_selectTextField->hide();
        latexListItemRename(m_selectTextField->text());
    }
    if (index < 0 || index >= fileOrderArr.size())
        return;
    const QList<DWGridViewItemBase*> selected = m_latexFileGridView->selectedItems();
    // A click on the group that is already chosen starts a rename and leaves the symbol list
    // alone.
    if (m_selectItem && m_selectItem->index() == index && !selected.isEmpty()) {
        renameIndex = index;
        auto* first = qobject_cast<DWGridViewItem*>(selected.first());
        if (first && first != m_selectItem)
            highlight(first);
        if (m_selectItem && m_selectItem->contentLabel())
            openNameEditor(m_selectItem, m_selectItem->contentLabel()->geometry());
        return;
    }
    selectItemText = fileOrderArr[index];
    DWGridViewItem* chosen = nullptr;
    for (DWGridViewItemBase* base : selected)
        if (auto* item = qobject_cast<DWGridViewItem*>(base); item && item->itemTitle() == selectItemText)
            chosen = item;
    // The grid's selection may not hold a row with this title yet, so the visible item at the
    // index is tried next. It can be null too, which highlight() accepts.
    if (!chosen)
        chosen = qobject_cast<DWGridViewItem*>(m_latexFileGridView->visibleItemAtIndex(index));
    highlight(chosen);
    m_latexFileName->setText(selectItemText);
    const QStringList* items = find(m_latexDic, selectItemText);
    // A group that is in the order but not in memory shows as an empty list, without even the add
    // tile.
    latexItems = items ? *items : QStringList();
    m_latexListView->reloadData();
}

void PXLatexNewView::openNameEditor(DWGridViewItem* item, const QRect& frame)
{
    isDoAddNewFile = true;
    m_selectTextField->setParent(item);
    // Reparenting a widget hides it in Qt, so the editor has to be shown again after it moved into
    // the row. The whole name is selected so that typing replaces it.
    m_selectTextField->setText(item->itemTitle());
    m_selectTextField->setGeometry(frame);
    m_selectTextField->show();
    m_selectTextField->setFocus();
    m_selectTextField->selectAll();
}

void PXLatexNewView::controlTextDidEndEditing()
{
    // QLineEdit reports the end of editing on Return and again when it loses focus. Hiding the
    // editor on the first report makes the second one stop here, so a rename is tried once.
    if (!m_selectTextField->isVisible())
        return;
    m_selectTextField->hide();
    latexListItemRename(m_selectTextField->text());
}

void PXLatexNewView::gridViewDidClickItemAtIndex(DWGridView* grid, qint64 index, qint64)
{
    if (grid == m_latexFileGridView) {
        chooseGroup(index);
        return;
    }
    if (index == 0)
        popNewLatexWC();
    else
        getLatexWithIndex(index);
}

void PXLatexNewView::gridViewDidSelectItemAtIndex(DWGridView* grid, qint64 index, qint64)
{
    // Acts only on the selection that follows addNewFile(); isDoAddBtn is cleared at the end so
    // that ordinary selections do not open the name editor.
    if (grid != m_latexFileGridView || !isDoAddBtn)
        return;
    renameIndex = index;
    DWGridViewItem* named = nullptr;
    // selectItemText was set to the new group's name by lastFileIsediting() before it selected the
    // row, so the title identifies the right item.
    for (DWGridViewItemBase* base : grid->selectedItems())
        if (auto* item = qobject_cast<DWGridViewItem*>(base); item && item->itemTitle() == selectItemText)
            named = item;
    if (!named)
        named = qobject_cast<DWGridViewItem*>(grid->visibleItemAtIndex(index));
    if (named) {
        highlight(named);
        m_latexFileName->setText(selectItemText);
        openNameEditor(named, QRect(5, 3, int(grid->frame().width()) - 10, 19));
    }
    isDoAddBtn = false;
}

void PXLatexNewView::getLatexWithIndex(qint64 index)
{
    if (index <= 0 || index >= latexItems.size())
        return;
    // The table from symbol name to formula is read on the first click and kept for the life of
    // the palette.
    if (!m_latexPlistLoaded) {
        m_latexPlistDic =
            PropertyList::readFile(Bundle::pathForResource(QStringLiteral("latexNewList"), QStringLiteral("plist")))
                .toMap();
        m_latexPlistLoaded = true;
    }
    const auto it = m_latexPlistDic.constFind(latexItems[index]);
    // A symbol that is missing from the table is still posted, with a null value, so observers
    // must be ready for that.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("latexViewFormula"),
                                                         it == m_latexPlistDic.constEnd() ? QVariant() : it.value());
}

void PXLatexNewView::popNewLatexWC()
{
    if (!m_latexWC) {
        m_latexWC = new PXAllLatexWindowController;
        m_latexWC->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        // Centred over the window that holds the palette: (245, 275) is half of the picker's 490 x
        // 550. This happens only on creation, so later openings keep the place the user moved it
        // to.
        if (const QWidget* w = window(); w && w != this)
            m_latexWC->move(w->geometry().center() - QPoint(245, 275));
    }
    m_latexWC->show();
    m_latexWC->raise();
    m_latexWC->activateWindow();
    // Loaded on every opening, which discards marks left from a picker closed without OK and picks
    // up changes made in the palette.
    m_latexWC->getFileLatexItems(latexItems);
}

// ---------------------------------------------------------------------------
// Edit mode and pin

void PXLatexNewView::editingLatex()
{
    latexIsEditing = !latexIsEditing;
    m_editorButton->setText(latexIsEditing ? trLatexNew("dropOut", "Quit") : trLatexNew("formulaEdit", "Edit"));
    // The reload passes latexIsEditing to the tiles, which is how their delete state appears and
    // goes.
    m_latexListView->reloadData();
}

void PXLatexNewView::deleteDWGridViewItem(DWGridViewItem* item)
{
    const qint64 index = item->latexIndex();
    if (index >= 0 && index < latexItems.size())
        latexItems.removeAt(index);
    // After a successful write this reloads the grid, which gives the tiles behind the removed one
    // their new indexes for the next deletion.
    saveLatexItems();
}

PXAllLatexWindowController* PXLatexNewView::latexWC() const
{
    return m_latexWC;
}

void PXLatexNewView::viewFixed()
{
    isFixed = !isFixed;
    m_pinImage = isFixed ? QStringLiteral("formula_keypad_fixed_cancel_icon") : QStringLiteral("formula_fixed_icon");
    m_fixedButton->setIcon(PXWidgetResources::imageNamed(m_pinImage));
}

// Unpins and also hides the palette, unlike viewFixed(), which only switches the pin and its icon.
void PXLatexNewView::cancleFixed()
{
    isFixed = false;
    hide();
    m_pinImage = QStringLiteral("formula_fixed_icon");
    m_fixedButton->setIcon(PXWidgetResources::imageNamed(m_pinImage));
}

// ---------------------------------------------------------------------------
// Groups: new, rename, delete

void PXLatexNewView::gridViewDidActivateContextMenuWithIndexes(DWGridView* grid, const DWIndexSet&, qint64)
{
    // Fetched before the flags are handled because deleteClassification() takes its row from
    // selectIndex. Each flag is cleared after use, or the next menu would repeat the action.
    selectIndex = grid->selectIndex();
    if (isDelete) {
        deleteClassification();
        grid->setAllowsMultipleSelection(false);
        isDelete = false;
    }
    if (isAddNewItem) {
        addNewFile();
        isAddNewItem = false;
    }
}

void PXLatexNewView::addLatexFile() { addNewFile(); }

void PXLatexNewView::addNewFile()
{
    // A group that could not be written is not added, and no name editor
    // opens on the last existing group as if it were the new one.
    if (!creatNewLatexFile())
        return;
    getLatexData();
    m_latexFileGridView->reloadData();
    // Set before lastFileIsediting() selects the new row, since gridViewDidSelectItemAtIndex()
    // opens the name editor only while this flag is on.
    isDoAddBtn = true;
    m_latexFileGridView->setAllowsMultipleSelection(false);
    lastFileIsediting();
}

bool PXLatexNewView::creatNewLatexFile()
{
    bool ok = false;
    Groups groups = readGroups(&ok);
    const QString prefix = trLatexNew("formulaList", "Formula list");
    fileNum = 1;
    // Finds the lowest free number: with "Formula list1" and "Formula list3" in the file, the new
    // group becomes "Formula list2". The search runs on the file's groups, not on those in memory.
    while (find(groups, prefix + QString::number(fileNum)))
        ++fileNum;
    const QString name = prefix + QString::number(fileNum);
    groups.emplace_back(name, QStringList{kAddTile});
    if (!writeGroups(groups))
        return false;
    fileOrderArr.append(name);
    saveFileOrderArr();
    return true;
}

// Reads the groups back from the file, so m_latexDic gains the group that creatNewLatexFile()
// wrote there but did not add in memory.
void PXLatexNewView::getLatexData()
{
    bool ok = false;
    m_latexDic = readGroups(&ok);
    saveFileOrderArr();
}

void PXLatexNewView::lastFileIsediting()
{
    // Scrolled to the end first, so the new row is in view when the select callback looks for its
    // visible item.
    if (QScrollArea* area = m_fileScrollView)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    if (fileOrderArr.isEmpty())
        return;
    // The name must be in place before the row is selected, because the callback matches rows by
    // it.
    selectItemText = fileOrderArr.last();
    m_latexFileGridView->selectItemAtIndex(fileOrderArr.size() - 1);
    const QStringList* items = find(m_latexDic, selectItemText);
    latexItems = items ? *items : QStringList();
    m_latexListView->reloadData();
}

void PXLatexNewView::latexListItemRename(const QString& newName)
{
    if (renameIndex < 0 || renameIndex >= fileOrderArr.size())
        return;
    const QString oldName = fileOrderArr[renameIndex];
    // Names are the only key to a group, so a name already used in the order or in memory is
    // refused, and an unchanged one needs no write.
    if (newName == oldName || fileOrderArr.contains(newName) || find(m_latexDic, newName))
        return;
    // The row shows the new name at once and gets the old one back below if the file could not be
    // written.
    if (m_selectItem)
        m_selectItem->setItemTitle(newName);
    if (fileRenameWithNewName(oldName, newName)) {
        // Replaced in place, so the row keeps its position even though the group moves to the end
        // of the stored groups.
        fileOrderArr[renameIndex] = newName;
        saveFileOrderArr();
        if (selectItemText == oldName)
            selectItemText = newName;
        m_latexFileName->setText(newName);
    } else if (m_selectItem) {
        m_selectItem->setItemTitle(oldName);
    }
}

bool PXLatexNewView::fileRenameWithNewName(const QString& oldName, const QString& newName)
{
    // Memory follows the file only once the file is written.
    Groups groups = m_latexDic;
    const QStringList* items = find(groups, oldName);
    // Copied out before the old entry is erased, since `items` points into it. The new entry goes
    // to the end; what the user sees follows fileOrderArr, not this order.
    const QStringList moved = items ? *items : QStringList();
    std::erase_if(groups, [&](const auto& e) { return e.first == oldName; });
    groups.emplace_back(newName, moved);
    if (!writeGroups(groups))
        return false;
    m_latexDic = std::move(groups);
    return true;
}

void PXLatexNewView::deleteClassification()
{
    if (selectIndex < 0 || selectIndex >= fileOrderArr.size())
        return;
    const QString name = fileOrderArr[selectIndex];
    Groups groups = m_latexDic;
    std::erase_if(groups, [&](const auto& e) { return e.first == name; });
    // Nothing in memory or in the order has changed yet, so a failed write leaves the group fully
    // in place.
    if (!writeGroups(groups))
        return;
    m_latexDic = std::move(groups);
    fileOrderArr.removeAll(name);
    saveFileOrderArr();
    // Both are cleared before the reload, so gridViewItemAtIndex() picks the first row as the
    // chosen one, matching the symbols that reloadLatex() loads.
    m_selectItem = nullptr;
    selectItemText.clear();
    m_latexFileGridView->reloadData();
    m_latexListView->reloadData();
    reloadLatex();
    m_latexFileName->setText(fileOrderArr.isEmpty() ? QString() : fileOrderArr.first());
}

// ---------------------------------------------------------------------------
// Drags

QPointF PXLatexNewView::groupGridPoint(QPointF windowPoint, bool* inside) const
{
    const QPoint inGrid = m_latexFileGridView->mapFrom(window(), windowPoint.toPoint());
    const QPointF p(inGrid.x() + (windowPoint.x() - std::trunc(windowPoint.x())),
                    inGrid.y() + (windowPoint.y() - std::trunc(windowPoint.y())));
    // Inside the grid and within the part of it the scroll view shows.
    const QPoint inClip = m_fileScrollView->viewport()->mapFrom(window(), windowPoint.toPoint());
    *inside = m_latexFileGridView->rect().contains(inGrid) && m_fileScrollView->viewport()->rect().contains(inClip);
    return p;
}

// Returns the row border nearest to y, where a dragged group would land. Rows are 25 high and the
// switch comes at mid-row: 12 gives 0, 13 and 37 give 25, and 38 gives trunc(25.5 / 25) + 1 = 2
// rows, so 50.
double PXLatexNewView::groupDropLineY(double y)
{
    const double ty = std::trunc(y);
    if (ty < 13)
        return 0;
    return (std::trunc((ty - 12.5) / kRowHeight) + 1) * kRowHeight;
}

// Follows a drag and draws its feedback. A symbol moves as a picture and shades the group row
// under it, while a group moves as a text label with a line at the border where it would be
// inserted. The floating widgets use palette coordinates, the shade and the line those of the
// scroll view's viewport.
void PXLatexNewView::gridViewGetLocationOfWindow(DWGridView* grid, QPointF location, DWGridViewItemBase* item)
{
    bool inside = false;
    const QPointF p = groupGridPoint(location, &inside);
    const QPoint inPalette = mapFrom(window(), location.toPoint());
    if (grid == m_latexListView) {
        auto* tile = qobject_cast<DWGridViewItem*>(item);
        if (!tile || tile->latexIndex() == 0 || latexItems.value(tile->latexIndex()) == kAddTile)
            return;
        m_dragItem = item;
        m_dragImageView->setPixmap(QPixmap::fromImage(tile->itemImage()).scaled(item->size()));
        m_dragImageView->setGeometry(QRect(inPalette, item->size()));
        m_dragImageView->show();
        m_dragImageView->raise();
        if (inside) {
            // At y 60 the row is 60 / 25 = 2, so the shade starts 50 below the grid's top. That
            // top is mapped into the viewport and so goes negative once the list is scrolled.
            const int row = int(std::trunc(p.y())) / int(kRowHeight);
            const QPoint origin = m_latexFileGridView->mapTo(m_fileScrollView->viewport(), QPoint(0, 0));
            m_cellShadeView->setGeometry(origin.x(), origin.y() + row * int(kRowHeight), 150, int(kRowHeight));
            m_cellShadeView->show();
            m_cellShadeView->raise();
        } else {
            m_cellShadeView->hide();
        }
        return;
    }
    auto* tile = qobject_cast<DWGridViewItem*>(item);
    m_dragItem = item;
    m_dragLabel->setText(tile ? tile->itemTitle() : QString());
    m_dragLabel->setGeometry(QRect(inPalette, item->size()));
    m_dragLabel->show();
    m_dragLabel->raise();
    if (inside) {
        const QPoint origin = m_latexFileGridView->mapTo(m_fileScrollView->viewport(), QPoint(0, 0));
        m_cellDragLine->setGeometry(origin.x(), origin.y() + int(groupDropLineY(p.y())), item->width(), 2);
        m_cellDragLine->show();
        m_cellDragLine->raise();
    } else {
        m_cellDragLine->hide();
    }
}

// Finishes a drag. A symbol dropped on a group is copied there and also stays in its own group; a
// dropped group changes its place in the order. The feedback widgets are hidden before any check,
// so a refused drop leaves nothing on screen.
void PXLatexNewView::gridViewDragItemWithIndex(DWGridView* grid, qint64 start, qint64, QPointF endPoint)
{
    bool inside = false;
    const QPointF p = groupGridPoint(endPoint, &inside);
    if (grid == m_latexListView) {
        m_cellShadeView->hide();
        m_dragImageView->hide();
        // The add tile never moves; an index past the list names no symbol.
        if (start <= 0 || start >= latexItems.size() || !inside)
            return;
        const qint64 row = qint64(std::trunc(p.y())) / qint64(kRowHeight);
        if (row < 0 || row >= fileOrderArr.size())
            return;
        const QString group = fileOrderArr[row];
        const QString image = latexItems[start];
        bool ok = false;
        Groups file = readGroups(&ok);
        // A group named by the order but missing from the file starts as a
        // new group does, with the add tile at its head, so that the symbol
        // dropped on it is a symbol and not the tile that opens the picker.
        QStringList items = ok && find(file, group) ? *find(file, group) : QStringList{kAddTile};
        // A group holds a symbol once, so a drop on a group that has it, including the one it came
        // from, changes nothing.
        if (items.contains(image))
            return;
        items.append(image);
        Groups groups = m_latexDic;
        if (QStringList* existing = find(groups, group))
            *existing = items;
        else
            groups.emplace_back(group, items);
        m_latexDic = groups;
        writeGroups(m_latexDic);
        return;
    }
    m_cellDragLine->hide();
    m_dragLabel->hide();
    if (start < 0 || start >= fileOrderArr.size() || !inside)
        return;
    const double ty = std::trunc(p.y());
    // Uses the same rounding as groupDropLineY(), so the group lands where the line was drawn.
    // With ty 60, t is trunc(47.5 / 25) = 1 and the insertion index is 2, matching the line at 50.
    const qint64 t = ty < 13 ? 0 : qint64(std::trunc((ty - 12.5) / kRowHeight));
    const qint64 insertion = ty < 13 ? 0 : t + 1;
    if (insertion > fileOrderArr.size())
        return;
    fileOrderArr.insert(insertion, fileOrderArr[start]);
    // The copy goes in before the original comes out, so an original behind the copy has moved up
    // by one. Moving A in A B C D with t = 1 gives A B A C D, and removing index 0 leaves B A C D.
    // Moving D with t = 0 gives A D B C D, and removing index 4 leaves A D B C.
    fileOrderArr.removeAt(t <= start ? start + 1 : start);
    saveFileOrderArr();
    m_latexFileGridView->reloadData();
}

void PXLatexNewView::mouseReleaseEvent(QMouseEvent* event)
{
    // Clears the dragged picture for a release that reaches the palette itself.
    m_dragImageView->hide();
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// Click watch

void PXLatexNewView::installClickWatch()
{
    // Showing the palette again must not install the filter twice; m_watchedWindow only serves as
    // the mark that it is in place.
    if (m_watchedWindow)
        return;
    m_watchedWindow = this;
    qApp->installEventFilter(this);
}

bool PXLatexNewView::eventFilter(QObject* watched, QEvent* event)
{
    // Every left press reaches the window before any widget: one report per
    // press, in window coordinates; the press goes on unchanged.
    if (event->type() == QEvent::MouseButtonPress && window()->windowHandle() &&
        watched == window()->windowHandle()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPointF inWindow = mouse->position();
            const QRect frameInWindow(mapTo(window(), QPoint(0, 0)), size());
            // While the palette is hidden, every left press in its window counts as outside.
            const bool in = isVisible() && frameInWindow.contains(inWindow.toPoint());
            NotificationCenter::defaultCenter().postNotification(
                in ? QStringLiteral("pointInRect") : QStringLiteral("pointNotInRect"), QVariant(inWindow));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Unused helpers kept for the palette's own debugging

QStringList PXLatexNewView::getScienceLatexItem() const
{
    return PXAllLatexWindowController::seriesNames(QStringLiteral("part_2_"), 85);
}

void PXLatexNewView::dumpLatexItems() const
{
    // The lines also need the debug level of the logging category enabled, since its default
    // threshold starts at warnings.
    if (!logDebug)
        return;
    const QString self = QString::fromLatin1(metaObject()->className());
    qCDebug(lcAssistUi).noquote() << QStringLiteral("%1.dumpLatexItems(%2)").arg(self, self);
    for (qsizetype i = 0; i < latexItems.size(); ++i)
        qCDebug(lcAssistUi).noquote() << QString::asprintf("\t-%02lu-:", static_cast<unsigned long>(i)) + latexItems[i];
}

void PXLatexNewView::resizeSubViewFrame()
{
    m_latexScrollView->resize(width() - 31, 119);
}

// ---------------------------------------------------------------------------
// PXLatexFielCell

PXLatexFielCell::PXLatexFielCell(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void PXLatexFielCell::setBackgroundStyle(int style)
{
    m_style = style;
    // Only style 1 fills the cell, with the highlight blue; other values leave it unfilled, so the
    // parent shows through.
    setAutoFillBackground(style == 1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style == 1 ? kHighlight : QColor(Qt::transparent));
    setPalette(pal);
}

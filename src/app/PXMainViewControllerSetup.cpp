// Set-up of the lists, panes, menus and right panel while the window
// loads, and the status displays: project and trash counts, account
// button, hover tip, transfer progress, import sheet, what's-new window,
// help overlay and first-run guides.
#include "app/PXMainViewController.h"
#include "app/DocumentImports.h"
#include "documents/PXWorkSpaceDocument.h"
#include "app/PXMainViewControllerCloud.h"
#include "cloud/ui/PXMainCloudActions.h"

#include "app/PXMainViewControllerPrivate.h"
#include "app/PXWindow.h"
#include "app/PXWindowServices.h"
#include "common/PXLogTextModel.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXDeleteItemModel.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "projects/PXColorPickView.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXOutlineView.h"
#include "store/PXSqliteModelManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRawFont>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

#include <cmath>

using namespace MainWindowUi;

namespace {

// The font source is held in a function-local static, built on first use and shared by every
// window of the process. An empty function means that Qt's font database is asked instead.
FontFamilies &familiesSource()
{
    static FontFamilies f;
    return f;
}

FontMembers &membersSource()
{
    static FontMembers m;
    return m;
}

QString &versionOverride()
{
    static QString v;
    return v;
}

QStringList &languagesOverride()
{
    static QStringList l;
    return l;
}

// The PostScript name (name ID 6) of a font's name table; empty when absent.
QString postScriptName(const QByteArray &table)
{
    // The header takes six bytes, of which the record count and the start of the string storage
    // are read below. A shorter table, including the empty one of a font without a name table,
    // gives an empty name.
    if (table.size() < 6)
        return {};
    const auto *d = reinterpret_cast<const uchar *>(table.constData());
    const int count = qFromBigEndian<quint16>(d + 2);
    const int storage = qFromBigEndian<quint16>(d + 4);
    for (int i = 0; i < count; ++i) {
        // Records follow the header at 12 bytes each: record 2 starts at byte 30 and needs a table
        // of at least 42 bytes. A count larger than the table can hold ends the loop instead of
        // reading past its end.
        const int r = 6 + i * 12;
        if (r + 12 > table.size())
            break;
        const quint16 platform = qFromBigEndian<quint16>(d + r);
        const quint16 nameId = qFromBigEndian<quint16>(d + r + 6);
        const int length = qFromBigEndian<quint16>(d + r + 8);
        // A record's offset counts from the string storage, not from the start of the table. With
        // storage at 78 and a record offset of 20 the text starts at byte 98, and a length of 10
        // then needs a table of at least 108 bytes; a record that reaches further is skipped.
        const int offset = storage + qFromBigEndian<quint16>(d + r + 10);
        if (nameId != 6 || offset + length > table.size())
            continue;
        // These two platforms store the text as big-endian 16-bit units, hence two bytes for each
        // character step; an odd last byte is ignored. The first usable record in table order
        // wins, whatever its language.
        if (platform == 3 || platform == 0) {
            QString s;
            for (int k = 0; k + 1 < length; k += 2)
                s.append(QChar(qFromBigEndian<quint16>(d + offset + k)));
            return s;
        }
        if (platform == 1)
            return QString::fromLatin1(table.constData() + offset, length);
    }
    return {};
}

// Builds one row for each style of the family, in the order name, style, weight, italic. The order
// matters, because faceNameOfMember reads the style by its position, and a replacement source must
// give rows of the same shape.
QList<QVariantList> systemMembers(const QString &family)
{
    QList<QVariantList> out;
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont font = QFontDatabase::font(family, style, 14);
        QString name = postScriptName(QRawFont::fromFont(font).fontTable("name"));
        // A font without a readable PostScript name gets one made from family and style with the
        // spaces removed: "Noto Sans" with "Bold Italic" becomes "NotoSans-BoldItalic".
        if (name.isEmpty())
            name = QString(family + QLatin1Char('-') + style).remove(QLatin1Char(' '));
        out.append(QVariantList{name, style, QFontDatabase::weight(family, style), QFontDatabase::italic(family, style)});
    }
    return out;
}

} // namespace

// Replaces the font source for the whole process, not for one window. The two functions are tested
// separately when used, so passing an empty one brings Qt's database back for that half alone.
// Pop-ups filled earlier keep their entries until fillFontPopups runs again.
void PXMainViewController::setFontSource(FontFamilies families, FontMembers members)
{
    familiesSource() = std::move(families);
    membersSource() = std::move(members);
}

QStringList PXMainViewController::fontFamilies()
{
    return familiesSource() ? familiesSource()() : QFontDatabase::families();
}

QList<QVariantList> PXMainViewController::availableMembersOfFontFamily(const QString &family)
{
    // An empty family name has no members, and neither source is asked about it.
    if (family.isEmpty())
        return {};
    return membersSource() ? membersSource()(family) : systemMembers(family);
}

QString PXMainViewController::faceNameOfMember(const QVariantList &member)
{
    // A row with fewer than two entries has no style name and gives an empty string.
    return member.size() >= 2 ? member.at(1).toString() : QString();
}

void PXMainViewController::setShortVersionForTesting(const QString &version)
{
    versionOverride() = version;
}

QString PXMainViewController::shortVersion()
{
    // An empty override counts as none, so setting an empty version brings back the application's
    // own.
    return versionOverride().isEmpty() ? QCoreApplication::applicationVersion() : versionOverride();
}

void PXMainViewController::setPreferredLanguagesForTesting(const QStringList &languages)
{
    languagesOverride() = languages;
}

QStringList PXMainViewController::preferredLanguages()
{
    // The same rule as for the version: an empty list means the system's interface languages, in
    // the order Qt reports them.
    return languagesOverride().isEmpty() ? QLocale::system().uiLanguages() : languagesOverride();
}

// ---- context menus ----------------------------------------------------------

QAction *PXMainViewController::createMenuNewMap(QMenu *menu)
{
    QAction *a = menu->addAction(L(QStringLiteral("Create map"), QStringLiteral("PXLocalize1_2")));
    a->setShortcut(QKeySequence(QStringLiteral("N")));
    // Context menus can leave out shortcut texts depending on the platform's style; this makes the
    // letter show beside the item.
    a->setShortcutVisibleInContextMenu(true);
    connect(a, &QAction::triggered, this, [this, a]() { addNewNormalItem(a); });
    return a;
}

QAction *PXMainViewController::createMenuNewFolder(QMenu *menu)
{
    QAction *a = menu->addAction(L(QStringLiteral("Create a new folder"), QStringLiteral("PXLocalize")));
    a->setShortcut(QKeySequence(QStringLiteral("G")));
    a->setShortcutVisibleInContextMenu(true);
    connect(a, &QAction::triggered, this, [this, a]() { addNewGroupItem(a); });
    return a;
}

namespace {
// Builds the menu used for both the file list and the empty area beside it. The menu belongs to
// the given parent, and the connections use the controller as their context, so they end with it.
QMenu *fileMenu(PXMainViewController *c, QWidget *parent, bool emptyArea)
{
    auto *menu = new QMenu(parent);
    c->createMenuNewMap(menu);
    c->createMenuNewFolder(menu);
    menu->addSeparator();
    QAction *copy = menu->addAction(L(QStringLiteral("Copy"), QStringLiteral("PXLocalize")));
    QObject::connect(copy, &QAction::triggered, c, [c]() { c->copyItemAction(); });
    QAction *paste = menu->addAction(L(QStringLiteral("Paste"), QStringLiteral("PXLocalize")));
    QObject::connect(paste, &QAction::triggered, c, [c]() { c->pasteItemAction(); });
    menu->addSeparator();
    QAction *upload = menu->addAction(
        L(QStringLiteral("plexora.upload to cloud"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Upload to Cloud")));
    upload->setObjectName(QStringLiteral("uploadProject"));
    QObject::connect(upload, &QAction::triggered, c, [c]() { c->uploadProject(); });
    menu->addSeparator();
    QAction *import = menu->addAction(L(QStringLiteral("Import_File"), QStringLiteral("PXLocalize1_2")));
    QObject::connect(import, &QAction::triggered, c, [c, import]() { c->importFile(import); });
    QAction *exportItem = menu->addAction(L(QStringLiteral("iOS_export"), QStringLiteral("PXLocalize1_2")));
    QObject::connect(exportItem, &QAction::triggered, c, [c, exportItem]() { c->exportFile(exportItem); });
    menu->addSeparator();
    QAction *rename = menu->addAction(L(QStringLiteral("gallery.Rename"), QStringLiteral("Localize")));
    QObject::connect(rename, &QAction::triggered, c, [c, rename]() { c->renameAction(rename); });
    menu->addSeparator();
    QAction *del = menu->addAction(L(QStringLiteral("common.Delete"), QStringLiteral("Localize")));
    QObject::connect(del, &QAction::triggered, c, [c, del]() { c->deleteMapAction(del); });
    // In the empty area these four items have no file under the pointer to act on, so they are
    // greyed. Creating, pasting, uploading and importing stay available there.
    if (emptyArea)
        for (QAction *a : {copy, exportItem, rename, del})
            a->setEnabled(false);
    return menu;
}

void attachMenu(QWidget *w, QMenu *menu)
{
    // With this policy the widget emits a signal for a right click instead of handling it itself.
    // The position arrives in the widget's coordinates and popup needs screen coordinates, hence
    // the mapping. The menu is the connection's context, so deleting the menu also ends the link.
    // Each call adds another connection, so a widget should be attached once.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, menu,
                     [w, menu](const QPoint &p) { menu->popup(w->mapToGlobal(p)); });
}
} // namespace

void PXMainViewController::configProjectViewMenu()
{
    // This menu is built by hand instead of through fileMenu, because the project header offers no
    // copy, paste or upload item.
    projectViewMenu = new QMenu(this);
    projectViewMenu->setObjectName(QStringLiteral("projectViewMenu"));
    createMenuNewMap(projectViewMenu);
    createMenuNewFolder(projectViewMenu);
    projectViewMenu->addSeparator();
    QAction *import = projectViewMenu->addAction(L(QStringLiteral("Import_File"), QStringLiteral("PXLocalize1_2")));
    import->setObjectName(QStringLiteral("importFile"));
    connect(import, &QAction::triggered, this, [this, import]() { importFile(import); });
    QAction *exportItem = projectViewMenu->addAction(L(QStringLiteral("iOS_export"), QStringLiteral("PXLocalize1_2")));
    exportItem->setObjectName(QStringLiteral("exportFile"));
    connect(exportItem, &QAction::triggered, this, [this, exportItem]() { exportFile(exportItem); });
    projectViewMenu->addSeparator();
    QAction *rename = projectViewMenu->addAction(L(QStringLiteral("gallery.Rename"), QStringLiteral("Localize")));
    connect(rename, &QAction::triggered, this, [this, rename]() { renameAction(rename); });
    projectViewMenu->addSeparator();
    QAction *del = projectViewMenu->addAction(L(QStringLiteral("common.Delete"), QStringLiteral("Localize")));
    connect(del, &QAction::triggered, this, [this, del]() { deleteMapAction(del); });
    attachMenu(projectSignBackView, projectViewMenu);
}

void PXMainViewController::configLeftGapMenu()
{
    leftGapMenu = fileMenu(this, this, true);
    leftGapMenu->setObjectName(QStringLiteral("leftGapMenu"));
    attachMenu(fileSplitBackView, leftGapMenu);
}

void PXMainViewController::configFileListView()
{
    rightClickMenu = fileMenu(this, this, false);
    rightClickMenu->setObjectName(QStringLiteral("rightClickMenu"));
    // The file list's menu is handed to m_mainEvent and not attached to a widget here, unlike the
    // menu of the gap beside the list.
    m_mainEvent->setFileListMenu(rightClickMenu);
}

// ---- lists and panes --------------------------------------------------------

void PXMainViewController::configOutlineView()
{
    // setBackground changes just the Window colour of the palette, while a tree view paints its
    // rows on the Base colour. The style sheet gives that area the same grey, so the two values
    // must be changed together.
    setBackground(fileListView, grey(248));
    fileListView->setStyleSheet(QStringLiteral("QTreeView { background: rgb(248,248,248); }"));
    setBackground(searchBackView, Qt::white);
}

void PXMainViewController::configLeftSplitView()
{
    leftSplitView->setCanCollapse([this](PXSplitView *s, QWidget *w) { return splitViewCanCollapseSubview(s, w); });
    setBackground(leftSplitView, Qt::white);
    // The trash list starts collapsed: its pane shows only its header.
    leftSplitView->setSizes({560, 32});
}

// Runs the set-up steps of the left column. m_mainEvent must exist by now, because the file list
// and trash steps give it their menus without a check.
void PXMainViewController::configleftListView()
{
    setBackground(leftListView, grey(248));
    setBackground(localProjectBackView, grey(232));
    setBackground(projectSignBackView, grey(232));
    showFileListBtn->setStyleSheet(QStringLiteral("background: transparent;"));
    configProjectCount();
    configFileListView();
    configFileSearchView();
    configLocalWasteView();
    configProjectViewMenu();
    m_leftSplitHeight = 0;
}

void PXMainViewController::configLocalProjectView()
{
    configProjectCount();
}

void PXMainViewController::configFileSearchView()
{
    setBackground(fileSearchBackView, grey(248));
}

void PXMainViewController::configLocalWasteView()
{
    setBackground(wasteBasketBackView, Qt::white);
    setBackground(wasteSplitBackView, Qt::white);
    wasteListView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    wasteBasketBtn->setIcon(image(QStringLiteral("wasteList_open")));
    // The hidden state must be set before configWasteLabel runs below: that method loads the trash
    // rows unless this flag is true, so at start-up it works out just the count.
    m_wasteListHide = true;
    wasteListView->hide();
    wasteMenu = new QMenu(this);
    wasteMenu->setObjectName(QStringLiteral("wasteMenu"));
    QAction *restore =
        wasteMenu->addAction(L(QStringLiteral("plexora.Restore"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Restore")));
    connect(restore, &QAction::triggered, this, [this]() { returnBackAction(); });
    QAction *purge = wasteMenu->addAction(L(QStringLiteral("common.Delete"), QStringLiteral("PXLocalize")));
    connect(purge, &QAction::triggered, this, [this]() { wasteDeleteAction(); });
    m_mainEvent->setWasteListMenu(wasteMenu);
    // Keeps the names that were in the trash at set-up. configWasteLabel fills m_wastNewArr from
    // the same stored entries, so the two lists start out alike, and later calls refresh the new
    // one alone.
    m_wastOldArr.clear();
    for (const PXDeleteItemModel &item : PXDeleteItemModel::loadDeleteItems())
        m_wastOldArr.append(item.name());
    configWasteLabel();
}

// ---- labels -------------------------------------------------------------------

namespace {
QString countText(const QString &title, qint64 count)
{
    // The label shows this as rich text, so the title is escaped: an ampersand or angle bracket in
    // a translation appears as itself. "Local projects" with 3 gives "Local projects (3)", the
    // bracketed count in grey.
    return QStringLiteral("%1 <span style=\"color: rgb(102,102,102);\">(%2)</span>")
        .arg(title.toHtmlEscaped())
        .arg(count);
}
} // namespace

void PXMainViewController::configProjectCount()
{
    // The number is taken from the model manager at each call and is not updated by itself, so
    // this has to run again after projects are added or removed.
    const qint64 n = qint64(PXSqliteModelManager::shareManager()->spaceModels().size());
    projectCountLabel->setText(
        countText(L(QStringLiteral("plexora.local projects"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Local projects")), n));
}

// Reads the trash entries afresh and passes them on three ways: the names to m_wastNewArr, the
// full entries to m_mainEvent, and their number to the label. Call it after each change to the
// trash, or the three fall out of step with what is stored.
void PXMainViewController::configWasteLabel()
{
    const QList<PXDeleteItemModel> entries = PXDeleteItemModel::loadDeleteItems();
    m_wastNewArr.clear();
    for (const PXDeleteItemModel &item : entries)
        m_wastNewArr.append(item.name());
    if (m_mainEvent)
        m_mainEvent->setWastNewArr(entries);
    wasteBasketLabel->setText(countText(
        L(QStringLiteral("plexra.local recycle container"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Local trash")),
        m_wastNewArr.size()));
    // The rows are loaded just while the list is open; a collapsed trash keeps its count current
    // without that work.
    if (!m_wasteListHide)
        loadWasteListData();
}

void PXMainViewController::initUserInfo()
{
    PXWindowServices &services = PXWindowServices::current();
    // Both a token and the online state are needed to count as signed in. In every other case,
    // such as a token while the user is offline, the stored login is cleared, so calling this does
    // more than refresh the button.
    if (!services.userToken().isEmpty() && services.userOnline()) {
        userInofBtn->setIcon(image(QStringLiteral("user_on_icon")));
        // An icon does not give back the name it was loaded by, so the name is kept in a property
        // where other code can read which state is shown. Keep it in step with the icon.
        userInofBtn->setProperty("imageName", QStringLiteral("user_on_icon"));
    } else {
        services.clearUserLogin();
        userInofBtn->setIcon(image(QStringLiteral("user_off_icon")));
        userInofBtn->setProperty("imageName", QStringLiteral("user_off_icon"));
    }
}

// ---- right panel ----------------------------------------------------------------

void PXMainViewController::fillFontPopups(PXPopUpButton *family, PXPopUpButton *face, QStringList &names)
{
    // The three are emptied together because they are rebuilt together: row i of the family pop-up
    // stands for names[i], and that match must hold after every refill.
    family->clear();
    face->clear();
    names.clear();
    const QFont systemFont = PXWidgetResources::systemFont(13);
    for (const QString &f : fontFamilies()) {
        // A family listed twice is skipped in both the names and the pop-up, which keeps their
        // indexes equal.
        if (names.contains(f))
            continue;
        names.append(f);
        family->addItem(f);
        // The family at the system font's size (which is given in pixels).
        QFont itemFont = systemFont;
        // The copy changes the family alone, so each entry is drawn in its own typeface while all
        // rows keep the system font's size.
        itemFont.setFamilies({f});
        family->setItemData(family->count() - 1, itemFont, Qt::FontRole);
    }
    if (names.isEmpty()) {
        // No fonts to offer: the pop-ups stay empty and disabled.
        family->setEnabled(false);
        face->setEnabled(false);
        return;
    }
    // Just the first family's faces are loaded, since that family is the one shown in the title.
    // Rows too short to hold a style name are left out, so a face's position can differ from its
    // position in the member list.
    for (const QVariantList &member : availableMembersOfFontFamily(names.first()))
        if (member.size() >= 2)
            face->addItem(faceNameOfMember(member));
    family->setTitle(names.first());
}

void PXMainViewController::configRightListMenu()
{
    // 1. Layout tabs.
    QVariantList items, highlighted;
    // The image names count from 1 while segments count from 0, so segment 0 shows skin_tab1 and
    // segment 3 shows skin_tab4.
    for (int i = 1; i <= 4; ++i) {
        items << QVariant::fromValue(image(QStringLiteral("skin_tab%1_default").arg(i)));
        highlighted << QVariant::fromValue(image(QStringLiteral("skin_tab%1_pressed").arg(i)));
    }
    layoutSegment->setTineColor(QColor(67, 153, 250));
    layoutSegment->setTitleColor(QColor(68, 72, 75));
    layoutSegment->setHighlightTitleColor(QColor(Qt::white));
    layoutSegment->setItems(items);
    layoutSegment->setHighLightItems(highlighted);
    setBackground(layoutSegment, grey(247));
    // The first tab is chosen before the delegate is set, so at first set-up this choice cannot
    // arrive as a user's click in segmentControlDidSelectedSegment.
    layoutSegment->setSelectedIndex(0);
    layoutSegment->setDelegate(this);
    setBackground(rightMenuBackview, grey(247));

    // 2, 3 and 8. Font pop-ups.
    fillFontPopups(fontNamePopBtn, fontTypePopBtn, m_fontNames);
    // The map-wide pop-ups get a name list of their own, so refilling one pair leaves the other
    // pair's indexes valid.
    fillFontPopups(globalFontName, globalFontType, m_globalFontNames);

    // 4. Alignment control.
    QVariantList align, alignPressed;
    for (const char *n : {"left", "middle", "right"}) {
        align << QVariant::fromValue(image(QStringLiteral("aline_%1_default").arg(QLatin1String(n))));
        alignPressed << QVariant::fromValue(image(QStringLiteral("aline_%1_pressed").arg(QLatin1String(n))));
    }
    alignmentSegmentControl->setItems(align);
    alignmentSegmentControl->setHighLightItems(alignPressed);
    alignmentSegmentControl->setShouldDrawLine(true);

    // 5. Colour wells.
    for (PXColorPickView *well : {textColorPick, borderColorPick, backgroundColorPick})
        well->setCurrentColor(Qt::black);
    mapColorPicker->setCurrentColor(Qt::white);

    // 6. Panel backgrounds; only the right menu shows at first.
    setBackground(rightToolBackView, QColor(211, 211, 211));
    setBackground(formatListView, grey(247));
    formatListView->hide();
    rightMenuBackview->show();
    skinListBackView->hide();
    setBackground(skinListBackView, grey(247));
    setBackground(nodeSetView, QColor(235, 236, 237));
    setBackground(mapSetView, QColor(235, 236, 237));
    searchBackView->hide();
    userInfoView->hide();

    // 7. Labels.
    fontLabel->setText(L(QStringLiteral("gl_font"), QStringLiteral("PXLocalize1_2")));
    backgroundLabel->setText(L(QStringLiteral("background_color_"), QStringLiteral("PXLocalize1_2")));
    borderLabel->setText(L(QStringLiteral("Border_Color"), QStringLiteral("PXLocalize1_2")));
    configSignLabelTitle();
    configFormatActions();
}

void PXMainViewController::setFontControl()
{
    for (PXPopUpButton *pop : {fontSizeBtn, globalFontSize}) {
        pop->clear();
        // The sizes 8 to 48 make 41 rows, and a row's index is its size minus 8. The index
        // computed below relies on this, so the lower limit and that subtraction must change
        // together.
        for (int s = 8; s <= 48; ++s)
            pop->addItem(QString::number(s));
        // No size is selected until the root node supplies one; without a map both pop-ups stay
        // blank.
        pop->setCurrentIndex(-1);
    }
    PXMapNode *root = m_mapView->rootNode();
    if (!root)
        return;
    // Fractions are cut off, not rounded: 13.5 points gives 5.5, then index 5, which shows 13. A
    // size of 60 gives index 52, beyond the 41 rows, and leaves both pop-ups blank.
    const qint64 index = qint64(std::trunc(m_mapView->formatOfNode(root).pointSize - 8));
    if (index >= 0 && index < fontSizeBtn->count()) {
        fontSizeBtn->setCurrentIndex(int(index));
        globalFontSize->setCurrentIndex(int(index));
    }
}

// Tabs of the right panel; the layout tabs change the description line.
void PXMainViewController::segmentControlDidSelectedSegment(PXSegment *control, qint64 index)
{
    // Three segment controls report to this one method, and the sender alone tells them apart. The
    // same index means a layout, an alignment or a panel tab depending on it.
    if (control == layoutSegment) {
        layoutSegmentDidSelectedSegment(index);
        return;
    }
    if (control == alignmentSegmentControl) {
        alignmentSegmentAction(control);
        return;
    }
    if (control != segmentControl)
        return;
    // The account view is hidden whichever tab comes next, including the case that closes the
    // panel.
    userInfoView->hide();
    const QString category = QStringLiteral("右侧工具栏");
    switch (index) {
    // Index -1 means that no tab is selected any more, which closes the panel. It is the one case
    // that sets the menu button's image to its closed state.
    case -1:
        report(category, QStringLiteral("隐藏右侧工具栏"));
        hideRightListView();
        setRightMenuButtonImage(false);
        break;
    case 0:
        report(category, QStringLiteral("切换到格式栏"));
        showRightListView();
        // The first two tabs share rightToolBackView and swap the menu and the skin list inside
        // the panel; the search tab hides that view and shows its own. Each case therefore shows
        // or hides the views that another tab may have left behind.
        rightToolBackView->show();
        rightMenuBackview->show();
        skinListBackView->hide();
        searchBackView->hide();
        setRightMenuButtonImage(true);
        break;
    case 1:
        report(category, QStringLiteral("切换到搜索栏"));
        showRightListView();
        rightToolBackView->show();
        rightMenuBackview->hide();
        skinListBackView->show();
        searchBackView->hide();
        setRightMenuButtonImage(true);
        break;
    case 2:
        report(category, QStringLiteral("切换到搜索栏"));
        showRightListView();
        rightToolBackView->hide();
        searchBackView->show();
        setRightMenuButtonImage(true);
        // The words typed next are the search (in place of the last one):
        // left on the canvas, they were lost and their Return added an
        // empty child to the selected node.
        textSearchField->setFocus(Qt::OtherFocusReason);
        textSearchField->selectAll();
        break;
    case 3:
        // The cloud tab hands over to the cloud actions and leaves the panel's views and the menu
        // button's image as they were.
        cloudActionsOf(this)->showCloudListView();
        break;
    default:
        break;
    }
}

// ---- hover tip ----------------------------------------------------------------

void PXMainViewController::configSignLabelWithText(const QString &text)
{
    // The window may be gone by the time the block runs, so it is held by a guarded pointer and
    // tested inside. The block goes through runOnMainSync because widgets may be touched on the
    // GUI thread alone.
    QPointer<PXMainViewController> self(this);
    runOnMainSync([self, text]() {
        if (!self)
            return;
        // The tip label is made on first use and reused afterwards. It starts hidden, and this
        // method never shows it: it just prepares text and size.
        if (!self->signLabel) {
            self->signLabel = new QLabel(self);
            self->signLabel->setObjectName(QStringLiteral("signLabel"));
            self->signLabel->setTextInteractionFlags(Qt::NoTextInteraction);
            setBackground(self->signLabel, Qt::white);
            self->signLabel->hide();
        }
        const QFont font = PXWidgetResources::systemFont(12);
        self->signLabel->setFont(font);
        self->signLabel->setAlignment(Qt::AlignCenter);
        self->signLabel->setText(text);
        // The text is measured in the same font the label uses, and the width has a floor of 50: a
        // measured 32.4 gives 50, while 120.7 gives 120 because the fraction is cut off.
        const double measured =
            PXWidgetResources::measureSingleLine(text, font, QSizeF(9999999, 25), Qt::AlignCenter).width();
        self->signLabel->resize(int(std::max(50.0, measured)), 25);
    });
}

// ---- transfer progress ------------------------------------------------------------

void PXMainViewController::observeProgressValue(double value)
{
    QPointer<PXMainViewController> self(this);
    // The value is copied into the closure, so the same update can run at once or later on the GUI
    // thread. An update that arrives after the window or the progress box has gone does nothing.
    auto update = [self, value]() {
        if (!self)
            return;
        Alert *alert = self->m_mainEvent->indicatorAlert();
        if (!alert)
            return;
        // The value is a fraction from 0 to 1 and is shown with one decimal: 0.4567 appears as
        // 45.7%.
        alert->setMessageText(QStringLiteral("%1  (%2%)").arg(L(QStringLiteral("uploading..."), QStringLiteral("PXLocalize1_5")),
                                                              QString::number(value * 100, 'f', 1)));
        // Just the exact value 1.0 switches to the processing text. At 0.9999 the box still says
        // uploading, although the rounded figure already reads 100.0%.
        if (value == 1.0)
            alert->setMessageText(L(QStringLiteral("cloudIsProcessing"), QStringLiteral("PXLocalize1_6"),
                                    QStringLiteral("The cloud is processing, please wait.")));
        alert->layout(); // the sheet may be showing
    };
    // Already on the GUI thread the update runs directly; from another thread, such as one doing a
    // transfer, it is queued so that the caller does not wait for the interface.
    if (QThread::currentThread() == qApp->thread())
        update();
    else
        runOnMainAsync(update);
}

// ---- import sheet -------------------------------------------------------------------

namespace {
bool addressedTo(const Notification &n, const QObject *controller)
{
    // Import notifications reach every window, so each one compares the controller named in the
    // notification with itself. A missing entry gives a null pointer, which matches no window.
    const QVariantMap dict = n.object.toMap();
    return dict.value(QStringLiteral("MainViewController")).value<QObject *>() == controller;
}
} // namespace

void PXMainViewController::importStart(const Notification &notification)
{
    // One of several documents read at once: their one box counts them.
    if (!addressedTo(notification, this) || DocumentImports::readingSeveral())
        return;
    PXLogTextModel::sharedLogTextModel()->logText(QStringLiteral("%1.importStart()").arg(QStringLiteral("PXMainViewController")));
    // One import box at a time: while the sheet of the last import still
    // shows, the new import takes it over, where it stands.
    if (m_indicatorImport && m_indicatorImport->sheet() && m_indicatorImport->sheet()->isVisible()) {
        // The reused sheet may still carry the last import's failure text and its visible button.
        // Both are reset, so that it looks like a fresh import until importFinish fills it again.
        m_indicatorImport->setMessageText(
            L(QStringLiteral("import_loading"), QStringLiteral("PXLocalize1_6"), QStringLiteral("File importing ...")));
        m_indicatorImport->setInformativeText(QString());
        if (!m_indicatorImport->buttons().isEmpty())
            m_indicatorImport->buttons().first()->hide();
        return;
    }
    // A sheet that is no longer showing is replaced, not reused. It is deleted through the event
    // loop because one of its own events may still be in progress.
    if (m_indicatorImport)
        m_indicatorImport->deleteLater();
    m_indicatorImport = new Alert(this);
    m_indicatorImport->setMessageText(
        L(QStringLiteral("import_loading"), QStringLiteral("PXLocalize1_6"), QStringLiteral("File importing ...")));
    QPushButton *button = m_indicatorImport->addButtonWithTitle(L(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    // The button stays hidden while the import runs, so the sheet offers nothing to press until
    // importFinish shows it with the result.
    button->hide();
    m_indicatorImport->setAlertStyle(Alert::Style::Informational);
    QWidget *main = PXWindow::fromWindow(WinReg::mainWindow());
    // The sheet goes on the application's main window when there is one, else on this controller's
    // own window. The callback is empty because nothing depends on how the sheet is closed.
    m_indicatorImport->beginSheetModalForWindow(main ? main : window(), [](qint64) {});
}

void PXMainViewController::importFinish(const Notification &notification)
{
    // A finish without a box from importStart is ignored, as is one meant for another window or
    // one that belongs to a group of documents.
    if (!m_indicatorImport || !addressedTo(notification, this) || DocumentImports::readingSeveral())
        return;
    const QVariantMap dict = notification.object.toMap();
    // The result code may come in the notification's object or in its user info; the object wins
    // when it has the key. The code is compared as text, and a missing one is an empty string,
    // which counts as a failure.
    const QString code = dict.contains(QStringLiteral("PXImportFinish"))
                             ? dict.value(QStringLiteral("PXImportFinish")).toString()
                             : notification.userInfo.value(QStringLiteral("PXImportFinish")).toString();
    PXLogTextModel::sharedLogTextModel()->logText(
        QStringLiteral("%1.importFinish(%2)").arg(QStringLiteral("PXMainViewController"), code));
    // A finished import looks like a success, a failed one like a warning.
    if (code == QLatin1String("0")) {
        m_indicatorImport->setMessageText(
            L(QStringLiteral("import_lodd_finish"), QStringLiteral("PXLocalize1_6"), QStringLiteral("File import completed")));
        m_indicatorImport->setIcon(PXWidgetResources::imageNamed(QStringLiteral("notice_right_icon")));
    } else {
        m_indicatorImport->setMessageText(
            L(QStringLiteral("import_load_failed"), QStringLiteral("PXLocalize1_6"), QStringLiteral("File import failed")));
        m_indicatorImport->setIcon(PXWidgetResources::imageNamed(QStringLiteral("notice_warn_icon")));
        // A failure names the file and says why on the sheet itself, the one
        // alert of the import.
        QString reason = dict.value(PXWorkSpaceDocument::kReasonKey).toString();
        // A reason given with the notification is used as it stands; the error entry is turned
        // into user text just when there is none.
        if (reason.isEmpty())
            reason = PXWorkSpaceDocument::userTextForError(dict.value(PXWorkSpaceDocument::kErrorKey).toString());
        m_indicatorImport->setInformativeText(
            PXWorkSpaceDocument::failureTextForFile(dict.value(PXWorkSpaceDocument::kFileKey).toString(), reason));
    }
    // The result is on the sheet now, so the button hidden by importStart can appear and let the
    // user close it.
    if (!m_indicatorImport->buttons().isEmpty())
        m_indicatorImport->buttons().first()->show();
    PXWorkSpaceDocument::markFinishShown();
    DocumentImports::noteWindowBox(m_indicatorImport);
}

// ---- what's new, help overlay, guides -------------------------------------------------

void PXMainViewController::popNewVersionView()
{
    QWidget *content = PXWindowServices::current().makeNewVersionWindow();
    // When the window services supply no view, a plain label takes its place, so the window always
    // has content.
    if (!content)
        content = new QLabel(L(QStringLiteral("whatsNew"), QStringLiteral("PXLocalize1_6"), QStringLiteral("What's new")));
    auto *window = new PXWindow(content);
    window->setFixedSize(580, 572);
    window->show();
    m_versionWC = window;
}

void PXMainViewController::setbulerEffct()
{
    auto *blur = new QWidget(this);
    blur->setObjectName(QStringLiteral("blurView"));
    // The overlay must receive mouse events itself: it covers the window while help is open, and
    // clicks should not reach the controls beneath it.
    blur->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    blur->setStyleSheet(QStringLiteral("#blurView { background: rgba(0,0,0,0.4); }"));
    auto *effect = new QGraphicsBlurEffect(blur);
    effect->setBlurRadius(1.0);
    blur->setGraphicsEffect(effect);
    // The member is set before placeHelpOverlay is called, so that the placing code can already
    // find the overlay.
    m_blurView = blur;
    placeHelpOverlay();
    blur->show();
    blur->raise();
}

void PXMainViewController::addHelpVC()
{
    // The dimming layer is created and raised first, and the help view is raised after it. In the
    // other order the layer would cover the help.
    setbulerEffct();
    QWidget *help = PXWindowServices::current().makeLaunchHelpViewController();
    if (!help)
        help = new QLabel(L(QStringLiteral("plexora.useage helps"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Help")));
    help->setParent(this);
    help->setObjectName(QStringLiteral("helpVC"));
    help->setFixedSize(743, 520);
    help->setAutoFillBackground(true);
    setBackground(help, Qt::white);
    m_helpVC = help;
    // The overlay is placed a second time because the help view did not exist at the first call.
    // Reparenting also hid the view, hence the show that follows.
    placeHelpOverlay();
    help->show();
    help->raise();
}

void PXMainViewController::disAppearHelpView()
{
    // The dimming goes at once, while the help view stays for another 250 ms; the first-run guides
    // begin when it is removed. Guarded pointers cover the case that the view or the window
    // disappears during the wait.
    if (m_blurView)
        m_blurView->deleteLater();
    m_blurView = nullptr;
    QPointer<PXMainViewController> self(this);
    QPointer<QWidget> help = m_helpVC;
    QTimer::singleShot(250, this, [self, help]() {
        if (help)
            help->deleteLater();
        if (self)
            self->newInstructions();
    });
}

void PXMainViewController::newInstructions()
{
    // m_trashSignPop stands for both pop-ups: while it is set they exist, and another call builds
    // no second pair. It still writes the setting and starts another timer.
    if (!m_trashSignPop) {
        const QColor colour(250, 234, 122);
        m_trashSignPop = PXTool::createPopWithText(
            L(QStringLiteral("trashGuide"), QStringLiteral("PXLocalize1_6"), QStringLiteral("In trash, You can restore the files deleted.")),
            colour);
        m_cloudSignPop = PXTool::createPopWithText(
            L(QStringLiteral("cloudGuide"), QStringLiteral("PXLocalize1_6"),
              QStringLiteral("The uploaded files and account settings are here.")),
            colour);
        // In a hidden window the pop-ups are created but not shown, because they need a visible
        // control to point at. The setting below is written either way.
        if (isVisible()) {
            m_trashSignPop->showRelativeToRect(QRectF(wasteBasketBtn->rect()), wasteBasketBtn, PXPopover::Edge::MinY);
            // The cloud pop-up points at the fourth tab; if the segment control has no such tab,
            // just the trash pop-up appears.
            if (PXAutoPopBtn *cloudTab = segmentControl->segmentAtIndex(3))
                m_cloudSignPop->showRelativeToRect(QRectF(cloudTab->rect()), cloudTab, PXPopover::Edge::MaxY);
        }
    }
    UserDefaults::standard().setString(QStringLiteral("1_6_firstEnter"), QStringLiteral("first"));
    QPointer<PXMainViewController> self(this);
    QTimer::singleShot(6000, this, [self]() {
        if (self)
            self->finishUserGuide();
    });
}

void PXMainViewController::finishUserGuide()
{
    // Several timers may end here after repeated calls, and the first one closes the pop-ups. The
    // others find the pointer cleared and do nothing, unless a new pair has been created since.
    if (!m_trashSignPop)
        return;
    m_trashSignPop->close();
    m_trashSignPop->deleteLater();
    if (m_cloudSignPop) {
        m_cloudSignPop->close();
        m_cloudSignPop->deleteLater();
    }
    // Clearing both pointers lets newInstructions build a new pair later, and keeps others from
    // using pop-ups that are waiting to be deleted.
    m_trashSignPop = nullptr;
    m_cloudSignPop = nullptr;
}

// ---- search fields and file-tree items --------------------------------------------

void PXMainViewController::clearSearchField(QLineEdit *field)
{
    if (!field)
        return;
    {
        // Without this flag, clearing the file field would reach controlTextDidChange, which ends
        // the filter and reloads the list, and endSearchingFile below would then do the same work
        // again.
        const QScopedValueRollback setting(m_settingSearchText, true);
        field->clear();
    }
    field->clearFocus();
    if (field == textSearchField) {
        // The node search is put back to its state before any search: no results, not searching,
        // and an empty result model, so that the list does not keep rows for a text that is gone.
        m_results.clear();
        m_hasResults = false;
        m_isSearching = false;
        m_mainEvent->searchResultModel()->setResults({});
    } else if (field == fileSearchField) {
        endSearchingFile();
    }
}

void PXMainViewController::doubleClick()
{
    m_mainEvent->addFileToLabelBar();
}

void PXMainViewController::copyItemAction()
{
    m_mainEvent->copyFile();
}

void PXMainViewController::pasteItemAction()
{
    m_mainEvent->pasteFile();
}

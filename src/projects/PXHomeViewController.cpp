/*
 * Shows a grid of template pictures with an import entry as its last item, and turns a chosen
 * template or document into a project. Clicks and the context menu record their item in
 * m_selectedIndex, which the button under the grid reads later; double clicks and the menu's first
 * entry go through openItem, which tells import from template by index. A template only leads to
 * the installed callback. An import is refused or read by its suffix, saved in a checked
 * transaction and, unless cancelled, handed to finishImport, which shows an alert or lists the
 * project and posts the open notification.
 */
#include "projects/PXHomeViewController.h"
#include "projects/PXXMindImportTask.h"

#include "common/widgets/SmallViews.h"
#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "common/grid/DWGridViewItem.h"
#include "common/widgets/Alert.h"
#include "common/widgets/WidgetResources.h"
#include "documents/PXJsonMapper.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindImport.h"
#include "model/PXDocumentProjects.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/WinReg.h"
#include "projects/PXMainControllerEvent.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QWindow>

#include <cmath>

namespace {

// The holder is a local static, built on first use, so a check can be installed before any
// controller exists. It is one for the whole process and stays empty until set, so callers test it
// before the call.
std::function<void()> &versionCheck()
{
    static std::function<void()> check;
    return check;
}

// Taken off the view's height to get the grid's: at the starting height of 600 the grid gets 528.
constexpr int kBottomHeight = 72;
const QString kHomeCategory = QStringLiteral("首页");

// The key is decoded as UTF-8 and may hold any text, while the table name is read as Latin-1 and
// has to stay within that set.
QString L(const char *key, const char *table, const QString &defaultValue = QString())
{
    return PXWidgetResources::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), defaultValue);
}

// The New Project button: a rounded face painted as a gradient of its two
// colours, pushed in while pressed, with its title in white.
class PXGradientButton : public QPushButton
{
public:
    explicit PXGradientButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }
    // The gradient's colours from top to bottom, spread evenly whatever their number.
    QList<QColor> colorList{QColor(108, 179, 250), QColor(6, 125, 255)};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased edge inside the widget, where it would
        // otherwise be cut off.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isDown())
            r.adjust(1, 1, -1, -1);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        // Two colours land at 0.0 and 1.0, three at 0.0, 0.5 and 1.0. A single colour is put at
        // 0.0 directly, because the division would be 0 by 0.
        for (qsizetype i = 0; i < colorList.size(); ++i)
            g.setColorAt(colorList.size() == 1 ? 0.0 : double(i) / double(colorList.size() - 1), colorList[i]);
        QPainterPath path;
        path.addRoundedRect(r, 5, 5);
        p.fillPath(path, g);
        p.setPen(isEnabled() ? Qt::white : QColor(230, 230, 230));
        QFont f = font();
        f.setPointSizeF(14);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, text());
    }
};


// The application's main window as a widget, else the given fallback.
QWidget *mainWindowWidget(QWidget *fallback)
{
    // The registry knows a QWindow, but a sheet needs a widget, so the top-level widgets are
    // searched for the one that owns this window. A widget without a native window has a null
    // handle and cannot match here.
    if (QWindow *main = WinReg::mainWindow()) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == main)
                return w;
    }
    return fallback;
}

} // namespace

// The check runs while a controller is being constructed, so a new one takes effect for
// controllers made afterwards. An empty function switches it off.
void PXHomeViewController::setVersionCheck(std::function<void()> check)
{
    versionCheck() = std::move(check);
}

// Builds the views and the menu first and calls viewDidLoad last, because that method sets the
// button's title, colours the views and hands the menu to the grid.
PXHomeViewController::PXHomeViewController(QWidget *parent) : PXBaseViewController(parent)
{
    setObjectName(QStringLiteral("PXHomeViewController"));
    setScreenName(QStringLiteral("首页"));
    resize(720, 600);
    m_backView = new QWidget(this);
    m_backView->setObjectName(QStringLiteral("backView"));
    m_backView->setAutoFillBackground(true);
    m_gridView = DWGridView::makeInScrollArea(m_backView, QStringLiteral("gridView"));
    m_scrollView = m_gridView->enclosingScrollView();
    // The bar under the grid: grey 228 at the bottom to grey 216 at the top.
    m_bottomView = new PXGradientView(QColor(228, 228, 228), QColor(216, 216, 216), this);
    m_bottomView->setObjectName(QStringLiteral("bottomView"));
    m_projectNewBtn = new PXGradientButton(m_bottomView);
    m_projectNewBtn->setObjectName(QStringLiteral("projectNewBtn"));
    connect(m_projectNewBtn, &QPushButton::clicked, this, [this]() { addNewAction(); });

    // The item context menu.
    m_itemMenu = new QMenu(this);
    m_itemMenu->setObjectName(QStringLiteral("itemMenu"));
    QAction *create = m_itemMenu->addAction(L("new_project", "PXLocalize"));
    create->setObjectName(QStringLiteral("new_project"));
    QAction *import = m_itemMenu->addAction(L("Import_File", "PXLocalize1_2"));
    import->setObjectName(QStringLiteral("Import_File"));
    // The first action's data is expected to carry the indexes the menu opens on. If it holds no
    // index set, value() returns a default-constructed one.
    connect(m_itemMenu, &QMenu::aboutToShow, this, [this]() {
        const QList<QAction *> actions = m_itemMenu->actions();
        if (!actions.isEmpty())
            prepareItemMenu(actions.first()->data().value<DWIndexSet>());
    });
    connect(create, &QAction::triggered, this, [this]() {
        const qint64 index = menuIndex();
        if (index < 0)
            return;
        // The Import item has no template: its "new project" is an import.
        openItem(index);
    });
    connect(import, &QAction::triggered, this, [this]() { importFile(); });
    viewDidLoad();
}

// The child widgets are deleted later, by the base class destructor. The grid must therefore drop
// its two pointers to this object now, or it could call into a controller that is already partly
// destroyed.
PXHomeViewController::~PXHomeViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_gridView) {
        m_gridView->setDelegate(nullptr);
        m_gridView->setDataSource(nullptr);
    }
}

void PXHomeViewController::viewDidLoad()
{
    PXAnalytics::RecordEvent(QStringLiteral("模板视图选择-界面"));
    m_selectedImage = Bundle::image(QStringLiteral("home_selected"));
    m_hoveredImage = Bundle::image(QStringLiteral("home_hovered"));
    m_projectNewBtn->setText(L("New Project", "PXLocalize1_3"));
    // The import picture has to be appended last: the other methods recognise the import entry by
    // its index being the last one, 8 of 0 to 8.
    m_items.clear();
    for (int i = 1; i <= 8; ++i)
        m_items.append(Bundle::image(QStringLiteral("layout_style_%1").arg(i)));
    m_items.append(Bundle::image(QStringLiteral("window_style_9")));
    // Calling an empty std::function throws, so the check is tested first.
    if (versionCheck())
        versionCheck()();

    m_defaultLayout = DWGridViewItemLayout::pictureLayout(false);
    m_hoverLayout = DWGridViewItemLayout::pictureLayout(true);
    m_selectionLayout = DWGridViewItemLayout::pictureLayout(true);

    QPalette pal = m_backView->palette();
    pal.setColor(QPalette::Window, QColor(247, 247, 247));
    m_backView->setPalette(pal);
    // The viewport gets the same grey as the back view, so that no other colour shows where the
    // grid does not cover it.
    m_scrollView->viewport()->setAutoFillBackground(true);
    m_scrollView->viewport()->setPalette(pal);
    m_gridView->setBackgroundColor(QColor(247, 247, 247));

    // Pictures, item layouts and cell size are all in place before the grid gets its data source,
    // since gridViewItemAtIndex builds its views from them.
    layoutViews();
    m_gridView->setDelegate(this);
    m_gridView->setDataSource(this);
    m_gridView->setItemContextMenu(m_itemMenu);
    m_gridView->setInitialSelected(true);
    reloadData();
}

// At a width of 720 a cell is 238 by 156, so three take 714. At 700 the fractions are cut off:
// 233.33 becomes 233 less 2, which is 231, and 151.67 becomes 151.
QSizeF PXHomeViewController::itemSizeForWidth(double width)
{
    return QSizeF(std::trunc(width / 3.0) - 2.0, std::trunc(width / 3.0 * 0.65));
}

void PXHomeViewController::layoutViews()
{
    const int w = width();
    // A view lower than the bar would give a negative height, so the grid stops at 0.
    const int gridHeight = std::max(0, height() - kBottomHeight);
    m_backView->setGeometry(0, 0, w, gridHeight);
    m_scrollView->setGeometry(0, 0, w, gridHeight);
    m_bottomView->setGeometry(0, gridHeight, w, kBottomHeight);
    // Centres a 180 by 40 button in the bar: at a width of 720 it sits at 270, 16.
    m_projectNewBtn->setGeometry((w - 180) / 2, (kBottomHeight - 40) / 2, 180, 40);
    const QSizeF cell = itemSizeForWidth(w);
    m_gridView->setItemSize(cell);
    // The frame is set again only when the width has changed; a change of height alone leaves the
    // grid's own frame as it is.
    if (qRound(m_gridView->frame().width()) != w)
        m_gridView->setFrame(QRectF(0, 0, w, gridHeight));
}

void PXHomeViewController::resizeEvent(QResizeEvent *event)
{
    PXBaseViewController::resizeEvent(event);
    // The grid is created partway through the constructor and may be gone during teardown, so a
    // resize outside that span lays out nothing.
    if (m_gridView)
        layoutViews();
}

// The selection is applied after the grid has reloaded. The block holds a QPointer, so it does
// nothing if the controller no longer exists when it runs.
void PXHomeViewController::reloadData()
{
    m_gridView->reloadData();
    QPointer<PXHomeViewController> self(this);
    runOnMainSync([self]() {
        if (self && self->m_gridView)
            self->m_gridView->selectItemAtIndex(self->m_selectedIndex);
    });
}

qint64 PXHomeViewController::gridViewNumberOfItemsInSection(DWGridView *, qint64)
{
    return m_items.size();
}

DWGridViewItemBase *PXHomeViewController::gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The cast gives null both when the grid hands back nothing and when the view is of another
    // type. Either way a new view is made, under the same identifier that is asked for here.
    auto *item = qobject_cast<DWGridViewItem *>(grid->dequeueReusableItemWithIdentifier(QStringLiteral("DWGridViewItem")));
    if (!item)
        item = new DWGridViewItem(m_defaultLayout, QStringLiteral("DWGridViewItem"));
    item->setItemImage(m_items[index]);
    if (index == m_items.size() - 1)
        item->setItemTitle(L("Import_File", "PXLocalize1_2"));
    item->setHoverLayout(m_hoverLayout);
    item->setSelectionLayout(m_selectionLayout);
    item->setSelectedImage(m_selectedImage);
    item->setHoveredImage(m_hoveredImage);
    // The views are made on a later turn than reloadData's selection, which
    // then finds no view to select: the view marks itself.
    item->setSelected(index == m_selectedIndex);
    return item;
}

// A click on the import entry imports at once and puts the selection back to 0, so the New Project
// button then stands for the first template. A click on a template only records it.
void PXHomeViewController::gridViewDidClickItemAtIndex(DWGridView *, qint64 index, qint64)
{
    if (index == m_items.size() - 1) {
        m_selectedIndex = 0;
        importFile();
        return;
    }
    m_selectedIndex = index;
}

void PXHomeViewController::gridViewDidDoubleClickItemAtIndex(DWGridView *, qint64 index, qint64)
{
    PXTrackerSink::current().logEvent(kHomeCategory, QStringLiteral("双击列表创建项目"), QString(), 0, QVariantMap());
    openItem(index);
}

// With nine items, index 8 imports and 0 to 7 go to the template callback.
void PXHomeViewController::openItem(qint64 index)
{
    if (index == m_items.size() - 1)
        importFile();
    else
        chooseTemplate(index);
}

// The refusal comes first, so a refused choice neither reaches the callback nor is recorded as a
// template choice. Without a callback nothing happens at all.
void PXHomeViewController::chooseTemplate(qint64 index)
{
    if (PXStore::refuseEdit())
        return;
    if (m_itemSelectedBlock) {
        PXAnalytics::RecordEvent(QStringLiteral("选择模板-按钮"));
        m_itemSelectedBlock(index);
    }
}

// The click is logged before chooseTemplate can refuse it, so refused clicks are counted too.
void PXHomeViewController::addNewAction()
{
    PXTrackerSink::current().logEvent(kHomeCategory, QStringLiteral("点击了新建项目按钮"), QString(), 0, QVariantMap());
    chooseTemplate(m_selectedIndex);
}

// On item 0 only the first action stays enabled; on any other item all of them are. An empty set
// returns early and keeps both the enabled states and the selection of the time before.
void PXHomeViewController::prepareItemMenu(const DWIndexSet &indexes)
{
    if (indexes.empty())
        return;
    const qint64 first = *indexes.begin();
    const QList<QAction *> actions = m_itemMenu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions[i]->setEnabled(first != 0 || i == 0);
    m_selectedIndex = first;
}

// Gives the first index stored with the menu, or the current selection when the menu was opened on
// no item. A menu without actions gives -1, which the caller treats as nothing to do.
qint64 PXHomeViewController::menuIndex() const
{
    const QList<QAction *> actions = m_itemMenu->actions();
    if (actions.isEmpty())
        return -1;
    const DWIndexSet indexes = actions.first()->data().value<DWIndexSet>();
    return indexes.empty() ? m_selectedIndex : *indexes.begin();
}

void PXHomeViewController::gridViewDidActivateContextMenuWithIndexes(DWGridView *, const DWIndexSet &indexes, qint64)
{
    // The grid reports after its menu closed; the menu was prepared when
    // it was about to show.
    if (!indexes.empty())
        m_selectedIndex = *indexes.begin();
}

void PXHomeViewController::importFile()
{
    // Asked before the panel opens, so that no file is chosen in vain. importFileAtPath asks
    // again, because it can be called directly and the answer may change while the panel is open.
    if (PXStore::refuseEdit())
        return;
    QPointer<PXHomeViewController> self(this);
    PXMainControllerEvent::fileChooser()(window(), false, QString(),
                                         {QStringLiteral("Plexora, XMind (*.plexora *.xmind *.PLEXORA *.XMIND)")},
                                         [self](const QString &path) {
                                             if (self && !path.isEmpty())
                                                 self->importFileAtPath(path);
                                         });
}

// An XMind file is read by a task that outlives this call, and its branch returns early. A
// ".plexora" file is read completely within the call. Any other suffix passes both branches and is
// reported as a failure with the starting values of kind and error.
void PXHomeViewController::importFileAtPath(const QString &path)
{
    if (PXStore::refuseEdit())
        return;
    // The kind comes from the file's suffix, whatever case it is in.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString kind = QStringLiteral("unknowFileType");
    PXWorkSpaceModelPtr project;
    PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
    QString error = QStringLiteral("model is null");
    if (suffix == QLatin1String("xmind")) {
        // Read and converted between the window's events, with a progress
        // box and Cancel; the result becomes a new project.
        if (m_xmindImport && m_xmindImport->running())
            return;
        // Removes the first ".xmind" in any case, six characters: "Plan.XMIND" gives the project
        // name "Plan".
        QString name = QFileInfo(path).fileName();
        const qsizetype at = name.indexOf(QStringLiteral(".xmind"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            name.remove(at, 6);
        // Carries the new project from the task's save callback to its final one, which is given
        // only the map. Both callbacks share the holder, and it stays null unless the save
        // succeeds.
        auto saved = std::make_shared<PXWorkSpaceModelPtr>();
        QPointer<PXHomeViewController> self(this);
        auto *task = new PXXMindImportTask(
            window(), path, name,
            [saved](const PXMapModelPtr &map) {
                PXWorkSpaceModelPtr made;
                PXSqliteModelManager::dataOperationWithoutDatabase([&] { made = PXWorkSpaceModel::spaceWithMapModel(map); });
                if (!made || !PXSqliteModelManager::dataSaveinTransactionChecked([&] { made->saveDataToLocal(ST_UNKNOWN); }))
                    return false;
                *saved = made;
                return true;
            },
            [self, saved, path](const PXMapModelPtr &, const QString &why, bool cancelled) {
                // The task itself is running this callback, so it is deleted later and not on the
                // spot.
                if (self && self->m_xmindImport)
                    self->m_xmindImport->deleteLater();
                // A cancelled import ends silently, with no alert and no logged result.
                if (!self || cancelled)
                    return;
                self->finishImport(*saved, QStringLiteral(".xmind"),
                                   why.isEmpty() ? why : PXWorkSpaceDocument::failureTextForFile(path, why));
            },
            this);
        // Stored before the start, so that the final callback finds the task to delete however
        // early it comes, and a second import sees that one is running.
        m_xmindImport = task;
        task->start();
        return;
    } else if (suffix == QLatin1String("plexora")) {
        kind = QStringLiteral(".plexora");
        // The document is unpacked under this object's temporary path. No branch below returns
        // early, so every outcome reaches the cleanup at the end.
        PXZipPath staging;
        PXZipPath::Scope scope(&staging);
        // Asked before unpacking, so that an unreadable file is reported with its own reason and
        // not as a failed unpack.
        const QString unreadable = Document::whyNotReadable(path);
        int notWritten = 0;
        if (!unreadable.isEmpty()) {
            error = unreadable;
        } else if (staging.unpack(path, &refusal, &notWritten)) {
            QFile file(staging.getTempPath() + QStringLiteral("/json"));
            // A file that cannot be opened gives an empty array and is reported just like an empty
            // one.
            const QByteArray json = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (!json.isEmpty()) {
                PXSqliteModelManager::dataOperationWithoutDatabase([&] {
                    // When no map comes back, the project stays null and error keeps its starting
                    // text, while the reader may have set refusal.
                    if (const PXMapModelPtr map = readMapModelFromJson(json, &refusal))
                        project = PXWorkSpaceModel::spaceWithMapModel(map);
                });
                // A save that was rolled back keeps nothing and shows no map.
                if (project &&
                    !PXSqliteModelManager::dataSaveinTransactionChecked([&] { project->saveDataToLocal(2); })) {
                    project = nullptr;
                    error = QStringLiteral("save fail");
                }
            } else {
                error = QStringLiteral("json is empty");
            }
        } else {
            error = PXWorkSpaceDocument::unpackReason(refusal, notWritten);
        }
        staging.cleanTempPath();
    }
    // The reason is empty exactly when there is a project; finishImport itself decides by the
    // project pointer.
    const QString reason =
        project ? QString() : PXWorkSpaceDocument::failureTextForFile(path, PXWorkSpaceDocument::reasonFor(refusal, error));
    // The rest runs on a later turn of the main queue.
    QPointer<PXHomeViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, project, kind, reason]() {
            if (self)
                self->finishImport(project, kind, reason);
        },
        Qt::QueuedConnection);
}

// A null project means failure, and the logged value is then 0 instead of 1. The kind is used only
// as an attribute of that event.
void PXHomeViewController::finishImport(const PXWorkSpaceModelPtr &project, const QString &kind, const QString &reason)
{
    const QString category = QStringLiteral("项目操作");
    const QString action = QStringLiteral("导入项目");
    const QString label = QStringLiteral("成功与否");
    const QVariantMap attributes{{QStringLiteral("导入格式"), kind}};
    if (!project) {
        PXTrackerSink::current().logEvent(category, action, label, 0, attributes);
        QPointer<PXHomeViewController> self(this);
        runOnMainAsync([self, reason]() {
            auto *alert = new Alert();
            alert->setObjectName(QStringLiteral("loadFailedAlert"));
            alert->setMessageText(L("family.album.load data failed", "Localize"));
            alert->setInformativeText(reason);
            alert->addButtonWithTitle(L("OK", "Localize", QStringLiteral("OK")));
            // The sheet hangs on the main window, or on this controller's window if there is none.
            // The alert is created without a parent, so its end handler has to delete it.
            alert->beginSheetModalForWindow(mainWindowWidget(self ? self->window() : nullptr),
                                            [alert](qint64) { alert->deleteLater(); });
        });
        return;
    }
    PXTrackerSink::current().logEvent(category, action, label, 1, attributes);
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    std::vector<PXWorkSpaceModelPtr> list = manager->spaceModels();
    // The list is a copy, so it must be set back to take effect: A, B becomes new, A, B. This is
    // done before the notification, so that its receivers already find the project in the
    // manager's list.
    list.insert(list.begin(), project);
    manager->setSpaceModels(list);
    runOnMainSync([project]() {
        NotificationCenter::defaultCenter().postNotification(PXWorkSpaceDocument::kOpenMapModel,
                                                             PXDocumentWorkSpaceProjects::wrap(project));
    });
}

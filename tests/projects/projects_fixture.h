/*
 * Runs the real file controller and file tree against a window and a tab bar that just record what
 * they are told. A test builds a project and hands it to open(), which registers it with the
 * shared model manager, makes the tree items and shows the widgets; from then on the test drives
 * the tree or the controller and reads the results from the fakes' public fields and string logs.
 * The controller does not exist before open(), so tree(), rowOf() and click() need that call
 * first. Alerts and file panels are replaced through static hooks, which outlive a test unless
 * TearDown() clears them.
 */
#pragma once

// A project window for the file side: a recording window (canvas loads,
// preview, title, search ends) and a recording tab bar around a real
// PXMainControllerEvent with its file tree shown in a top-level widget.

#include "map_fixture.h"

#include "common/widgets/Alert.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXLabelBarInterface.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

// Keeps a real list and a selected index, so that the controller gets consistent answers, and logs
// selecting, adding, replacing and reloading in the order of the calls.
class FakeTabBar : public PXLabelBarInterface
{
public:
    PXMapModelList items() const override { return tabs; }
    void removeItem(const PXMapModelPtr &map) override
    {
        const qsizetype i = tabs.indexOf(map);
        if (i < 0)
            return;
        tabs.removeAt(i);
        // An index past the end falls back to the first tab, or to -1 when no tab is left. With
        // three tabs and index 2 selected, removing one leaves size 2, so the selection becomes 0.
        if (selected >= tabs.size())
            selected = tabs.isEmpty() ? -1 : 0;
    }
    qint64 selectedIndex() const override { return selected; }
    void selectedItem(const PXMapModelPtr &map) override
    {
        // A null map or one without a tab sets the index to -1; just the null map is logged as
        // "none".
        selected = tabs.indexOf(map);
        log << (map ? QStringLiteral("select:") + map->name() : QStringLiteral("select:none"));
    }
    void addItem(const PXMapModelPtr &map) override
    {
        // Adds without looking for an existing tab, so a map opened twice shows up twice in the
        // list.
        tabs.append(map);
        selected = tabs.size() - 1;
        log << QStringLiteral("add:") + map->name();
    }
    void replaceItem(const PXMapModelPtr &map, const PXMapModelPtr &with) override
    {
        // The call is logged even if the map has no tab and the list stays as it is. Both maps
        // must be set, as their names are read.
        const qsizetype i = tabs.indexOf(map);
        if (i >= 0)
            tabs[i] = with;
        log << QStringLiteral("replace:%1>%2").arg(map->name(), with->name());
    }
    void reloadData() override { log << QStringLiteral("reload"); }

    PXMapModelList tabs;
    qint64 selected = -1;
    QStringList log;
};

class FakeWindow : public PXProjectWindow
{
public:
    PXWorkSpaceModelPtr spaceModel() const override { return project; }
    PXMapModelPtr selectedMapModel() const override { return selected; }
    void setSelectedMapModel(const PXMapModelPtr &map) override
    {
        selected = map;
        // Maps are remembered as the project's last open file, folders (type 0) are not. The
        // project is unset until open().
        if (map && map->type() == 1 && project) {
            project->setShouldUpdateData(true);
            project->setLastOpenFileID(map->identifier());
        }
    }
    PXMapModelPtr canvasMapModel() const override { return canvas; }
    void loadMapOnCanvas(const PXMapModelPtr &map, int source) override
    {
        // A null map leaves the canvas as it was and adds no entry.
        if (!map)
            return;
        canvas = map;
        // An entry reads "Map@2" for the map "Map" loaded with source 2, and "Map@2 ro" in preview
        // mode.
        loads << QStringLiteral("%1@%2%3").arg(map->name()).arg(source).arg(preview ? QStringLiteral(" ro") : QString());
    }
    bool currentWindowIsActiveWindow() const override { return true; }
    QWidget *projectWindowView() const override { return view; }
    std::shared_ptr<PXTreeNode> rootItem() const override { return root; }
    bool windowPreviewMode() const override { return preview; }
    void setWindowPreviewMode(bool on) override { preview = on; }
    void setWindowTitleText(const QString &text) override { title = text; }
    void endFileSearch() override { ++searchEnds; }
    // The interface hands out a changeable bar from a const method. The cast is valid because the
    // window itself is not a const object.
    PXLabelBarInterface *tabBar() const override { return const_cast<FakeTabBar *>(&bar); }
    void selectCanvasNode(const PXNodeModelPtr &node) override { canvasLog << QStringLiteral("selectNode:") + node->identifier(); }
    void editCanvasRootNodeOnceShown(const PXMapModelPtr &map, int, quint64) override
    {
        // A request for a map that has left the canvas in the meantime is ignored.
        if (map == canvas)
            canvasLog << QStringLiteral("editRoot");
    }
    QImage canvasPicture() override { return picture; }
    void setCanvasContentMapRoot(const PXNodeModelPtr &node, bool on) override
    {
        canvasLog << QStringLiteral("contentRoot:%1:%2").arg(node->identifier()).arg(on);
    }
    void clearCanvasMap() override
    {
        // Empties the canvas but leaves the selected map alone.
        canvas.reset();
        canvasLog << QStringLiteral("clearMap");
    }
    void saveCanvasPicture(const QImage &) override { canvasLog << QStringLiteral("savePicture"); }
    QLineEdit *projectNameField() const override { return nameField; }
    void projectWasRenamed(const QString &name) override { canvasLog << QStringLiteral("projectRenamed:") + name; }

    PXWorkSpaceModelPtr project;
    std::shared_ptr<PXTreeNode> root;
    PXMapModelPtr selected;
    PXMapModelPtr canvas;
    bool preview = false;
    QString title;
    int searchEnds = 0;
    FakeTabBar bar;
    QStringList loads;
    QStringList canvasLog;
    QImage picture;
    // Not owned here: open() points this and nameField at its host widget and the field inside it,
    // and the host is deleted in TearDown().
    QWidget *view = nullptr;
    QLineEdit *nameField = nullptr;
};

class ProjectsTest : public MapStoreTest
{
protected:
    void TearDown() override
    {
        // The hooks are static and the alert presenter captures this fixture, so they have to go
        // before it does.
        PXMainControllerEvent::setAlertPresenter(nullptr);
        PXMainControllerEvent::setFileChooser(nullptr);
        // The tree and the waste list became children of the host through its layout and are
        // deleted with it, while the controller still exists. A test that did not call open() has
        // null pointers here, which is harmless.
        delete host;
        host = nullptr;
        event.reset();
        MapStoreTest::TearDown();
    }

    // Opens the project in a shown window of 300 x 600 with the file tree.
    void open(const PXWorkSpaceModelPtr &project)
    {
        window.project = project;
        // Each opened project gets a file history, unless the test has set one.
        if (!project->fileMG())
            project->setFileMG(std::make_shared<PXFileManager>());
        // The list is a copy, so the project is appended and the list set again. Lookups that go
        // through the manager can then find the project.
        std::vector<PXWorkSpaceModelPtr> list = PXSqliteModelManager::shareManager()->spaceModels();
        list.push_back(project);
        PXSqliteModelManager::shareManager()->setSpaceModels(list);
        // The project and its items are in place before the controller gets the window and can ask
        // for them.
        window.root = PXTreeNode::initWithFileModel(project->rootFileModel());
        host = new QWidget();
        host->resize(300, 600);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        window.nameField = new QLineEdit(host);
        window.nameField->setReadOnly(true);
        window.nameField->setText(project->name());
        layout->addWidget(window.nameField);
        event = std::make_unique<PXMainControllerEvent>();
        event->setViewController(&window);
        window.view = host;
        layout->addWidget(tree());
        layout->addWidget(event->wasteListView());
        host->show();
        host->activateWindow();
        // Lets the window be laid out, since clicks are aimed at the rectangles of rows.
        QApplication::processEvents();
    }

    PXOutlineView *tree() const { return event->fileListView(); }
    QStringList rowNames() const
    {
        QStringList out;
        for (int r = 0; r < tree()->numberOfRows(); ++r)
            out << tree()->treeNodeAtRow(r)->name();
        return out;
    }
    // Gives the first row with this name, or -1 if there is none. The controller reads -1 as empty
    // space, so a misspelt name turns into a different target.
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < tree()->numberOfRows(); ++r)
            if (tree()->treeNodeAtRow(r)->name() == name)
                return r;
        return -1;
    }
    QPoint textPoint(int row) const { return tree()->textFieldRectOfRow(row).center(); }
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, mods, textPoint(row));
    }
    // Runs the queued calls of the next turns of the event loop.
    static void turn()
    {
        // Several passes, so that a queued call that queues another one gets that one run too.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The alerts answer with this response (none: they stay unanswered).
    void answerAlerts(qint64 response)
    {
        // A response of 0 keeps the answer for later in place of calling it. The texts are joined
        // as "message|informative text", so a test can check the end of the second part.
        PXMainControllerEvent::setAlertPresenter(
            [this, response](Alert *alert, QWidget *, const QRect &, std::function<void(qint64)> answer) {
                alertTexts << alert->messageText() + QStringLiteral("|") + alert->informativeText();
                // Deleted later and not at once, because the caller may still use the alert after
                // the presenter returns.
                alert->deleteLater();
                if (response)
                    answer(response);
                else
                    pendingAnswer = answer;
            });
    }

    FakeWindow window;
    std::unique_ptr<PXMainControllerEvent> event;
    QWidget *host = nullptr;
    QStringList alertTexts;
    // Empty until an alert comes up with response 0; calling it before that throws.
    std::function<void(qint64)> pendingAnswer;
};

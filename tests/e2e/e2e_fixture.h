#pragma once

// The application as main starts it, one fresh home folder per story: the
// same interfaces, analytics facade, delegate and single-instance listener
// (startApplication), with real windows, canvas, node views, labels,
// palette and popup. Only addresses the application would open in the
// desktop's browser are recorded instead; network services are loopback
// servers the stories start themselves. Events are QTest events at widget
// coordinates, sent through each window's QWindow or to the widget under
// the point.

#include "app/AppDelegate.h"
#include "app/AppMain.h"
#include "app/PXMainViewController.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindow.h"
#include "app/SingleInstance.h"
#include "app/StoreSafety.h"
#include "documents/Document.h"
#include "documents/PXZipArchive.h"
#include "common/grid/DWGridView.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "projects/PXHomeViewController.h"
#include "projects/PXMainControllerEvent.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QStyleHints>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

// A picture of the widget, saved into the folder PLEXORA_SCREENSHOT_DIR
// names when it names one: the stories never write into the working folder.
inline void grabIfAsked(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// A ".plexora" document "<folder>/<name>.plexora" holding the JSON as its
// map, written with the application's own archive writer; empty when it
// could not be written.
inline QString writeJsonDocument(const QString &folder, const QString &name, const QByteArray &json)
{
    const QString staging = folder + QStringLiteral("/src-") + name;
    QDir().mkpath(staging);
    QFile file(staging + QStringLiteral("/json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return {};
    file.close();
    const QString document = folder + QLatin1Char('/') + name + QStringLiteral(".plexora");
    if (!PXZipArchive::createZipFileAtPath(document, staging))
        return {};
    QDir(staging).removeRecursively();
    return document;
}

// A ".plexora" document "<folder>/<name>.plexora" of a map of that name
// holding its root node; empty when it could not be written.
inline QString writeMapDocument(const QString &folder, const QString &name)
{
    return writeJsonDocument(folder, name,
                             R"({"identifier":"MAP","type":1,"name":")" + name.toUtf8() +
                                 R"(","rootNodeModel":{"identifier":"N0","nodeString":"root","nodeType":0}})");
}

// The bytes written to a new file at `path` (its folder made when missing).
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sets an environment variable (unsets it for a null value) for the life
// of the object, then puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_before(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_before;
};

// While it lives, a temporary folder (TMPDIR) of the story's own: what runs
// leave there is seen, and nothing of other programs.
class OwnTemporaryFolder
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_tmpdir{"TMPDIR", QFile::encodeName(m_dir.path())};
};

// The JSON entry of a ".plexora" document, unpacked; empty when it could not
// be read.
inline QByteArray documentJsonOf(const QString &document)
{
    QTemporaryDir unpacked;
    if (!PXZipArchive::unzipFileAtPath(document, unpacked.path()))
        return {};
    QFile json(QDir(unpacked.path()).filePath(QStringLiteral("json")));
    return json.open(QIODevice::ReadOnly) ? json.readAll() : QByteArray();
}

// The LaTeX of each formula of a node's stored formula list, in its order.
inline QStringList storedLatexOf(const QString &formulaString)
{
    QStringList latex;
    for (const PXFormulaModel &formula : PXFormulaModel::listFromJsonText(formulaString))
        latex.append(formula.formulaLatex());
    return latex;
}

// A formula list of `count` formulas of `latex`, as a node stores it, with
// the node's text of one placeholder each.
inline std::pair<QString, QString> formulaNodeContent(qsizetype count, const QString &latex)
{
    QList<PXFormulaModel> list;
    for (qsizetype f = 0; f < count; ++f)
        list.append(PXFormulaData(latex, f).formulaModel());
    return {QString(count, u' '), PXFormulaModel::listToJsonText(list)};
}

// The dialogs that show now, each once: the top-level ones and those of
// the windows.
inline QList<QDialog *> shownDialogs()
{
    QList<QDialog *> shown;
    QSet<QDialog *> seen;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QList<QDialog *> dialogs = top->findChildren<QDialog *>();
        if (auto *own = qobject_cast<QDialog *>(top))
            dialogs.append(own);
        for (QDialog *dialog : dialogs) {
            if (!dialog->isVisible() || seen.contains(dialog))
                continue;
            seen.insert(dialog);
            shown.append(dialog);
        }
    }
    return shown;
}

// The texts of the labels of a dialog that say something.
inline QStringList labelTextsOf(const QDialog *dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// The texts of every label of the dialogs that show now.
inline QStringList shownDialogTexts()
{
    QStringList texts;
    for (const QDialog *dialog : shownDialogs())
        texts += labelTextsOf(dialog);
    return texts;
}

inline bool anyTextContains(const QStringList &texts, const QString &part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(part); });
}

// Closes every dialog that shows.
inline void closeDialogs()
{
    for (QDialog *dialog : shownDialogs())
        dialog->reject();
    QCoreApplication::processEvents();
}

// A text of the application's string tables, as its menus and buttons show it.
inline QString localizedText(const char *key, const char *table, const char *fallback = "")
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), QString::fromUtf8(fallback));
}

// The item of a menu with that title (its key-equivalent text aside).
inline QAction *menuItemTitled(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == title)
            return a;
    return nullptr;
}

// Runs `during`, which shows message boxes and waits for their answer,
// answering each with its first button as a user would; the words of each
// box answered ("text\ninformative text"), in order.
inline QStringList answeredMessageBoxes(const std::function<void()> &during)
{
    QStringList shown;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown.append(box->text() + QLatin1Char('\n') + box->informativeText());
            box->buttons().first()->click();
        }
    });
    answerer.start();
    during();
    answerer.stop();
    return shown;
}

// Answers every open panel with one file while it lives, as a user picking
// it would.
struct ChosenFile
{
    explicit ChosenFile(const QString &path)
    {
        PXMainControllerEvent::setFileChooser(
            [path](QWidget *, bool, const QString &, const QStringList &, std::function<void(const QString &)> answer) {
                answer(path);
            });
    }
    ~ChosenFile() { PXMainControllerEvent::setFileChooser(nullptr); }
};

// How long the window kept its events waiting at the most while it ran: a
// timer ticking every 10 ms notes the longest gap between its ticks.
struct LongestWait
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;

    LongestWait()
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        ticker.start(10);
    }
    // Stops, and gives the time since start.
    qint64 stop()
    {
        ticker.stop();
        return clock.elapsed();
    }
};

// Handles what the event loop has queued, and what that queues in turn (a
// change of the scene queues its repaint, which queues the window's
// update): each pass delivers only the events posted before it began,
// however long it takes on a loaded machine.
inline void deliverQueuedEvents()
{
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::processEvents();
}

class AppStory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        qputenv("PLEXORA_HOME", m_home->path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
    }

    void TearDown() override { quit(); }

    // Quits the application: its run ends, its windows close and the shared
    // store manager lets the store go.
    void quit()
    {
        run.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        PXSqliteModelManager::resetSharedManagerForTesting();
    }

    // Starts the application as main does (documents as on its command
    // line) and waits for its first window.
    bool start(const QStringList &documents = {})
    {
        bool loaded = false;
        run = startApplication(
            documents,
            [this](const QUrl &url) {
                openedUrls.append(url);
                return true;
            },
            [&loaded](AppDelegate &d) {
                QObject::connect(&d, &AppDelegate::mainWindowLoaded, &d, [&loaded]() { loaded = true; });
            });
        return waitFor([&] { return loaded; }, 10000);
    }

    AppDelegate &delegate() const { return *run->delegate; }

    // The alert of the store on screen now, in words.
    QString shownAlertText() const
    {
        QMessageBox *shown = run && run->safety ? run->safety->shownAlert() : nullptr;
        return shown && shown->isVisible() ? shown->text() + QLatin1Char('\n') + shown->informativeText() : QString();
    }

    // Polls the event loop until the condition holds or the time is up (a
    // bound for a loaded machine, not a time any story waits for).
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    // Hands the documents over to the running Plexora from another thread,
    // as a later launch does, serving the event loop until it is answered;
    // true when the instance took them (else `reason` says why).
    static bool handOverAsLaunch(const QStringList &documents, QString *reason = nullptr, int timeoutMs = 20000)
    {
        std::future<bool> handed = std::async(std::launch::async, [documents, reason, timeoutMs] {
            return SingleInstance::handOver(documents, timeoutMs, reason);
        });
        const auto answered = [&handed] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        waitFor(answered, timeoutMs + 10000);
        return answered() && handed.get();
    }

    // Until the canvas's layout animation has ended and its last frame is
    // painted.
    static bool animationEnded(PXMainViewController *c, int timeoutMs = 10000)
    {
        PXMapView *canvas = canvasOf(c);
        if (!canvas || !waitFor([canvas] { return !canvas->animationRunning(); }, timeoutMs))
            return false;
        deliverQueuedEvents();
        return true;
    }

    // Clicks the home window's New Project button: the project window opens
    // on its first map. Returns its controller, its canvas loaded.
    PXMainViewController *newProjectFromHome()
    {
        PXWindow *home = delegate().homeWindow();
        if (!home || !QTest::qWaitForWindowExposed(home))
            return nullptr;
        QPushButton *button = delegate().homeVC()->projectNewBtn();
        QTest::mouseClick(home->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(home, button->rect().center()));
        if (delegate().openedSpaceModels().empty())
            return nullptr;
        PXMainViewController *c = controllerOf(delegate().openedSpaceModels().back());
        if (!c || !QTest::qWaitForWindowActive(windowOf(c)))
            return nullptr;
        return waitForMap(c) ? c : nullptr;
    }

    // Starts the application and makes a new project from the home window,
    // its window the active one: where the key stories begin.
    PXMainViewController *startInNewProject()
    {
        if (!start())
            return nullptr;
        PXMainViewController *c = newProjectFromHome();
        if (c)
            QApplication::setActiveWindow(windowOf(c));
        return c;
    }

    // A double click on a template of the home window: the project window
    // opens on the template's map.
    PXMainViewController *newProjectFromTemplate(qint64 index)
    {
        PXWindow *home = delegate().homeWindow();
        if (!home || !QTest::qWaitForWindowExposed(home))
            return nullptr;
        DWGridView *grid = delegate().homeVC()->gridView();
        const QPoint at = grid->mapTo(home, grid->rectForItemAtIndex(index).center().toPoint());
        QTest::mouseDClick(home->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        if (!waitFor([this] { return !delegate().openedSpaceModels().empty(); }))
            return nullptr;
        PXMainViewController *c = controllerOf(delegate().openedSpaceModels().back());
        if (!c || !QTest::qWaitForWindowActive(windowOf(c)))
            return nullptr;
        return waitForMap(c) ? c : nullptr;
    }

    // Quits and starts the application again on the same home folder.
    bool restart()
    {
        quit();
        return start();
    }

    // Quits and starts the application again on the same home: the last
    // opened project's window opens on its map, read from the store.
    PXMainViewController *restartToLastProject()
    {
        if (!restart() || delegate().openedSpaceModels().empty())
            return nullptr;
        PXMainViewController *c = controllerOf(delegate().openedSpaceModels().back());
        if (!c || !QTest::qWaitForWindowActive(windowOf(c)) || !waitForMap(c))
            return nullptr;
        return c;
    }

    // Hangs `count` new nodes below the root of the map and writes them to the
    // store: each node takes up to `fanOut` children, breadth first (a chain
    // when `fanOut` is 1).
    static void growMap(const PXMapModelPtr &map, int count, int fanOut)
    {
        const PXNodeModelPtr root = map->rootNodeModel();
        ASSERT_NE(root, nullptr);
        const QString mapId = map->identifier();
        std::vector<PXNodeModelPtr> frontier{root};
        std::size_t next = 0;
        int made = 0;
        while (made < count && next < frontier.size()) {
            const PXNodeModelPtr parent = frontier[next++];
            QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
            PXNodeModelList models = parent->subNodeModels();
            for (int i = 0; i < fanOut && made < count; ++i, ++made) {
                auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("%1-grown-%2").arg(mapId).arg(made));
                node->PXNodeBaseModel::setNodeString(QStringLiteral("level %1").arg(made));
                node->PXNodeBaseModel::setNodeType(parent == root ? 1 : 2);
                node->PXNodeBaseModel::setMapIdentifier(mapId);
                node->setMapModelLink(map);
                node->setParentNodeModel(parent);
                node->PXNodeBaseModel::setParentIdentifier(parent->identifier());
                ids.append(node->identifier());
                models.append(node);
                frontier.push_back(node);
            }
            parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
            parent->setSubNodeModels(models);
        }
        PXSqliteModelManager::dataSaveinTransaction([&] { root->saveDataToLocal(ST_CREATE); });
    }

    // Hangs `nodes` main nodes below the map's root, each carrying `perNode`
    // formulas of `latex`, and writes them to the store.
    static void addFormulaNodes(const PXMapModelPtr &map, int nodes, qsizetype perNode, const QString &latex)
    {
        const PXNodeModelPtr root = map->rootNodeModel();
        ASSERT_NE(root, nullptr);
        const auto [text, formulas] = formulaNodeContent(perNode, latex);
        QStringList ids = root->subNodeIdentifiers().value_or(QStringList());
        PXNodeModelList models = root->subNodeModels();
        for (int n = 0; n < nodes; ++n) {
            const QString id = QStringLiteral("%1-formulas-%2").arg(map->identifier()).arg(n);
            auto node = PXNodeSqliteModel::modelWithIdentifier(id);
            node->PXNodeBaseModel::setNodeString(text);
            node->PXNodeBaseModel::setFormulaString(formulas);
            node->PXNodeBaseModel::setNodeType(1);
            node->PXNodeBaseModel::setMapIdentifier(map->identifier());
            node->setMapModelLink(map);
            node->setParentNodeModel(root);
            node->PXNodeBaseModel::setParentIdentifier(root->identifier());
            ids.append(node->identifier());
            models.append(node);
        }
        root->PXNodeBaseModel::setSubNodeIdentifiers(ids);
        root->setSubNodeModels(models);
        PXSqliteModelManager::dataSaveinTransaction([&] { root->saveDataToLocal(ST_CREATE); });
    }

    // The window of the first opened project, once shown.
    PXMainViewController *firstProjectWindow()
    {
        if (delegate().openedSpaceModels().empty())
            return nullptr;
        PXMainViewController *c = controllerOf(delegate().openedSpaceModels().front());
        return c && QTest::qWaitForWindowExposed(windowOf(c)) ? c : nullptr;
    }

    // The node views of a subtree, depth first from its root.
    static QList<PXMapNodeView *> nodeViewsBelow(PXMapNode *node)
    {
        QList<PXMapNodeView *> nodes{dynamic_cast<PXMapNodeView *>(node)};
        for (PXMapNode *child : node->subNodes)
            nodes += nodeViewsBelow(child);
        return nodes;
    }

    static PXMainViewController *controllerOf(const PXWorkSpaceModelPtr &project)
    {
        auto *w = project ? qobject_cast<PXWindow *>(project->window().data()) : nullptr;
        return w ? qobject_cast<PXMainViewController *>(w->contentViewController()) : nullptr;
    }

    static PXWindow *windowOf(PXMainViewController *c) { return c ? qobject_cast<PXWindow *>(c->window()) : nullptr; }

    // Until the canvas shows the selected map with its root node view.
    static bool waitForMap(PXMainViewController *c)
    {
        return waitFor([c] {
            return c->mapView()->mapModel() && c->mapView()->mapModel() == c->selectedMapModel() && rootOf(c);
        });
    }

    static PXMapView *canvasOf(PXMainViewController *c)
    {
        auto *adapter = dynamic_cast<PXMapViewAdapter *>(c->mapView());
        return adapter ? adapter->canvas() : nullptr;
    }

    static PXMapNodeView *rootOf(PXMainViewController *c)
    {
        return dynamic_cast<PXMapNodeView *>(c->mapView()->rootNode());
    }

    // The canvas's viewport, where QTest mouse events on the canvas go.
    static QWidget *viewportOf(PXMainViewController *c) { return canvasOf(c)->clipView()->viewport(); }

    // The centre of a node view's content, in its canvas viewport's
    // coordinates.
    static QPoint viewportPointOf(PXMainViewController *c, PXMapNodeView *node)
    {
        PXClipView *view = canvasOf(c)->clipView();
        return view->mapFromScene(node->mapToScene(node->boundingRect().center()));
    }

    // A point of the canvas viewport in its window's coordinates: mouse
    // events go through the window, as the platform delivers them (the
    // canvas counts clicks from the window's own event stream).
    static QPoint windowPointOf(PXMainViewController *c, const QPoint &viewportPoint)
    {
        return viewportOf(c)->mapTo(windowOf(c), viewportPoint);
    }

    // A single click: a press on a node within the double-click interval of
    // the previous one would make the two a double click, as a student's
    // would, so the click waits until the interval has passed.
    static void clickNode(PXMainViewController *c, PXMapNodeView *node, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        static QElapsedTimer lastClick;
        static const void *lastNode = nullptr;
        const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        if (lastNode == node && lastClick.isValid() && lastClick.elapsed() < interval)
            QTest::qWait(int(interval - lastClick.elapsed()));
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, m, windowPointOf(c, viewportPointOf(c, node)));
        lastNode = node;
        lastClick.start();
    }

    // Two presses within the double-click interval, through the window (a
    // double click sent to a widget carries no presses before it).
    static void doubleClickNode(PXMainViewController *c, PXMapNodeView *node)
    {
        QTest::mouseDClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           windowPointOf(c, viewportPointOf(c, node)));
    }

    // A new child of the node made with Return, the text typed at once (the
    // keys wait for the new node's edit to start); the child once the text
    // is in it, its edit still open, or null.
    static PXMapNodeView *childTypedInto(PXMainViewController *c, PXMapNodeView *parent, const QString &text)
    {
        const qsizetype before = parent->subNodes.size();
        clickNode(c, parent);
        key(c, Qt::Key_Return);
        type(c, text);
        PXMapView *canvas = canvasOf(c);
        if (!waitFor([&] { return parent->subNodes.size() == before + 1 && canvas->editNode(); }))
            return nullptr;
        auto *child = dynamic_cast<PXMapNodeView *>(canvas->editNode());
        if (!child || !waitFor([child, text] { return child->functionLabel()->text() == text; }))
            return nullptr;
        return child;
    }

    // Exports the window's map through its Export item to the file, as a
    // user choosing it would (the written file is not shown in the file
    // viewer); false when the window has no such item.
    static bool exportMapTo(PXMainViewController *c, const QString &document)
    {
        QAction *exportItem = c->findChild<QAction *>(QStringLiteral("exportFile"));
        if (!exportItem)
            return false;
        ChosenFile chosen(document);
        Document::setRevealHandler([](const QString &) {});
        exportItem->trigger();
        Document::setRevealHandler(nullptr);
        return true;
    }

    // A click at a widget's point (its centre by default) as the mouse gives
    // it: through the widget's window, so that the window's event monitors
    // see it before the widget.
    static void clickThroughWindow(QWidget *widget, QPoint pos = QPoint())
    {
        if (pos.isNull())
            pos = widget->rect().center();
        QWidget *top = widget->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, pos));
    }

    // A click on the empty canvas near its lower left corner.
    static void clickEmptyCanvas(PXMainViewController *c)
    {
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          windowPointOf(c, QPoint(12, viewportOf(c)->height() - 12)));
    }

    // A click at a point of the canvas's viewport, sent through the window
    // like a user's click (the window's monitors see it).
    static void clickInWindow(PXMainViewController *c, const QPoint &viewportPoint,
                              Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, m, windowPointOf(c, viewportPoint));
    }

    // Keys as the keyboard sends them: to the window, which delivers them to
    // its focus widget.
    static void key(PXMainViewController *c, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(windowOf(c)->windowHandle(), k, m);
    }

    static void type(PXMainViewController *c, const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClick(windowOf(c)->windowHandle(), ch.toLatin1());
    }

    // One key as the keyboard sends it: the key, the modifiers held with it
    // and the text it types ("1" for Ctrl+1, as the X keyboard gives it).
    struct KeyStroke
    {
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text;
    };

    static KeyStroke stroke(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const char ascii = QTest::keyToAscii(key);
        return {key, modifiers, ascii ? QString(QChar::fromLatin1(ascii)) : QString()};
    }

    // The keys that type a text, one a character: printable ASCII as
    // itself, "\r" Return, "\t" Tab, "\x1b" Escape, "\b" Backspace.
    static QList<KeyStroke> strokesOf(const QString &text)
    {
        QList<KeyStroke> keys;
        for (const QChar ch : text)
            keys.append({QTest::asciiToKey(ch.toLatin1()), Qt::NoModifier, QString(ch)});
        return keys;
    }

    // Keys that reach the application together, as the X server hands over
    // keys typed faster than the event loop turns: each is a key from the
    // system through the window's routing, with no turn of the event loop
    // between them (QTest's key clicks run the loop after each key). A key
    // with modifiers comes between the presses and releases of its
    // modifier keys, as the keyboard sends them.
    static void typeAtOnce(PXMainViewController *c, const QList<KeyStroke> &keys)
    {
        static const std::pair<Qt::KeyboardModifier, Qt::Key> modifierKeys[] = {
            {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control},
            {Qt::AltModifier, Qt::Key_Alt},     {Qt::MetaModifier, Qt::Key_Meta}};
        QWindow *window = windowOf(c)->windowHandle();
        for (const KeyStroke &k : keys) {
            Qt::KeyboardModifiers held;
            for (const auto &[modifier, key] : modifierKeys) {
                if (k.modifiers & modifier) {
                    qt_handleKeyEvent(window, QEvent::KeyPress, key, held);
                    held |= modifier;
                }
            }
            qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, k.text);
            qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, k.text);
            for (auto it = std::rbegin(modifierKeys); it != std::rend(modifierKeys); ++it) {
                if (k.modifiers & it->first) {
                    qt_handleKeyEvent(window, QEvent::KeyRelease, it->second, held);
                    held &= ~it->first;
                }
            }
        }
    }

    static void typeAtOnce(PXMainViewController *c, const QString &keys) { typeAtOnce(c, strokesOf(keys)); }

    // The node view whose text is being edited, if any.
    static PXMapNodeView *editedNode(PXMainViewController *c)
    {
        return dynamic_cast<PXMapNodeView *>(c->mapView()->editNode());
    }

    // A new node by `how` (Return: a child of the selected node; Tab: a
    // sibling), its text typed at once and its edit ended with Return once
    // it runs.
    static PXMapNodeView *addChild(PXMainViewController *c, const QString &text, Qt::Key how = Qt::Key_Return)
    {
        key(c, how);
        type(c, text);
        if (!waitFor([&] { return editedNode(c) != nullptr; }))
            return nullptr;
        PXMapNodeView *node = editedNode(c);
        key(c, Qt::Key_Return);
        return waitFor([&] { return editedNode(c) == nullptr; }) ? node : nullptr;
    }

    // One column of every node row of a map, read from the database file
    // itself (not through the application's connection), in row order.
    QStringList storedColumn(const QString &mapIdentifier, const QString &column = QStringLiteral("nodeString")) const
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        QStringList values;
        if (!db.open())
            return {QStringLiteral("<no database>")};
        PXResultSetPtr rs = db.executeQuery(
            QStringLiteral("select %1 from t1_node where mapIdentifier = ? order by rowid").arg(column), {mapIdentifier});
        while (rs && rs->next())
            values.append(rs->stringForColumn(column));
        return values;
    }

    // The first column of the first row a query gives, read from the
    // database file itself: a count, as "select count(*) ..."; -1 when
    // the file could not be read.
    int storedCount(const QString &sql, const QVariantList &values = {}) const
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        if (!db.open())
            return -1;
        PXResultSetPtr rs = db.executeQuery(sql, values);
        return rs && rs->next() ? rs->intAt(0) : -1;
    }

    // The data folder the application runs on (a story's child process may
    // point it elsewhere).
    QString home() const { return qEnvironmentVariable("PLEXORA_HOME", m_home->path()); }

    // This program again, as a child playing the story `suite`.DISABLED_`story`
    // with this story's home folder in the environment variable `homeVariable`;
    // started, with its output read line by line. Null when it did not start.
    std::unique_ptr<QProcess> startChildStory(const char *homeVariable, const QString &suite, const QString &story)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(homeVariable), home());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=%1.DISABLED_%2").arg(suite, story)});
        return child->waitForStarted(10000) ? std::move(child) : nullptr;
    }

    // Waits for a line of a child's output; false once the child ended
    // without it or the time ran out.
    static bool waitForLine(QProcess &child, const QByteArray &line, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QByteArray seen;
        while (!deadline.hasExpired()) {
            seen += child.readAllStandardOutput();
            if (seen.contains(line + '\n'))
                return true;
            if (child.state() == QProcess::NotRunning)
                return false;
            child.waitForReadyRead(100);
        }
        return false;
    }

    std::unique_ptr<AppRun> run;
    QList<QUrl> openedUrls;

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// Maps heavy with formulas: a map whose nodes carry many formulas opens in
// slices while the window answers; an open ended by a kill, also one made
// in one step, is not repeated by itself at the next start; a document whose
// map carries more formulas than a map may is refused at import, by name.
//
// The kill story runs this program again as a child that plays one of the
// DISABLED_ stories below on the parent's home folder (PLEXORA_HEAVY_HOME).

#include "e2e_fixture.h"

#include "model/PXContentLimits.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// A ".plexora" document of one map named `name` carrying `formulas`
// formulas of `latex`, as many to a node as a node may carry.
QString heavyFormulaDocument(const QString &folder, const QString &name, qsizetype formulas, const QString &latex)
{
    QJsonArray children;
    for (qsizetype left = formulas, n = 0; left > 0; ++n) {
        const qsizetype here = std::min(left, PXContentLimits::kMaxFormulasPerNode);
        left -= here;
        const auto [text, list] = formulaNodeContent(here, latex);
        children.append(QJsonObject{{QStringLiteral("identifier"), QStringLiteral("F%1").arg(n)},
                                    {QStringLiteral("nodeType"), 1},
                                    {QStringLiteral("nodeString"), text},
                                    {QStringLiteral("formulaString"), list}});
    }
    const QJsonObject root{{QStringLiteral("identifier"), QStringLiteral("R")},
                           {QStringLiteral("nodeType"), 0},
                           {QStringLiteral("nodeString"), name},
                           {QStringLiteral("subNodeModels"), children}};
    const QJsonObject map{{QStringLiteral("identifier"), QStringLiteral("M")},
                          {QStringLiteral("type"), 1},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("rootNodeModel"), root}};
    return writeJsonDocument(folder, name, QJsonDocument(map).toJson(QJsonDocument::Compact));
}

} // namespace

class HeavyMapStory : public AppStory
{
protected:
    // The map rows of that name in the database file itself.
    int storedMapsNamed(const QString &name) const
    {
        return storedCount(QStringLiteral("select count(*) from t1_file where name = ?"), {name});
    }
};

// Children: each plays on the parent's home and tells where it is.
class HeavyMapChild : public HeavyMapStory
{
protected:
    void SetUp() override
    {
        HeavyMapStory::SetUp();
        qputenv("PLEXORA_HOME", qgetenv("PLEXORA_HEAVY_HOME"));
        PXSqliteModelManager::resetSharedManagerForTesting();
    }
};

// A map of a few nodes that carry more formulas in all than a map opened at
// once may opens in slices at the next start, the window handling its
// events while it opens, and shows every formula once opened.
TEST_F(HeavyMapStory, AMapHeavyWithFormulasOpensInSlicesWhileTheWindowAnswers)
{
    constexpr qsizetype kPerNode = PXContentLimits::kMaxFormulasPerNode;
    const int nodes = int(PXMapView::kSliceFormulas / kPerNode) + 1;
    ASSERT_LT(nodes, PXMapView::kSliceNodes);
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    addFormulaNodes(c->selectedMapModel(), nodes, kPerNode, QStringLiteral("x^{2}+\\frac{a}{b}"));

    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(waitFor([&] { return canvas->opening(); }, 10000)) << "the map did not open in slices";
    const int ticksBefore = ticks;
    ASSERT_TRUE(waitFor([&] { return !canvas->opening(); }, 120000));
    EXPECT_GT(canvas->openSlices(), 1);
    EXPECT_GE(ticks - ticksBefore, 2) << "no events were handled while the map opened";
    ASSERT_TRUE(waitFor([&] { return canvas->labelsLater() == 0; }, 60000));
    ASSERT_TRUE(waitForMap(c));
    EXPECT_EQ(canvas->mapModel()->identifier(), mapId);
    const QList<PXMapNodeView *> views = nodeViewsBelow(canvas->node());
    ASSERT_EQ(views.size(), nodes + 1);
    for (PXMapNodeView *view : views.mid(1))
        EXPECT_EQ(view->functionLabel()->formulas().size(), kPerNode);
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
}

// The child stops inside the open of the map its start reopens, which is
// small enough to open in one step: when the map's root view joins the
// canvas, before the open ends.
TEST_F(HeavyMapChild, DISABLED_StopsInsideAnOpenInOneStep)
{
    struct StopInsideOpen : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::ChildAdded && qobject_cast<PXMapView *>(watched) &&
                qobject_cast<PXMapNode *>(static_cast<QChildEvent *>(event)->child())) {
                std::printf("inside the open\n");
                std::fflush(stdout);
                // The process stops here, until it is killed.
                std::this_thread::sleep_for(std::chrono::seconds(120));
            }
            return false;
        }
    } stop;
    qApp->installEventFilter(&stop);
    if (start()) {
        PXMainViewController *c = firstProjectWindow();
        if (c)
            waitForMap(c);
    }
    qApp->removeEventFilter(&stop);
    std::printf("the open ended\n");
    std::fflush(stdout);
}

// A start is killed inside the open of its last map, a small one opened in
// one step. The next start shows the project without opening that map by
// itself.
TEST_F(HeavyMapStory, AnOpenInOneStepEndedByAKillIsNotRepeatedAtTheNextStart)
{
    QString mapId;
    {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        mapId = c->selectedMapModel()->identifier();
        ASSERT_FALSE(PXMapView::opensInSlices(*c->selectedMapModel()->rootNodeModel()));
    }
    quit();
    UserDefaults::standard().synchronize();

    std::unique_ptr<QProcess> child = startChildStory("PLEXORA_HEAVY_HOME", QStringLiteral("HeavyMapChild"),
                                                      QStringLiteral("StopsInsideAnOpenInOneStep"));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitForLine(*child, "inside the open"));
    ::kill(pid_t(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(20000));

    ASSERT_TRUE(start());
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    // The start decided which map to show before its window was loaded.
    EXPECT_EQ(canvas->comingMapModel(), nullptr);
    EXPECT_EQ(canvas->mapModel(), nullptr);
    EXPECT_FALSE(canvas->opening());
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
    EXPECT_EQ(c->selectedMapModel(), nullptr);
}

// Documents whose map carries more formulas than a map may, in count or in
// LaTeX in all (each node within what a node may carry), are refused at
// import from the window with an alert that names the limit; nothing of
// them is stored.
TEST_F(HeavyMapStory, ADocumentOverAMapFormulaLimitIsRefusedByName)
{
    QTemporaryDir files;
    struct Row
    {
        const char *name;
        qsizetype formulas;
        QString latex;
        PXContentLimits::Limit refusal;
    };
    const Row rows[] = {
        {"Many Formulas", PXContentLimits::kMaxMapFormulas + 1, QStringLiteral("x"),
         PXContentLimits::Limit::MapFormulaCount},
        {"Long Formulas", PXContentLimits::kMaxMapFormulaLength / 200 + 1, QString(200, u'y'),
         PXContentLimits::Limit::MapFormulaLength},
    };
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr first = c->selectedMapModel();
    QAction *import = c->findChild<QAction *>(QStringLiteral("importFile"));
    ASSERT_NE(import, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString document =
            heavyFormulaDocument(files.path(), QString::fromLatin1(row.name), row.formulas, row.latex);
        ASSERT_FALSE(document.isEmpty());
        ChosenFile chosen(document);
        import->trigger();
        const QString reason = PXContentLimits::limitMessage(row.refusal);
        ASSERT_TRUE(waitFor([&] { return shownDialogTexts().join(u'\n').contains(reason); }, 20000));
        EXPECT_EQ(storedMapsNamed(QString::fromLatin1(row.name)), 0);
        EXPECT_EQ(c->selectedMapModel(), first);
        closeDialogs();
    }
}

// Renders map pictures to PNG files: the export image and the subtree image
// of a main topic in each layout, then the pages of a paged print of a map
// large enough for several pages, and their PDF.

#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/NotificationCenter.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// The qualified setter calls run the base class versions, bypassing any override in a derived
// model. The node is only filled in here; sampleMap saves after the tree is linked.
PXNodeModelPtr makeNode(const QString &id, const QString &text, quint64 type, const PXMapModelPtr &map)
{
    auto n = PXNodeSqliteModel::modelWithIdentifier(id);
    n->PXNodeBaseModel::setNodeString(text);
    n->PXNodeBaseModel::setNodeType(type);
    n->PXNodeBaseModel::setMapIdentifier(map->identifier());
    n->setMapModelLink(map);
    return n;
}

// Links children after those the parent already has. Identifiers and models are extended in step,
// so an index means the same child in both lists, and each child gets its parent both as a model
// and as an identifier. With no children, an unset identifier list becomes an empty one.
void attach(const PXNodeModelPtr &parent, const PXNodeModelList &children)
{
    QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
    PXNodeModelList models = parent->subNodeModels();
    for (const PXNodeModelPtr &c : children) {
        ids.append(c->identifier());
        models.append(c);
        c->setParentNodeModel(parent);
        c->PXNodeBaseModel::setParentIdentifier(parent->identifier());
    }
    parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
    parent->setSubNodeModels(models);
}

// A root with `mains` topics, each with `kids` children, each of those with
// `grand` children; every fifth child ends in a formula.
PXMapModelPtr sampleMap(const QString &id, quint64 layoutType, int mains, int kids, int grand)
{
    auto map = PXMapSqliteModel::modelWithIdentifier(id);
    map->PXMapBaseModel::setName(QStringLiteral("Mechanics"));
    map->PXMapBaseModel::setType(1);
    map->PXMapBaseModel::setLayoutType(layoutType);
    map->PXMapBaseModel::setSkinIndex(0);
    auto root = makeNode(id + QStringLiteral("-R"), QStringLiteral("Mechanics"), 0, map);
    map->setRootNodeModel(root);
    map->PXMapBaseModel::setRootNodeIdentifier(root->identifier());
    const QStringList topics{QStringLiteral("Kinematics"), QStringLiteral("Forces"), QStringLiteral("Energy"),
                             QStringLiteral("Momentum"), QStringLiteral("Rotation"), QStringLiteral("Oscillation")};
    PXNodeModelList mainModels;
    // One counter numbers the nodes of all levels, so identifiers are unique within the map: with
    // four children and no grandchildren, the topics are 1, 6, 11 and 16.
    int n = 0;
    for (int m = 0; m < mains; ++m) {
        auto main = makeNode(QStringLiteral("%1-%2").arg(id).arg(++n), topics[m % topics.size()], 1, map);
        PXNodeModelList children;
        for (int k = 0; k < kids; ++k) {
            // Picks the third child, the eighth and so on: one per topic with four children, two
            // with eight.
            const bool formula = k % 5 == 2;
            const QString words = QStringLiteral("%1 note %2 ").arg(topics[m % topics.size()]).arg(k + 1);
            auto kid = makeNode(QStringLiteral("%1-%2").arg(id).arg(++n), formula ? words : words.trimmed(), 2, map);
            if (formula) {
                // The location is the length of the words before the formula. "Kinematics note 3 "
                // has 18 characters, so it is 18, and the space appended below is the character at
                // that index.
                const QJsonObject record{{QStringLiteral("formulaLatex"), QStringLiteral("F=ma")},
                                         {QStringLiteral("formulaLocation"), QString::number(words.size())}};
                kid->PXNodeBaseModel::setNodeString(words + QLatin1Char(' '));
                kid->PXNodeBaseModel::setFormulaString(
                    QString::fromUtf8(QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact)));
            }
            PXNodeModelList leaves;
            for (int g = 0; g < grand; ++g)
                leaves.append(makeNode(QStringLiteral("%1-%2").arg(id).arg(++n), QStringLiteral("detail %1.%2").arg(k + 1).arg(g + 1), 2, map));
            attach(kid, leaves);
            children.append(kid);
        }
        attach(main, children);
        mainModels.append(main);
    }
    attach(root, mainModels);
    // Map and root are saved in one transaction, after the whole tree is attached.
    PXSqliteModelManager::dataSaveinTransaction([&] {
        map->saveDataToLocal(ST_CREATE);
        root->saveDataToLocal(ST_CREATE);
    });
    return map;
}

// A shown window around one canvas. The clip view goes into the layout, while the canvas itself is
// deleted by the destructor.
struct Window {
    QWidget widget;
    PXMapView *canvas = nullptr;
    Window()
    {
        widget.resize(1000, 700);
        canvas = new PXMapView();
        auto *layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        // The widget has no window handle until it is shown, so this must come before the handle
        // is put into the window order.
        widget.show();
        QApplication::processEvents();
        WinReg::setOrderForTesting({widget.windowHandle()});
    }
    // The order is emptied while the window still exists, so it does not keep a handle that is
    // about to go. The canvas is deleted in the body, before the widget member is destroyed.
    ~Window()
    {
        WinReg::setOrderForTesting({});
        delete canvas;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("map_images_render");
    QDir().mkpath(out);
    QTemporaryDir home;
    // The home directory is set before the shared manager is reset and before the first map is
    // saved, so the sample maps go into the temporary directory.
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    PXMapView::setAnimationsEnabled(false);
    registerNodeViews();
    int failures = 0;
    // A null image or a failed write is counted and reported, but the run goes on, so one bad
    // picture does not hide the others.
    const auto save = [&](const QImage &image, const QString &name) {
        const QString path = QStringLiteral("%1/%2.png").arg(out, name);
        if (image.isNull() || !image.save(path)) {
            std::printf("FAILED %s\n", qPrintable(name));
            ++failures;
            return;
        }
        std::printf("%s: %d x %d\n", qPrintable(name), image.width(), image.height());
    };

    const char *names[] = {"vertical", "horizontal", "classical"};
    // The loop value is both the layout type and the index into the names. Only the horizontal map
    // gets grandchildren, which makes it 53 nodes against 21 in the others.
    for (quint64 layout = 0; layout < 3; ++layout) {
        Window window;
        window.canvas->loadDataWithMapModel(
            sampleMap(QStringLiteral("IMG-%1").arg(layout), layout, 4, 4, layout == 1 ? 2 : 0), 1);
        QApplication::processEvents();
        save(window.canvas->getLayerShotIsPrint(false), QStringLiteral("%1_export").arg(QString::fromLatin1(names[layout])));
        // value(1) is the second topic, or null if there is none. A null main gives a null image,
        // which save() counts as a failure.
        auto *main = dynamic_cast<PXMapNodeView *>(window.canvas->node()->subNodes.value(1));
        save(main ? main->getAreaImage() : QImage(), QStringLiteral("%1_subtree").arg(QString::fromLatin1(names[layout])));
    }

    {
        // Six topics, 48 children and 192 grandchildren make 247 nodes with the root, enough to
        // need several pages.
        Window window;
        window.canvas->loadDataWithMapModel(sampleMap(QStringLiteral("PRINT"), 0, 6, 8, 4), 1);
        QApplication::processEvents();
        QList<QImage> pages;
        bool done = false;
        // The callback writes to locals of this block, so the observer has to be removed before
        // they go out of scope.
        const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("printImage"), QVariant(), nullptr, [&](const Notification &n) {
                for (const QVariant &v : n.object.toList())
                    pages.append(v.value<QImage>());
                done = true;
            });
        QElapsedTimer clock;
        clock.start();
        window.canvas->print();
        // The pages can arrive after print() has returned, so events are processed until they do.
        // After 60 seconds the loop gives up, and the missing pages then fail the count below.
        while (!done && clock.elapsed() < 60000)
            QApplication::processEvents();
        NotificationCenter::defaultCenter().removeObserver(token);
        std::printf("paged print: %lld pages in %lld ms\n", static_cast<long long>(pages.size()),
                    static_cast<long long>(clock.elapsed()));
        if (pages.size() < 4) {
            std::printf("FAILED: fewer than four pages\n");
            ++failures;
        }
        // "printImage" lists the last page first.
        for (qsizetype i = 0; i < pages.size(); ++i)
            save(pages[i], QStringLiteral("print_page%1").arg(pages.size() - i));
        // The PDF needs the first page first, so the delivered list is reversed: of five images,
        // index 4 becomes index 0.
        QList<QImage> ascending(pages.crbegin(), pages.crend());
        PXMapView::setPrintRunner([&](const QString &pdf, const QList<QImage> &, bool) {
            const QString target = QStringLiteral("%1/print.pdf").arg(out);
            // QFile::copy does not overwrite, so a PDF from an earlier run has to be removed
            // first.
            QFile::remove(target);
            if (!QFile::copy(pdf, target))
                ++failures;
            std::printf("PDF: %s\n", qPrintable(target));
        });
        if (!window.canvas->endPagePrintWithImages(ascending, false))
            ++failures;
        PXMapView::setPrintRunner({});
    }
    PXMapNode::setNodeViewFactory({});
    std::printf("PNG files in %s\n", qPrintable(out));
    return failures == 0 ? 0 : 1;
}

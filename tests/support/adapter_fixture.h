/*
 * Tests derived from AdapterTest build record trees bottom up with node() and ask for their views
 * with view(), which goes through PXMapNode's registered factory. SetUp registers a factory that
 * makes a FakeNodeView, copies the record's text and type into it and lists it in views. The fakes
 * count or list the calls they get, and RecordingNodeModel logs list writes before passing them
 * on. TearDown removes the factory and deletes the views while the base fixture is still set up.
 */
#pragma once

// Node views that record what is asked of them, made through the registered
// view factory, and small node-record trees.

#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store_fixture.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class FakeNodeView : public PXMapNode
{
public:
    QSizeF contentViewSize() const override { return {40, 20}; }
    void configContentRect(const QRectF &) override {}
    void showSubNodes() override {}
    void hideAllSubNodes() override { ++hideAllSubNodesCalls; }
    void configShareBtn() override {}
    void refreshWithLayoutType(int layoutType) override { layoutRefreshes.push_back(layoutType); }
    void displayRefresh(bool refresh, bool updateUI) override { displayRefreshes.push_back({refresh, updateUI}); }
    void setContainedMap(bool contained) override
    {
        // The base still runs, so the contained state really changes; the counter only adds a
        // trace of the call.
        PXMapNode::setContainedMap(contained);
        ++containedMapCalls;
    }
    void beImagePath(const QString &path) override { imagePath = path; }

    // The factory overwrites both flags with the arguments it was given, so these defaults show
    // only on a view made without it.
    bool deferred = false;
    bool questionMap = true;
    int hideAllSubNodesCalls = 0;
    int containedMapCalls = 0;
    std::vector<int> layoutRefreshes;
    std::vector<std::pair<bool, bool>> displayRefreshes;
    QString imagePath;
};

// A node record that notes every write of its identifier lists, with whether
// it would reach the row (both write-through switches on).
class RecordingNodeModel : public PXNodeSqliteModel
{
public:
    struct Write
    {
        QString field;
        QStringList value;
        bool writtenThrough;
    };

    void setSubNodeIdentifiers(const std::optional<QStringList> &v) override
    {
        // Noted before the base setter runs, so the entry holds the switches as they stood when
        // the caller wrote.
        note(QStringLiteral("sub"), v);
        PXNodeSqliteModel::setSubNodeIdentifiers(v);
    }
    void setLeftNodeIDs(const std::optional<QStringList> &v) override
    {
        note(QStringLiteral("left"), v);
        PXNodeSqliteModel::setLeftNodeIDs(v);
    }
    void setRightNodeIDs(const std::optional<QStringList> &v) override
    {
        note(QStringLiteral("right"), v);
        PXNodeSqliteModel::setRightNodeIDs(v);
    }

    std::vector<Write> writes;

private:
    void note(const QString &field, const std::optional<QStringList> &v)
    {
        // An absent list and an empty one both end up as an empty value here, so the log cannot
        // tell a clearing write from an empty one.
        writes.push_back({field, v.value_or(QStringList()),
                          shouldUpdateData() && PXSqliteModelManager::shareManager()->allowNormalUpdata()});
    }
};

class AdapterTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The factory captures this fixture, so it must not stay registered after the test;
        // TearDown takes it out first.
        PXMapNode::setNodeViewFactory([this](std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap,
                                             bool deferred, bool) -> PXMapNode * {
            auto *view = new FakeNodeView;
            view->nodeModel = model;
            view->text = model->nodeString();
            view->type = int(model->nodeType());
            view->deferred = deferred;
            view->questionMap = isQuestionMap;
            views.push_back(view);
            return view;
        });
    }

    void TearDown() override
    {
        // No view can be made from here on. Deleting one top may destroy views further down the
        // list; their QPointers then turn null and the loop passes over them.
        PXMapNode::setNodeViewFactory({});
        // Views with a parent view belong to it; the tops of the trees are ours.
        for (const QPointer<FakeNodeView> &made : views)
            if (made && !made->supNode() && !made->parent())
                delete made.data();
        views.clear();
        StoreTest::TearDown();
    }

    // A record with a text and children (identifiers and records).
    static std::shared_ptr<RecordingNodeModel> node(const QString &id, const QList<PXNodeModelPtr> &children = {},
                                                    quint64 type = 2)
    {
        auto model = std::make_shared<RecordingNodeModel>();
        model->initWithIdentifier(id);
        // The text equals the identifier, so a test can look a node up by either.
        model->setNodeString(id);
        model->setNodeType(type);
        QStringList ids;
        for (const PXNodeModelPtr &child : children)
            ids.append(child->identifier());
        model->setSubNodeModels(children);
        model->setSubNodeIdentifiers(ids);
        for (const PXNodeModelPtr &child : children)
            child->setParentNodeModel(model);
        // Building the record has itself logged a "sub" write. It is dropped here, so a test sees
        // only the writes made by the code it runs.
        model->writes.clear();
        return model;
    }

    FakeNodeView *view(const PXNodeModelPtr &model)
    {
        // The cast holds only while the factory from SetUp is registered, since that one makes
        // nothing but FakeNodeView.
        auto *made = static_cast<FakeNodeView *>(PXMapNode::initWithNodeModel(model, false));
        return made;
    }

    static QStringList textsOf(const QList<PXMapNode *> &views)
    {
        // Returns identifiers, which for records from node() are also the texts. Each view needs a
        // record.
        QStringList texts;
        for (PXMapNode *v : views)
            texts.append(v->nodeModel->identifier());
        return texts;
    }

    static QStringList idsOf(const PXNodeModelList &models)
    {
        QStringList ids;
        for (const PXNodeModelPtr &m : models)
            ids.append(m->identifier());
        return ids;
    }

    // Every view made, in order; null once its tree was deleted.
    std::vector<QPointer<FakeNodeView>> views;
};

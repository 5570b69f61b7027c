/*
 * Sets up the state for tests that move a project between the local store and the cloud client.
 * SetUp() signs a user in against the local service, and TearDown() undoes the shared singletons
 * before the base class closes down. project() builds the object tree in memory and remembers its
 * models in m_maps and m_nodes, which storeProject() then writes out, so project() has to run
 * first. listInBody() and ids() reduce a recorded request to the identifiers it carried.
 */
#pragma once
// The data tests' set-up: a fresh home folder and store, the fake cloud
// service on 127.0.0.1 with the client configured for it, a signed-in user,
// the real pending-picture holder, and a small stored project.
#include "cloud/PXServiceImage.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/UserDefaults.h"
#include "store_fixture.h"

#include "FakeCloudService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Loopback;

class CloudData : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A failed start leaves SetUp() here and skips the test body, but GoogleTest still runs
        // TearDown().
        ASSERT_TRUE(service.start());
        UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
        PXUser::resetForTesting();
        PXUser::currentUser().setEmail(QStringLiteral("me@b.cd"));
        PXUser::currentUser().setToken(QStringLiteral("tk-0"));
        PXUser::currentUser().setIsOnline(true);
        PXServiceImageFile::resetForTesting();
        PXServiceImageFile::sharedPXServiceImageFile()->read(QStringLiteral("test"));
        // The holder is registered after its reset and read; TearDown() goes the other way and
        // unregisters it before resetting it.
        PXPendingUploadHolder::setCurrent(PXServiceImageFile::sharedPXServiceImageFile());
    }
    void TearDown() override
    {
        PXPendingUploadHolder::setCurrent(nullptr);
        PXServiceImageFile::resetForTesting();
        PXUser::resetForTesting();
        StoreTest::TearDown();
    }

    static PXServiceSessionUtil &util() { return *PXServiceSessionUtil::defaultUtil(); }

    // `children` sets only the identifier list; the caller links the child objects with
    // setSubNodeModels(), in the same order.
    PXNodeModelPtr node(const QString &id, const QString &map, const QStringList &children = {})
    {
        auto n = std::make_shared<PXNodeSqliteModel>();
        n->setShouldUpdateData(false);
        n->setIdentifier(id);
        n->setMapIdentifier(map);
        n->setNodeString(QStringLiteral("text of ") + id);
        n->setSubNodeIdentifiers(children);
        return n;
    }

    // A project "s1" whose root folder "f0" holds the map "f1" with the
    // nodes r > (a > a1, b); b has a picture.
    std::shared_ptr<PXWorkSpaceModel> project()
    {
        auto space = std::make_shared<PXWorkSpaceModel>();
        space->setShouldUpdateData(false);
        space->setIdentifier(QStringLiteral("s1"));
        // The qualified call picks the base class setter, even if PXWorkSpaceModel has its own
        // setName().
        space->PXSpaceBaseModel::setName(QStringLiteral("Project"));
        space->PXSpaceBaseModel::setRootFileIdentifier(QStringLiteral("f0"));
        auto folder = std::make_shared<PXMapSqliteModel>();
        auto map = std::make_shared<PXMapSqliteModel>();
        for (const auto &m : {folder, map}) {
            m->setShouldUpdateData(false);
            m->setWorkSpaceIdentifier(QStringLiteral("s1"));
            // One fixed time for both files keeps comparisons independent of the clock.
            m->setModifyTime(QStringLiteral("2026-01-01 00:00:00.000"));
        }
        folder->setIdentifier(QStringLiteral("f0"));
        folder->setName(QStringLiteral("Folder"));
        map->setName(QStringLiteral("Map"));
        folder->setChildsIdentifiers(QStringList{"f1"});
        folder->setChildFileModels({map});
        map->setIdentifier(QStringLiteral("f1"));
        map->setType(1);
        map->setParentIdentifier(QStringLiteral("f0"));
        map->setRootNodeIdentifier(QStringLiteral("r"));
        PXNodeModelPtr r = node(QStringLiteral("r"), QStringLiteral("f1"), {"a", "b"});
        PXNodeModelPtr a = node(QStringLiteral("a"), QStringLiteral("f1"), {"a1"});
        PXNodeModelPtr a1 = node(QStringLiteral("a1"), QStringLiteral("f1"));
        PXNodeModelPtr b = node(QStringLiteral("b"), QStringLiteral("f1"));
        r->setSubNodeModels({a, b});
        a->setSubNodeModels({a1});
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        b->setNodeType(4);
        b->setContentImage(picture);
        const QString path = PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("b"));
        // QImage::save() does not create missing folders, so the parent path is made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        picture.save(path, "JPG");
        map->setRootNodeModel(r);
        space->setRootFileModel(folder);
        // Parents come before their children here. The lists share the models with the returned
        // tree, so a change made to a node before storeProject() is stored too.
        m_nodes = {r, a, a1, b};
        m_maps = {folder, map};
        return space;
    }

    // Writes the folder, the map and the four nodes, but not the PXWorkSpaceModel itself. Without
    // an earlier project() both lists are empty and nothing is written.
    void storeProject()
    {
        for (const auto &m : m_maps)
            m->saveToDataBase(db(), ST_EDIT);
        for (const auto &n : m_nodes)
            n->saveToDataBase(db(), ST_EDIT);
    }

    // Parses twice: the body holds a string such as "[{...}]", which is itself JSON. A missing key
    // or a real array fails the expectation, yet the call goes on and returns an empty array.
    static QJsonArray listInBody(const RecordedRequest &r, const char *key)
    {
        const QJsonValue v = FakeCloudService::bodyOf(r).value(QLatin1String(key));
        EXPECT_TRUE(v.isString()) << key; // upload lists travel as JSON text
        return QJsonDocument::fromJson(v.toString().toUtf8()).array();
    }

    // Keeps order and duplicates, so forms for r and a give {"r", "a"}; a form without an
    // identifier adds an empty string.
    static QStringList ids(const QJsonArray &forms)
    {
        QStringList out;
        for (const QJsonValue &v : forms)
            out.append(v.toObject().value(QStringLiteral("identifier")).toString());
        return out;
    }

    FakeCloudService service;
    PXNodeModelList m_nodes;
    PXMapModelList m_maps;
};


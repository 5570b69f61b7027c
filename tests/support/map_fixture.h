/*
 * Builds folder, map and node objects in memory, ties them together, then saves a whole project.
 * Single records and nodes are made first; the linking helpers then set both directions, the
 * parent's identifier and model lists and the child's parent links. The project helper hangs
 * finished records under a root folder, stamps them with the project's identifier and saves inside
 * one transaction. The query helpers read the resulting rows back.
 */
#pragma once

// Folders, maps and node trees built in memory and saved, for the map,
// recycle-bin and project tests.

#include "store_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"

class MapStoreTest : public StoreTest
{
protected:
    // The setters qualified with PXNodeBaseModel run the base version even where a derived class
    // overrides them.
    static PXNodeModelPtr node(const QString &id, const QString &text, quint64 type = 2)
    {
        auto n = PXNodeSqliteModel::modelWithIdentifier(id);
        n->setSourceIdentifier(id);
        n->PXNodeBaseModel::setNodeString(text);
        n->PXNodeBaseModel::setNodeType(type);
        return n;
    }

    // Links children under a parent in memory (identifiers and models).
    static void attach(const PXNodeModelPtr &parent, const PXNodeModelList &children)
    {
        // A parent without a list yet starts from an empty one. Children already there are kept,
        // so repeated calls add up, and a child passed twice is listed twice.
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

    // A folder or map record with write-through off.
    static PXMapModelPtr record(const QString &id, const QString &name, quint64 type,
                                const QString &space = QStringLiteral("WS"))
    {
        auto m = PXMapSqliteModel::modelWithIdentifier(id);
        m->setName(name);
        m->setType(type);
        m->setWorkSpaceIdentifier(space);
        return m;
    }

    // A map with a root node "<id>-R" and the given child texts "<id>-1"...
    static PXMapModelPtr mapWithNodes(const QString &id, const QString &name, const QStringList &texts = {})
    {
        auto m = record(id, name, 1);
        auto root = node(id + QStringLiteral("-R"), name, 0);
        PXNodeModelList children;
        // Children are numbered from 1: id "M" with two texts gives "M-1" and "M-2" beside the
        // root "M-R".
        for (int i = 0; i < texts.size(); ++i)
            children.append(node(QStringLiteral("%1-%2").arg(id).arg(i + 1), texts[i]));
        attach(root, children);
        m->setRootNodeModel(root);
        m->setRootNodeIdentifier(root->identifier());
        // The root needs the map's identifier and link as much as its children do, so it is put at
        // the front of the list.
        for (const PXNodeModelPtr &n : PXNodeModelList{root} + children) {
            n->PXNodeBaseModel::setMapIdentifier(id);
            n->setMapModelLink(m);
        }
        return m;
    }

    // Puts children under a record in memory (lists and parent links).
    static void contain(const PXMapModelPtr &parent, const PXMapModelList &children)
    {
        QStringList ids = parent->childsIdentifiers().value_or(QStringList());
        PXMapModelList models = parent->childFileModels();
        for (const PXMapModelPtr &c : children) {
            ids.append(c->identifier());
            models.append(c);
            c->setParentFileModel(parent);
            c->PXMapBaseModel::setParentIdentifier(parent->identifier());
        }
        parent->PXMapBaseModel::setChildsIdentifiers(ids);
        parent->setChildFileModels(models);
    }

    // A saved project "WS" whose root folder "ROOT" holds the given records.
    PXWorkSpaceModelPtr savedProject(const PXMapModelList &children, const QString &id = QStringLiteral("WS"))
    {
        auto project = PXWorkSpaceModel::modelWithIdentifier(id);
        project->PXSpaceBaseModel::setName(QStringLiteral("Project ") + id);
        // The identifier carries the project's id, "ROOT-WS" by default, so two projects in one
        // store get different root folders.
        auto root = record(QStringLiteral("ROOT-") + id, QStringLiteral("Root"), 0, id);
        contain(root, children);
        project->setRootFileModel(root);
        project->PXSpaceBaseModel::setRootFileIdentifier(root->identifier());
        root->setWorkSpaceModel(project);
        // Records may have been made with the default "WS", so they are restamped here. This must
        // follow contain(), which gives the root its children.
        for (const PXMapModelPtr &m : root->getAllSubModel())
            m->PXMapBaseModel::setWorkSpaceIdentifier(id);
        PXSqliteModelManager::dataSaveinTransaction([&]() { project->saveDataToLocal(ST_CREATE); });
        return project;
    }

    // The condition is pasted in as SQL text, so callers quote their own values. A query that
    // yields no row reads as 0.
    int rows(PXDatabase *database, const QString &table, const QString &where)
    {
        return scalar(database, QStringLiteral("select count(*) as v from %1 where %2").arg(table, where)).toInt();
    }
    // Table and column names cannot be bound in SQL and are pasted in; the identifier is bound.
    // The alias v is the column scalar() reads.
    QVariant column(PXDatabase *database, const QString &table, const QString &col, const QString &id)
    {
        return scalar(database, QStringLiteral("select %1 as v from %2 where identifier = ?").arg(col, table), {id});
    }
    PXDatabase *deleteDB() { return manager()->deleteDB(); }
};

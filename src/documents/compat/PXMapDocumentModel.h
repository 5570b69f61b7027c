#pragma once

// The stored properties of one map in the older per-map package document.

#include <QString>
#include <QVariantMap>

class PXMapDocumentModel
{
public:
    QString name;
    quint64 type = 0;
    quint64 lineType = 0;
    quint64 themeType = 0;
    quint64 layoutType = 0;
    bool expanded = false;
    qint64 skinIndex = 0;

    // "name", "type", "lineType", "themeType", "layoutType", "expanded",
    // "skinIndex" ("name" only when set).
    QVariantMap jsonObject() const;
};

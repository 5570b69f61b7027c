#pragma once

// The stored properties of one node in the older per-node package document.
#include "platform/Color.h"
#include "platform/FontRef.h"

#include <QSizeF>

#include <optional>

class PXNodeDocumentModel
{
public:
    quint64 nodeType = 0;
    bool hideSubNode = false;
    QString nodeString;
    std::optional<FontRef> font;
    std::optional<Color> textColor;
    std::optional<Color> borderColor;
    std::optional<Color> contentColor;
    quint64 alignment = 0;
    QString formulaString;
    QSizeF imageSize{0, 0};

    // The plain entries ("nodeType", "hideSubNode", "nodeString",
    // "alignment", "formulaString") then the custom ones.
    QVariantMap jsonObject() const;
    // The plain entries, then the custom ones.
    void readJsonObject(const QVariantMap &object);

    // Colours as [r, g, b, a] with r, g, b × 255 cut to whole numbers, the
    // font as {"name", "size"}, the picture size unless 0 by 0.
    bool modelCustomTransformToDictionary(QVariantMap &dictionary) const;
    // Reads "font", then the colours, then "imageSize"; the first font or
    // colour entry of the wrong kind ends the reading there.
    bool modelCustomTransformFromDictionary(const QVariantMap &dictionary);
};

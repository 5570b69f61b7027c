/*
 * Converts a node's properties to and from the map that is stored as JSON. Plain numbers, flags
 * and texts are handled directly; colours, font and image size need a shape of their own and go
 * through the two custom transforms, which jsonObject and readJsonObject call last. Absent values
 * are left out on writing, and a missing key keeps the present value on reading.
 */
#include "documents/compat/PXNodeDocumentModel.h"

#include <QVariantList>

#include <cmath>

namespace {

QVariantList nodeColorArray(const Color &color)
{
    double r = 0, g = 0, b = 0, a = 1;
    color.getRGBA(&r, &g, &b, &a);
    // Red, green and blue are scaled by 255 and lose their fraction, so 0.5 gives 127.5 and then
    // 127; alpha is stored unscaled.
    return {QVariant::fromValue<qint64>(qint64(std::trunc(r * 255.0))),
            QVariant::fromValue<qint64>(qint64(std::trunc(g * 255.0))),
            QVariant::fromValue<qint64>(qint64(std::trunc(b * 255.0))), a};
}

bool isList(const QVariant &v)
{
    // A list made only of texts can arrive as a QStringList, which toList() converts as well.
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

} // namespace

QVariantMap PXNodeDocumentModel::jsonObject() const
{
    QVariantMap o;
    o.insert(QStringLiteral("nodeType"), QVariant::fromValue<quint64>(nodeType));
    o.insert(QStringLiteral("hideSubNode"), hideSubNode);
    o.insert(QStringLiteral("nodeString"), nodeString.isNull() ? QVariant() : QVariant(nodeString));
    o.insert(QStringLiteral("alignment"), QVariant::fromValue<quint64>(alignment));
    o.insert(QStringLiteral("formulaString"), formulaString.isNull() ? QVariant() : QVariant(formulaString));
    // Absent texts give no entry.
    if (nodeString.isNull())
        o.remove(QStringLiteral("nodeString"));
    if (formulaString.isNull())
        o.remove(QStringLiteral("formulaString"));
    modelCustomTransformToDictionary(o);
    return o;
}

void PXNodeDocumentModel::readJsonObject(const QVariantMap &object)
{
    auto it = object.find(QStringLiteral("nodeType"));
    if (it != object.end())
        nodeType = it->toULongLong();
    it = object.find(QStringLiteral("hideSubNode"));
    if (it != object.end())
        hideSubNode = it->toBool();
    it = object.find(QStringLiteral("nodeString"));
    // A value of another type, such as a number, leaves the text as it was; the numbers and the
    // flag are converted from whatever is there.
    if (it != object.end() && it->typeId() == QMetaType::QString)
        nodeString = it->toString();
    it = object.find(QStringLiteral("alignment"));
    if (it != object.end())
        alignment = it->toULongLong();
    it = object.find(QStringLiteral("formulaString"));
    if (it != object.end() && it->typeId() == QMetaType::QString)
        formulaString = it->toString();
    modelCustomTransformFromDictionary(object);
}

bool PXNodeDocumentModel::modelCustomTransformToDictionary(QVariantMap &dictionary) const
{
    if (borderColor)
        dictionary.insert(QStringLiteral("borderColor"), nodeColorArray(*borderColor));
    if (contentColor)
        dictionary.insert(QStringLiteral("contentColor"), nodeColorArray(*contentColor));
    if (textColor)
        dictionary.insert(QStringLiteral("textColor"), nodeColorArray(*textColor));
    if (font) {
        QVariantMap f;
        f.insert(QStringLiteral("name"), font->name);
        f.insert(QStringLiteral("size"), font->pointSize);
        dictionary.insert(QStringLiteral("font"), f);
    }
    // Left out only when both sides are 0; a size of 0 by 20 is still written.
    if (!(imageSize.width() == 0 && imageSize.height() == 0))
        dictionary.insert(QStringLiteral("imageSize"), QVariantList{imageSize.width(), imageSize.height()});
    return true;
}

bool PXNodeDocumentModel::modelCustomTransformFromDictionary(const QVariantMap &dictionary)
{
    auto it = dictionary.find(QStringLiteral("font"));
    if (it != dictionary.end()) {
        // A font of the wrong type ends the reading: colours and image size keep their values, and
        // the result is still true.
        if (it->typeId() != QMetaType::QVariantMap)
            return true;
        const QVariantMap f = it->toMap();
        font = FontRef::named(f.value(QStringLiteral("name")).toString(), f.value(QStringLiteral("size")).toDouble());
    }
    for (auto [key, field] : {std::pair{QStringLiteral("borderColor"), &borderColor},
                              std::pair{QStringLiteral("contentColor"), &contentColor},
                              std::pair{QStringLiteral("textColor"), &textColor}}) {
        it = dictionary.find(key);
        if (it == dictionary.end())
            continue;
        // A colour that is not a list ends the reading too; those earlier in the order border,
        // content, text have been set by then.
        if (!isList(*it))
            return true;
        const QVariantList a = it->toList();
        // Missing elements count as 0, alpha included: [255, 0] gives red 1, green 0, blue 0 and
        // alpha 0.
        auto element = [&a](int i) { return i < a.size() ? a.at(i).toFloat() : 0.0f; };
        *field = Color::rgb(element(0) / 255.0f, element(1) / 255.0f, element(2) / 255.0f, element(3));
    }
    it = dictionary.find(QStringLiteral("imageSize"));
    if (it != dictionary.end() && isList(*it)) {
        // A missing number counts as 0, so [40] gives 40 by 0.
        const QVariantList a = it->toList();
        imageSize = QSizeF(a.value(0).toFloat(), a.value(1).toFloat());
    }
    return true;
}

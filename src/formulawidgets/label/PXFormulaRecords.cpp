/*
 * Converts formula records to and from the JSON text in which a node's formula list is stored.
 * Writing runs from a model through toJson into one compact array, and reading parses the array
 * and passes each object through fromJson, which rejects unusable elements. Both directions share
 * the key constants below, so changing one makes lists already stored unreadable for that field.
 */
#include "formulawidgets/label/PXFormulaRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

const QString kLatex = QStringLiteral("formulaLatex");
const QString kId = QStringLiteral("formulaId");
const QString kLocation = QStringLiteral("formulaLocation");
const QString kBase64 = QStringLiteral("formulaBase64");
const QString kSvgBase64 = QStringLiteral("formulaSvgBase64");

// Tests for null, not for empty: an empty but non-null value is still written.
void putIfSet(QJsonObject& object, const QString& key, const QString& value)
{
    if (!value.isNull())
        object.insert(key, value);
}

// A missing or non-text value becomes a null QString, which toJson leaves out again, so absent
// fields stay absent over a round trip.
QString textOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

QString PXFormulaModel::locationText(qint64 location)
{
    return QString::number(location);
}

std::optional<qint64> PXFormulaModel::locationValue(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Checked by hand because toLongLong would also accept surrounding whitespace, as in " 12".
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    // Digits alone can still overflow: 9223372036854775808 passes the loop but fails here.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QJsonObject PXFormulaModel::toJson() const
{
    QJsonObject object;
    putIfSet(object, kLatex, m_formulaLatex);
    putIfSet(object, kId, m_formulaId);
    putIfSet(object, kLocation, m_formulaLocation);
    putIfSet(object, kBase64, m_formulaBase64);
    putIfSet(object, kSvgBase64, m_formulaSvgBase64);
    return object;
}

std::optional<PXFormulaModel> PXFormulaModel::fromJson(const QJsonObject& object)
{
    const QJsonValue latex = object.value(kLatex);
    const QJsonValue location = object.value(kLocation);
    if (!latex.isString())
        return std::nullopt;
    QString locationString;
    if (location.isString()) {
        if (!locationValue(location.toString()))
            return std::nullopt;
        // The text is kept as stored, not normalised, so "+07" stays "+07" although its value is
        // 7.
        locationString = location.toString();
    } else if (location.isDouble() && std::isfinite(location.toDouble())) {
        // A numeric location loses its fraction: 4.0 and 4.7 both become "4".
        locationString = locationText(qint64(location.toDouble()));
    } else {
        return std::nullopt;
    }
    PXFormulaModel model;
    model.m_formulaLatex = latex.toString();
    model.m_formulaLocation = locationString;
    model.m_formulaId = textOf(object, kId);
    model.m_formulaBase64 = textOf(object, kBase64);
    model.m_formulaSvgBase64 = textOf(object, kSvgBase64);
    return model;
}

QString PXFormulaModel::listToJsonText(const QList<PXFormulaModel>& list)
{
    QJsonArray array;
    for (const PXFormulaModel& model : list)
        array.append(model.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<PXFormulaModel> PXFormulaModel::listFromJsonText(const QString& text)
{
    QList<PXFormulaModel> list;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return list;
    // An unusable element is skipped by itself; the others keep their order.
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            continue;
        if (std::optional<PXFormulaModel> model = fromJson(value.toObject()))
            list.append(*model);
    }
    return list;
}

QMap<QString, QString> PXFormulaModel::locationMapFromJsonText(const QString& text)
{
    QMap<QString, QString> map;
    // Keys compare as text, so "7" and "07" remain two entries.
    for (const PXFormulaModel& model : listFromJsonText(text))
        map.insert(model.formulaLocation(), model.formulaLatex());
    return map;
}

PXFormulaModel PXFormulaData::formulaModel() const
{
    PXFormulaModel model;
    // A null LaTeX would make toJson drop the key, and fromJson refuses an element without it.
    model.setFormulaLatex(m_latex.isNull() ? QStringLiteral("") : m_latex);
    model.setFormulaLocation(PXFormulaModel::locationText(m_location));
    return model;
}

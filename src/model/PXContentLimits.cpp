/*
 * Turns a Limit into the sentence shown to the user, filling in the constant from the header so
 * that text and check cannot drift apart. Size limits in bytes pass through megabytes first; the
 * two limits that are not sizes have fixed texts.
 */
#include "model/PXContentLimits.h"

namespace PXContentLimits {

namespace {

QString megabytes(qint64 bytes)
{
    // Shifting by 20 divides by 1,048,576 and drops the remainder: 512 << 20 bytes gives "512".
    return QString::number(bytes >> 20);
}

} // namespace

QString limitMessage(Limit limit)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points out a
    // new Limit without a text.
    switch (limit) {
    case Limit::None:
        return QString();
    case Limit::NodeDepth:
        return QStringLiteral("The map is more than %1 levels deep.").arg(kMaxNodeDepth);
    case Limit::NodeText:
        return QStringLiteral("A node's text is longer than %1 characters.").arg(kMaxNodeTextLength);
    case Limit::Formula:
        return QStringLiteral("A formula is longer than %1 characters.").arg(kMaxFormulaLength);
    case Limit::NodeFormulaCount:
        return QStringLiteral("A node holds more than %1 formulas.").arg(kMaxFormulasPerNode);
    case Limit::NodeFormulaLength:
        return QStringLiteral("A node's formulas are longer than %1 characters in all.").arg(kMaxNodeFormulaLength);
    case Limit::MapFormulaCount:
        return QStringLiteral("The map holds more than %1 formulas.").arg(kMaxMapFormulas);
    case Limit::MapFormulaLength:
        return QStringLiteral("The map's formulas are longer than %1 characters in all.").arg(kMaxMapFormulaLength);
    case Limit::UnpackedTotal:
        return QStringLiteral("The document unpacks to more than %1 MB.").arg(megabytes(kMaxUnpackedBytes));
    case Limit::UnpackedEntry:
        return QStringLiteral("A part of the document unpacks to more than %1 MB.").arg(megabytes(kMaxUnpackedEntryBytes));
    case Limit::XMindContent:
        return QStringLiteral("The XMind content is larger than %1 MB.").arg(megabytes(kMaxXMindContentBytes));
    case Limit::MapName:
        return QStringLiteral("A map or folder in the document has no name.");
    case Limit::MapRoot:
        return QStringLiteral("A map in the document has no root node.");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QString();
}

} // namespace PXContentLimits

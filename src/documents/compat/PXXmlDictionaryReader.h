#pragma once

// Reads an XML document into nested dictionaries: every element is a map of
// its attributes (by local name), its child elements (by local name; a name
// repeated under one parent gives a list in document order) and its trimmed
// text under "text" when that is not empty. Namespaces are processed, so
// keys are local names. The result is one map holding the document element
// under its local name.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class PXXmlDictionaryReader
{
public:
    // Elements may nest this deep at most (an XMind topic tree of 10,000
    // levels needs about three times that many); a deeper document is
    // refused, before its dictionaries are built.
    static constexpr int kMaxElementDepth = 32768;

    // None for text that is not well-formed XML or nests deeper than
    // kMaxElementDepth.
    static std::optional<QVariantMap> dictionaryForXMLData(const QByteArray &data);
    static std::optional<QVariantMap> dictionaryForXMLFile(const QString &path);
};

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
    // None for text that is not well-formed XML.
    static std::optional<QVariantMap> dictionaryForXMLData(const QByteArray &data);
    static std::optional<QVariantMap> dictionaryForXMLFile(const QString &path);
};

#pragma once
// Where the engine finds its font resources and how it reads their property
// lists: the application's resources folder and property-list reader.
#include <QString>
#include <QVariant>

namespace GlyphResources {

QString resourcesDirectory();
// The path of "<name>.<type>" in the resources folder; empty when missing.
QString pathForResource(const QString &name, const QString &type);
// An XML property list read from a file; invalid (and *ok false) when the
// file is missing or not a property list.
QVariant readPropertyList(const QString &path, bool *ok = nullptr);
QVariant propertyListFromData(const QByteArray &xml, bool *ok = nullptr);

} // namespace GlyphResources

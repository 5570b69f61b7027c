#pragma once

// A document package: a folder that is saved and read as one document, held
// in memory as its named file entries.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

class PXDocumentPackage
{
public:
    QMap<QString, QByteArray> entries;

    bool hasEntry(const QString &name) const { return entries.contains(name); }
    void addRegularFile(const QString &name, const QByteArray &contents) { entries.insert(name, contents); }
    void removeFileWrapper(const QString &name) { entries.remove(name); }

    // Writes every entry as a file of the folder at path (created when
    // missing); false when any entry cannot be written.
    bool writeToPath(const QString &path) const;
    // The regular files directly inside the folder; none when path is not a
    // folder.
    static std::optional<PXDocumentPackage> readFromPath(const QString &path);
};

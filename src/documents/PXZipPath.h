#pragma once

// Keeper of the staging folder "temp" in the home folder, where map documents
// and XMind files are packed and unpacked. One for the process.

#include <QString>

class PXZipPath
{
public:
    static PXZipPath *sharePath();

    // Empties and re-creates the staging folder and remembers its path.
    QString createTempPath();
    // Deletes the remembered folder and forgets its path.
    void cleanTempPath();
    // The remembered path, or a null string.
    QString getTempPath() const { return m_tempFilePath; }
    // The unpacked picture of a node: "image/<id>" when it exists, else
    // "image/<id>.jpg" whether or not it exists; a null string without a
    // staging folder or for an identifier that is not a plain file name.
    QString getImagePath(const QString &identifier) const;

private:
    QString m_tempFilePath;
};

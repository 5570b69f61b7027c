#pragma once

// An XMind file opened from the desktop: imported as a new project put
// first in the project list. XMind files are never written.

#include "documents/Document.h"

#include <QVariant>

class PXXMindDocument : public Document
{
public:
    // True when a project was created from the file; false when the file
    // does not unpack, has no "content.xml" or converts to nothing (then
    // nothing is created and nothing is posted).
    bool readFromURL(const QString &path, const QString &typeName) override;
    bool writeToURL(const QString &, const QString &) override { return false; }

    // The project created by the last read; invalid when none.
    QVariant spaceModel() const { return m_space; }

private:
    QVariant m_space;
};

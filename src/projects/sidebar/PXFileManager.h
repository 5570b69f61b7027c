#pragma once

// The back and forward history of the maps shown in one project window.

#include "model/PXNodeBaseModel.h"

class PXFileManager
{
public:
    PXFileManager() = default;

    // A process-wide history made on first use; nothing uses it.
    static PXFileManager *shareInstance();
    // Kept for old callers; they do nothing.
    void addPreviousFile(const PXMapModelPtr &) {}
    void addLaterFile(const PXMapModelPtr &) {}

    // Maps shown before the current one, oldest first.
    const PXMapModelList &previousFiles() const { return m_previousFiles; }
    void setPreviousFiles(const PXMapModelList &files) { m_previousFiles = files; }
    // Maps to go forward to.
    const PXMapModelList &laterFiles() const { return m_laterFiles; }
    void setLaterFiles(const PXMapModelList &files) { m_laterFiles = files; }
    // The map shown now, or none.
    PXMapModelPtr currentFile() const { return m_currentFile; }
    void setCurrentFile(const PXMapModelPtr &file) { m_currentFile = file; }

private:
    PXMapModelList m_previousFiles;
    PXMapModelList m_laterFiles;
    PXMapModelPtr m_currentFile;
};

#pragma once

// The application's own clipboard: detached copies of the last copied node
// subtrees and of the last copied maps and folders, and the last copied
// formula-text record, side by side. Its kind only tells a node's text label
// where its last text copy went (0 the general pasteboard, 1 the record);
// the clipboard never changes it itself.

#include "model/PXNodeBaseModel.h"

#include <QList>

#include <memory>

class PXFormulaTextInfo;
class PXNodeViewInterface;

class PXPasteboard
{
public:
    // The one clipboard, made on first use with empty lists and kind 0.
    static PXPasteboard *shareBoard();

    // Stores copies of the views' records, ordered by position on the canvas:
    // layout 0 by the frame's x, smallest first; any other layout by the
    // frame's y, largest (topmost) first. Equal positions keep their order.
    void addMapNode(const QList<PXNodeViewInterface *> &nodes, quint64 layoutType);
    template<typename View>
    void addMapNode(const QList<View *> &nodes, quint64 layoutType)
    {
        addMapNode(QList<PXNodeViewInterface *>(nodes.begin(), nodes.end()), layoutType);
    }
    // Replaces the stored nodes with detached copies of these, in order; a
    // record whose ancestor is among them comes only inside that copy.
    void addNodeModels(const PXNodeModelList &models);
    // Replaces the stored maps and folders with detached copies, in order.
    void addMapModels(const PXMapModelList &models);
    // Stores the record itself, replacing the previous one.
    void addFormulaText(const std::shared_ptr<PXFormulaTextInfo> &info);
    // Debugging print of the views' texts and frame origins.
    void dumpMap(const QList<PXNodeViewInterface *> &nodes) const;
    template<typename View>
    void dumpMap(const QList<View *> &nodes) const
    {
        dumpMap(QList<PXNodeViewInterface *>(nodes.begin(), nodes.end()));
    }

    quint64 pasteboardType() const { return m_pasteboardType; }
    void setPasteboardType(quint64 type) { m_pasteboardType = type; }
    const PXNodeModelList &pasteNodeModels() const { return m_pasteNodeModels; }
    void setPasteNodeModels(const PXNodeModelList &models) { m_pasteNodeModels = models; }
    const PXMapModelList &pasteMapModels() const { return m_pasteMapModels; }
    void setPasteMapModels(const PXMapModelList &models) { m_pasteMapModels = models; }
    std::shared_ptr<PXFormulaTextInfo> formulaTextInfo() const { return m_formulaTextInfo; }
    void setFormulaTextInfo(const std::shared_ptr<PXFormulaTextInfo> &info) { m_formulaTextInfo = info; }

private:
    PXPasteboard() = default;

    quint64 m_pasteboardType = 0;
    PXNodeModelList m_pasteNodeModels;
    PXMapModelList m_pasteMapModels;
    std::shared_ptr<PXFormulaTextInfo> m_formulaTextInfo;
};

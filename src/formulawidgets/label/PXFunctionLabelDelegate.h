#pragma once
// The owner's callbacks of a node text label. An owner implements any
// subset: respondsTo() names what it implements, and the label sends only
// those.
#include "common/widgets/PXResizeView.h"
#include "formulaassist/PXAssociateTextInfo.h"

#include <QList>
#include <QRectF>

class PXFunctionLabel;

class PXFunctionLabelDelegate : public PXResizeViewDelegate {
public:
    enum class Method {
        RenderBackSelection,
        ClearSelection,
        FormulaTextDidChanged,
        EndEditing,
        ShouldBreakLineWithEnterAction,
        AssociateWithInfo,
        ShowLatexView,
        HideLatexView,
    };

    virtual bool respondsTo(Method) const { return false; }

    // The selection's rectangles, one per line, in the label's text space
    // (y up from its bottom edge).
    virtual void functionLabel(PXFunctionLabel*, const QList<QRectF>& renderBackSelectionWithRect)
    {
        Q_UNUSED(renderBackSelectionWithRect);
    }
    virtual void clearSelectionOfFunctionLabel(PXFunctionLabel*) {}
    virtual void formulaTextDidChanged(PXFunctionLabel*) {}
    virtual void functionLabelEndEditing(PXFunctionLabel*) {}
    virtual bool functionLabelShouldBreakLineWithEnterAction(PXFunctionLabel*) { return true; }
    virtual void functionLabel(PXFunctionLabel*, const PXAssociateTextInfo& associateWithInfo)
    {
        Q_UNUSED(associateWithInfo);
    }
    virtual void showLatexViewForFunctionLabel(PXFunctionLabel*) {}
    virtual void hideLatexViewForFunctionLabel(PXFunctionLabel*) {}
};

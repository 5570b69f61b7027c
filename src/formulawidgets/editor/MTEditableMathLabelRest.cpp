// Resting: a formula that is only shown gives back its list, caret and
// typeset tree and keeps what it paints; it wakes when it is used.
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"

bool MTEditableMathLabel::rest()
{
    if (m_resting)
        return true;
    if (!m_label->rest())
        return false;
    letGoOfTree();
    return true;
}

void MTEditableMathLabel::letGoOfTree()
{
    // Nothing else holds the list or a display of the tree.
    m_mathList.reset();
    m_caretInfo.reset();
    m_lastHolderDisplay.reset();
    m_associateDisplayInfo.reset();
    m_resting = true;
}

void MTEditableMathLabel::setMathListAtRest(const MTMathListPtr& mathList)
{
    m_label->setMathListAtRest(mathList, true);
    if (!m_label->isResting()) {
        setMathList(mathList, true);
        return;
    }
    letGoOfTree();
    setNeedsDisplay();
}

void MTEditableMathLabel::wake()
{
    if (!m_resting)
        return;
    m_resting = false;
    const MTMathListPtr& list = m_label->mathList();
    m_mathList = list ? list : std::make_shared<MTMathList>();
    placeCaretAtEnd();
}

void MTEditableMathLabel_Mac::wake()
{
    if (!m_resting)
        return;
    MTEditableMathLabel::wake();
    // The layout its frame changes at rest left out.
    layout();
}

bool MTEditableMathLabel_Mac::rest()
{
    if (m_isEditing)
        return false;
    if (!MTEditableMathLabel::rest())
        return false;
    m_imeOriginCaretInfo.reset();
    return true;
}

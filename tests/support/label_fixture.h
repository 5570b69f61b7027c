#pragma once
// Node text label tests: an owner that loads stored content and commits it
// as the node view does, records the callbacks it gets, and helpers that
// render a label to an image.
#include "richtext/label/PXFormulaRecords.h"
#include "richtext/label/PXFunctionLabel.h"

#include "richtext_fixture.h"

#include <QDir>
#include <QImage>
#include <QPainter>

class LabelOwner : public PXFunctionLabelDelegate {
public:
    bool breaksLines = true;
    QList<QList<QRectF>> selections;
    int clearings = 0;
    int textChanges = 0;
    int endEditings = 0;
    QList<PXAssociateTextInfo> requests;
    int shownPalettes = 0;
    int hiddenPalettes = 0;

    bool respondsTo(Method) const override { return true; }
    void functionLabel(PXFunctionLabel*, const QList<QRectF>& rects) override { selections.append(rects); }
    void clearSelectionOfFunctionLabel(PXFunctionLabel*) override { ++clearings; }
    void formulaTextDidChanged(PXFunctionLabel*) override { ++textChanges; }
    void functionLabelEndEditing(PXFunctionLabel*) override { ++endEditings; }
    bool functionLabelShouldBreakLineWithEnterAction(PXFunctionLabel*) override { return breaksLines; }
    void functionLabel(PXFunctionLabel*, const PXAssociateTextInfo& info) override { requests.append(info); }
    void showLatexViewForFunctionLabel(PXFunctionLabel*) override { ++shownPalettes; }
    void hideLatexViewForFunctionLabel(PXFunctionLabel*) override { ++hiddenPalettes; }

    // Loading as the node view does: the list (unless empty or "[]") as a
    // location map, then the rebuild, the fitted size and the refresh.
    static void load(PXFunctionLabel& label, const QString& text, const QString& list, double fitWidth = 152)
    {
        QMap<QString, QString> map;
        if (!list.isEmpty() && list != QStringLiteral("[]"))
            map = PXFormulaModel::locationMapFromJsonText(list);
        label.setText(text, map);
        label.generateDrawComponents();
        const QSizeF size = label.getRealSizeForFitSize(QSizeF(fitWidth, 100000));
        label.refreshFrame(QRectF(label.frame().topLeft(), size));
    }

    // Committing as the node view does: the text and the formula list.
    static QString commitList(const PXFunctionLabel& label)
    {
        QList<PXFormulaModel> models;
        for (const PXFormulaData& data : label.getFormulaDatas())
            models.append(data.formulaModel());
        return PXFormulaModel::listToJsonText(models);
    }
};

// A label as the node view sets it up: offsets 5, 10, 10, centred.
inline std::unique_ptr<PXFunctionLabel> makeNodeLabel(LabelOwner* owner = nullptr)
{
    auto label = std::make_unique<PXFunctionLabel>(QRectF(0, 0, 152, 100000));
    label->setLineOffset(5);
    label->setYOffset(10);
    label->setXOffset(10);
    label->setAlignment(1);
    label->setDelegate(owner);
    return label;
}

// Runs a draw pass and paints the label (children included) on white.
inline QImage renderLabel(PXFunctionLabel& label, const QColor& background = Qt::white)
{
    QImage image(qMax(1, int(std::ceil(label.width()))), qMax(1, int(std::ceil(label.height()))),
                 QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    label.renderInto(painter);
    painter.end();
    return image;
}

inline QString labelPngPath(const QString& name)
{
    QDir dir(QDir::temp().filePath(QStringLiteral("plexora-label-png")));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name + QStringLiteral(".png"));
}

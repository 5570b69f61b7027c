#pragma once
// Node text label tests: an owner that loads stored content and commits it
// as the node view does, records the callbacks it gets, and helpers that
// render a label to an image.
#include "model/PXPasteboard.h"
#include "platform/Pasteboard.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include "richtext_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCharFormat>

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
    // Refits the label to its content, as the node view does.
    bool refits = false;
    void formulaTextDidChanged(PXFunctionLabel* label) override
    {
        ++textChanges;
        if (!refits)
            return;
        const QSizeF size = label->getRealSizeForFitSize(QSizeF(152, 100000));
        label->refreshFrame(QRectF(label->frame().topLeft(), size));
    }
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

// A scene with one node label in it, routing as the project window and the
// canvas do: keys go through the scene to the focused label, the event loop
// turns between keys, and the window's activation resets the clipboard kind
// when the general pasteboard changed.
class LabelHost {
public:
    LabelOwner owner;
    QGraphicsScene scene;
    PXFunctionLabel* label = nullptr;

    explicit LabelHost(const QString& text = {}, const QString& list = {})
    {
        label = makeNodeLabel(&owner).release();
        scene.addItem(label);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&scene, &activate);
        m_pasteboardCount = Pasteboard::general().changeCount();
        owner.refits = true;
        LabelOwner::load(*label, text, list);
        spin();
    }

    static void spin(int turns = 4)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::sendPostedEvents(nullptr, 0);
    }

    void startEditing()
    {
        label->startEditing();
        spin();
    }

    // Sends the key as the window does (shortcut override first), then lets
    // the event loop turn.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, quint32 scanCode = 0)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0, text);
        QCoreApplication::sendEvent(&scene, &override);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
        QCoreApplication::sendEvent(&scene, &press);
        spin();
        return override.isAccepted();
    }

    void type(const QString& text)
    {
        for (const QChar c : text)
            key(c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - u'a') : int(c.unicode()), Qt::NoModifier,
                QString(c));
    }

    void inputMethod(const QString& preedit, const QString& commit = {}, bool underline = true)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty()) {
            QTextCharFormat format;
            if (underline)
                format.setFontUnderline(true);
            attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, preedit.size(), format));
            attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1, QVariant()));
        }
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(&scene, &event);
        spin();
    }

    // Mouse events in label space, through the scene.
    void mouse(QEvent::Type type, QPointF labelPoint)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(label->mapToScene(labelPoint));
        event.setPos(labelPoint);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &event);
        spin();
    }

    // The window became key: a changed general pasteboard resets the kind.
    void activateWindow()
    {
        if (Pasteboard::general().changeCount() != m_pasteboardCount) {
            PXPasteboard::shareBoard()->setPasteboardType(0);
            m_pasteboardCount = Pasteboard::general().changeCount();
        }
    }

private:
    qint64 m_pasteboardCount = 0;
};

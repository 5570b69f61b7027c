/*
 * Provides the file panels through one replaceable chooser in a shared slot, which starts out
 * holding the dialog version.
 */
#include "mapview/node/NodeFileChooser.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

namespace {

class DialogChooser : public NodeFileChooser
{
public:
    QString chooseImageFile(QWidget *window) override
    {
        QStringList patterns;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        // With the formats png and jpg this gives "Images (*.png *.jpg)".
        const QString filter = QStringLiteral("Images (%1)").arg(patterns.join(u' '));
        return QFileDialog::getOpenFileName(window, QString(), QString(), filter);
    }

    QString chooseSaveFile(QWidget *window, const QString &name, const QString &extension) override
    {
        const QString filter = QStringLiteral("*.%1").arg(extension);
        QString path = QFileDialog::getSaveFileName(window, QString(), name + u'.' + extension, filter);
        // A name typed without the extension gets it: "plan" with pdf becomes "plan.pdf". An empty
        // path stays empty, since it means cancelled.
        if (!path.isEmpty() && !path.endsWith(u'.' + extension))
            path += u'.' + extension;
        return path;
    }
};

std::shared_ptr<NodeFileChooser> &slot()
{
    static std::shared_ptr<NodeFileChooser> chooser = std::make_shared<DialogChooser>();
    return chooser;
}

} // namespace

// The reference is good only while this chooser stays installed, as setCurrent drops the slot's
// ownership.
NodeFileChooser &NodeFileChooser::current()
{
    return *slot();
}

void NodeFileChooser::setCurrent(std::shared_ptr<NodeFileChooser> chooser)
{
    slot() = chooser ? std::move(chooser) : std::make_shared<DialogChooser>();
}

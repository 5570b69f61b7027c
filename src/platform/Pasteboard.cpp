/*
 * Wraps Qt's clipboard and counts its changes. Writers set m_ownChange around the clipboard call,
 * so that a dataChanged signal raised inside it is ignored, and then call bump() once themselves;
 * changes signalled at other times are counted by the constructor's connection. Readers ask the
 * clipboard afresh and keep no copy.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

Pasteboard &Pasteboard::general()
{
    static Pasteboard *board = new Pasteboard;
    return *board;
}

Pasteboard::Pasteboard()
{
    // The connection is made only if a QGuiApplication exists at the first call of general(), so
    // that call has to come after the application is created for outside changes to be counted.
    if (QClipboard *cb = clipboard()) {
        connect(cb, &QClipboard::dataChanged, this, [this]() {
            if (!m_ownChange)
                bump();
        });
    }
}

void Pasteboard::bump()
{
    ++m_changeCount;
    emit changed();
}

bool Pasteboard::setString(const QString &text)
{
    QClipboard *cb = clipboard();
    if (!cb)
        return false;
    m_ownChange = true;
    cb->setText(text, QClipboard::Clipboard);
    m_ownChange = false;
    bump();
    return true;
}

QString Pasteboard::string() const
{
    QClipboard *cb = clipboard();
    return cb ? cb->text(QClipboard::Clipboard) : QString();
}

bool Pasteboard::hasString() const
{
    QClipboard *cb = clipboard();
    const QMimeData *data = cb ? cb->mimeData(QClipboard::Clipboard) : nullptr;
    return data && data->hasText();
}

qint64 Pasteboard::clearContents()
{
    if (QClipboard *cb = clipboard()) {
        m_ownChange = true;
        cb->clear(QClipboard::Clipboard);
        m_ownChange = false;
    }
    // Counted even without a clipboard, unlike the setters, which then return false and leave the
    // count alone.
    bump();
    return m_changeCount;
}

bool Pasteboard::setUrls(const QList<QUrl> &urls)
{
    QClipboard *cb = clipboard();
    if (!cb)
        return false;
    auto *data = new QMimeData;
    data->setUrls(urls);
    m_ownChange = true;
    // The clipboard takes ownership of data, so it is not deleted here.
    cb->setMimeData(data, QClipboard::Clipboard);
    m_ownChange = false;
    bump();
    return true;
}

QList<QUrl> Pasteboard::urls() const
{
    QClipboard *cb = clipboard();
    const QMimeData *data = cb ? cb->mimeData(QClipboard::Clipboard) : nullptr;
    return data && data->hasUrls() ? data->urls() : QList<QUrl>();
}

bool Pasteboard::setImage(const QImage &image)
{
    QClipboard *cb = clipboard();
    if (!cb)
        return false;
    m_ownChange = true;
    cb->setImage(image, QClipboard::Clipboard);
    m_ownChange = false;
    bump();
    return true;
}

QImage Pasteboard::image() const
{
    QClipboard *cb = clipboard();
    const QMimeData *data = cb ? cb->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasImage())
        return QImage();
    // Gives a null image if the data cannot be converted to a QImage.
    return qvariant_cast<QImage>(data->imageData());
}

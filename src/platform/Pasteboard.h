#pragma once
// Plain text, addresses and images on the general pasteboard (the system
// clipboard) with a change count that grows with every change, ours or
// another program's.
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class Pasteboard : public QObject
{
    Q_OBJECT
public:
    static Pasteboard &general();

    // Replaces the contents with the text; returns true on success.
    bool setString(const QString &text);
    // The plain text on the pasteboard; empty when there is none.
    QString string() const;
    bool hasString() const;
    // Replaces the contents with the addresses (file addresses included).
    bool setUrls(const QList<QUrl> &urls);
    // The addresses on the pasteboard, in order; empty when there are none.
    QList<QUrl> urls() const;
    // Replaces the contents with the image.
    bool setImage(const QImage &image);
    // The image on the pasteboard; a null image when there is none.
    QImage image() const;
    // Empties the pasteboard; returns the new change count.
    qint64 clearContents();
    qint64 changeCount() const { return m_changeCount; }

signals:
    void changed();

private:
    Pasteboard();
    void bump();

    qint64 m_changeCount = 0;
    bool m_ownChange = false;
};

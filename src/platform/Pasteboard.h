#pragma once
// Plain text on the general pasteboard (the system clipboard) with a change
// count that grows with every change, ours or another program's.
#include <QImage>
#include <QObject>
#include <QString>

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
    // Clears the pasteboard and writes the image as its only object;
    // false for a null image or without a clipboard.
    bool setImage(const QImage &image);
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

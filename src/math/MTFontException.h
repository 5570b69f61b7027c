#pragma once
// The internal-inconsistency error of the font layer: a math table of the
// wrong version, or a font resource that is missing or unreadable. It
// carries a name and a reason like the engine's other programming errors.
#include <QByteArray>
#include <QString>

#include <exception>

class MTFontException : public std::exception {
public:
    explicit MTFontException(QString reason)
        : m_reason(std::move(reason)), m_what((name() + QStringLiteral(": ") + m_reason).toUtf8())
    {
    }

    static QString name() { return QStringLiteral("NSInternalInconsistencyException"); }
    const QString &reason() const noexcept { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};

#pragma once

#include <QString>

#include <exception>

// A programming error in the math engine: a name such as "InvalidMethod" or
// "Error" and a reason text. Nothing in the engine catches it.
class MathException : public std::exception {
public:
    MathException(QString name, QString reason)
        : m_name(std::move(name)), m_reason(std::move(reason)), m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8()) {}

    const QString& name() const noexcept { return m_name; }
    const QString& reason() const noexcept { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QByteArray m_what;
};

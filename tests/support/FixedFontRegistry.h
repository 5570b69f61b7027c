#pragma once
// A font registry with a fixed list of names, so that tests and benches
// resolve fonts alike on every machine.
#include "platform/FontRef.h"

#include <QString>
#include <QStringList>

#include <utility>

class FixedFontRegistry : public FontRegistry
{
public:
    FixedFontRegistry(QStringList names, QString systemName)
        : m_names(std::move(names)), m_system(std::move(systemName))
    {
    }
    bool isKnownFont(const QString &name) const override { return name == m_system || m_names.contains(name); }
    QString systemFontName() const override { return m_system; }

private:
    QStringList m_names;
    QString m_system;
};

#pragma once

#include <QFileInfo>
#include <QString>

// The real XMind files the import tests read live in the shared test data
// beside the clone (PLEXORA_XMIND_TESTDATA_DIR) and are read from there in
// place. A clone without that folder beside it skips the tests that need them,
// saying why, instead of failing on a missing file.
inline QString xmindTestFile(const char *name)
{
    const QString file = QStringLiteral(PLEXORA_XMIND_TESTDATA_DIR "/") + QLatin1String(name);
    return QFileInfo::exists(file) ? file : QString();
}

#define PLEXORA_SKIP_WITHOUT_XMIND(file)                                                  \
    if ((file).isEmpty())                                                                 \
    GTEST_SKIP() << "the shared XMind test files are not beside this clone ("            \
                 << PLEXORA_XMIND_TESTDATA_DIR << ")"

#pragma once
// Comma-separated text files: fields joined by commas, lines ended with
// "\n", UTF-8. A field holding a comma, a double quote, a carriage return or
// a line feed is enclosed in double quotes with its quotes doubled.
#include <QFile>
#include <QString>
#include <QStringList>

class CsvWriter
{
public:
    // Creates or replaces the file; isOpen() tells whether that worked.
    explicit CsvWriter(const QString &path);
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_file.errorString(); }

    // Writes one line; false when the file is not open or the write failed.
    bool writeLine(const QStringList &fields);
    // Flushes and closes; false when anything written was lost.
    bool close();

    static QString escapeField(const QString &field);
    static QString formatLine(const QStringList &fields);

private:
    QFile m_file;
    bool m_failed = false;
};

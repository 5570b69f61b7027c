/*
 * Turns lists of fields into escaped lines and writes them to a file as UTF-8. A failure at
 * opening, writing or closing sets m_failed, which is not cleared again, so the result of close()
 * covers the whole life of the file.
 */
#include "platform/CsvWriter.h"

CsvWriter::CsvWriter(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_failed = true;
}

CsvWriter::~CsvWriter()
{
    close();
}

QString CsvWriter::escapeField(const QString &field)
{
    bool needsQuotes = false;
    for (const QChar c : field) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return field;
    QString out;
    out.reserve(field.size() + 2);
    out += u'"';
    for (const QChar c : field) {
        // A quote inside the field gets another before it: a"b becomes "a""b".
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString CsvWriter::formatLine(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += escapeField(fields.at(i));
    }
    line += u'\n';
    return line;
}

bool CsvWriter::writeLine(const QStringList &fields)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray bytes = formatLine(fields).toUtf8();
    if (m_file.write(bytes) != bytes.size()) {
        m_failed = true;
        return false;
    }
    return true;
}

bool CsvWriter::close()
{
    if (m_file.isOpen()) {
        // QFile buffers writes, so bytes that writeLine() saw accepted can still fail to reach the
        // disk here.
        if (!m_file.flush())
            m_failed = true;
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            m_failed = true;
    }
    return !m_failed;
}

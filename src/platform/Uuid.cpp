/*
 * Formats the 16 bytes of a newly created QUuid as upper-case hex digits.
 */
#include "platform/Uuid.h"

#include <QUuid>

QString newUuidString()
{
    // The text of QUuid::toString(WithoutBraces) in upper case, written
    // directly: "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < 16; ++i) {
        // Hyphens precede bytes 4, 6, 8 and 10; 32 digits and 4 hyphens fill all 36 uninitialized
        // characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        const auto b = static_cast<unsigned char>(bytes.at(i));
        *out++ = QLatin1Char(kHex[b >> 4]);
        *out++ = QLatin1Char(kHex[b & 0xF]);
    }
    return text;
}

#include "platform/Uuid.h"

#include <QUuid>

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

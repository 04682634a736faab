#include "app/location.h"

#include "data/engine.h"

#include <QDir>
#include <QFileInfo>

QString shownLocation(const QString &location)
{
    if (isServerLocation(location))
        return withoutPassword(location);
    return QDir::toNativeSeparators(QFileInfo(location).absoluteFilePath());
}

QString keptLocation(const QString &location)
{
    if (isServerLocation(location))
        return withoutPassword(location);
    return QFileInfo(location).absoluteFilePath();
}

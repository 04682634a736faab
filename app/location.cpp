#include "app/location.h"

#include "data/engine.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

QString withoutPassword(const QString &uri)
{
    const qsizetype schemeEnd = uri.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return uri;
    const qsizetype hostStart = schemeEnd + 3;
    qsizetype authorityEnd = hostStart;
    while (authorityEnd < uri.size() && uri.at(authorityEnd) != QLatin1Char('/') && uri.at(authorityEnd) != QLatin1Char('?'))
        ++authorityEnd;
    QString authority = uri.mid(hostStart, authorityEnd - hostStart);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const qsizetype colon = authority.left(at).indexOf(QLatin1Char(':'));
        if (colon >= 0)
            authority.remove(colon, at - colon);
    }
    QString rest = uri.mid(authorityEnd);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        QStringList kept;
        for (const QString &parameter : rest.mid(question + 1).split(QLatin1Char('&'))) {
            const QString name = QUrl::fromPercentEncoding(parameter.section(QLatin1Char('='), 0, 0).toUtf8());
            if (name != QLatin1String("password"))
                kept << parameter;
        }
        rest = rest.left(question) + (kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&')));
    }
    return uri.left(hostStart) + authority + rest;
}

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

#include "pgpass.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <optional>

namespace pgpass {

namespace {

// One of the first four fields of a line as libpq compares it.
struct Field
{
    QByteArray text; // without its escapes
    bool any = false; // a bare '*'
};

// The first four fields of a line, or nothing for a comment, an empty line
// or one libpq would pass over because it has no password field.
std::optional<std::array<Field, 4>> keyOf(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() || line.startsWith('#'))
        return std::nullopt;
    std::array<Field, 4> fields;
    int field = 0;
    QByteArray current;
    bool escapedSeen = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '\\' && i + 1 < line.size()) {
            current += line.at(++i);
            escapedSeen = true;
        } else if (c == ':') {
            fields[size_t(field)] = Field{current, current == "*" && !escapedSeen};
            current.clear();
            escapedSeen = false;
            if (++field == 4)
                return fields;
        } else {
            current += c;
        }
    }
    return std::nullopt;
}

bool answersFor(const Field &field, const QByteArray &value) { return field.any || field.text == value; }

bool isExactly(const Field &field, const QByteArray &value) { return !field.any && field.text == value; }

} // namespace

QString fileName()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    if (!named.isEmpty())
        return named;
#if defined(Q_OS_WIN)
    return qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/pgpass.conf");
#else
    return QDir::homePath() + QStringLiteral("/.pgpass");
#endif
}

QString escaped(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        if (c == QLatin1Char(':') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QByteArray withEntry(const QByteArray &existing, const Entry &entry)
{
    const QString port = QString::number(entry.port);
    for (const QString &field : {entry.host, port, entry.database, entry.user, entry.password})
        if (field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')))
            throw EngineError(QStringLiteral("Eine Angabe mit Zeilenumbruch kann nicht in der Kennwort-Datei stehen"));
    const std::array<QByteArray, 4> key{entry.host.toUtf8(), port.toUtf8(), entry.database.toUtf8(), entry.user.toUtf8()};
    const QByteArray line = QStringList{escaped(entry.host), port, escaped(entry.database), escaped(entry.user),
                                        escaped(entry.password)}
                                .join(QLatin1Char(':'))
                                .toUtf8()
                            + '\n';

    QByteArray out;
    bool placed = false;
    qsizetype start = 0;
    while (start < existing.size()) {
        const qsizetype newline = existing.indexOf('\n', start);
        const qsizetype end = newline < 0 ? existing.size() : newline + 1;
        const QByteArray current = existing.mid(start, end - start);
        start = end;
        const std::optional<std::array<Field, 4>> fields = keyOf(current);
        bool answers = fields.has_value();
        bool same = fields.has_value();
        for (size_t i = 0; fields && i < key.size(); ++i) {
            answers = answers && answersFor((*fields)[i], key[i]);
            same = same && isExactly((*fields)[i], key[i]);
        }
        // libpq takes the first line that answers: ours goes there, and an
        // older line for the same connection further down would never be read.
        if (answers && !placed) {
            out += line;
            placed = true;
        }
        if (same)
            continue;
        out += current;
    }
    if (!placed) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += line;
    }
    return out;
}

void store(const Entry &entry, const QString &file)
{
    const auto failed = [&](const QString &reason) {
        return EngineError(QStringLiteral("Das Kennwort kann nicht in '%1' gemerkt werden: %2")
                               .arg(QDir::toNativeSeparators(file), reason));
    };
    QByteArray existing;
    if (QFileInfo::exists(file)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw failed(in.errorString());
        existing = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw failed(in.errorString());
    } else {
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(folder))
            throw failed(QStringLiteral("Der Ordner '%1' kann nicht angelegt werden").arg(QDir::toNativeSeparators(folder)));
    }
    const QByteArray content = withEntry(existing, entry);

    // Written beside it and put in its place, so a failure leaves the old file
    // whole. The new file is the owner's alone before the password is in it:
    // libpq ignores a file that others may read.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw failed(out.errorString());
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw failed(QStringLiteral("Die Zugriffsrechte können nicht gesetzt werden"));
    if (out.write(content) != content.size() || !out.commit())
        throw failed(out.errorString());
}

} // namespace pgpass

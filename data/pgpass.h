#pragma once

#include <QByteArray>
#include <QString>

// The password file libpq reads by itself (~/.pgpass, or the file
// $PGPASSFILE names): a remembered password lives there and nowhere in the
// program's own settings.
namespace pgpass {

struct Entry
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
};

// The file libpq reads on this PC.
QString fileName();

// A field as the file writes it: ':' and '\' with a '\' in front.
QString escaped(const QString &field);

// `existing` (a password file's bytes) with the line for the entry's
// host:port:database:user in it. The line stands where libpq looks first for
// that connection: in place of the same connection's line, or before a line
// with '*' that would answer for it first, otherwise at the end. Every other
// line keeps its bytes.
QByteArray withEntry(const QByteArray &existing, const Entry &entry);

// Writes the entry into `file` (made when missing) and leaves the file
// readable by its owner only, as libpq demands. The file is replaced at once,
// never half-written. Throws EngineError with a German message.
void store(const Entry &entry, const QString &file = fileName());

} // namespace pgpass

#pragma once

#include <QString>

#include <functional>

class Database;

// A whole database copied into another one, of the same engine or not: a file
// onto a server, a server's database into a file, a file into a file. The
// tool's copy and server-setup and the backups of a server's database go
// through here.
namespace databasecopy {

// Copies every table of `source` into `target`, which must hold no table
// yet: each made with the same columns, declared types, defaults and key,
// every row with its ids and the storage class of each value, the last id of
// a table whose ids are never reused (so the copy does not hand out the id of
// a row deleted before the copy), the indexes the program makes and the
// version of the program's tables. The source is read as it was at one
// moment, while others may go on writing; the target gets everything in one
// transaction, so a failure leaves it as empty as it was. Rows pass one at a
// time, never all at once. Throws EngineError with a German message.
struct Copied
{
    int tables = 0;
    qint64 rows = 0;
};
// `stopped`, when given, is asked between rows: once it says yes the copy
// ends as a failure, the target left as it was.
Copied copy(Database &source, Database &target, const std::function<bool()> &stopped = {});

// The tables of a database the program's own data lives in: without the
// engine's bookkeeping (SQLite's sqlite_sequence and the like).
bool isEngineTable(const QString &name);

} // namespace databasecopy

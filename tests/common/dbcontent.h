#pragma once

// Everything a database holds, as lines of text that two databases can be
// compared by: each table's columns as the catalogue reports them, its rows in
// the order of their first column with each value's storage class, the last
// id a table has handed out, the program's indexes and the version of its
// tables. Read through the engine seam, so a file and a server's database
// compare alike.

#include "data/databasecopy.h"
#include "data/engine.h"

#include <QStringList>
#include <algorithm>

namespace dbcontent {

inline QString valueText(const Value &v)
{
    switch (v.type) {
    case Value::Null: return QStringLiteral("NULL");
    case Value::Integer: return QStringLiteral("I:") + QString::number(v.integer);
    case Value::Real: return QStringLiteral("R:") + QString::number(v.real, 'g', 17);
    case Value::Text: return QStringLiteral("T:'") + QString::fromUtf8(v.bytes) + QLatin1Char('\'');
    case Value::Blob: return QStringLiteral("B:") + QString::fromLatin1(v.bytes.toHex());
    }
    return QString();
}

inline QStringList lines(Database &db)
{
    QStringList tables;
    for (const QString &t : db.tableNames())
        if (!databasecopy::isEngineTable(t))
            tables << t;
    std::sort(tables.begin(), tables.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    QStringList out;
    for (const QString &table : tables) {
        const std::vector<ColumnInfo> columns = db.columns(table);
        QByteArrayList names;
        for (const ColumnInfo &c : columns) {
            out << QStringLiteral("%1 column %2 %3 default=%4%5%6")
                       .arg(table, QString::fromUtf8(c.name), QString::fromUtf8(c.declType), QString::fromUtf8(c.defaultValue),
                            c.primaryKey ? QStringLiteral(" key") : QString(), c.autoIncrement ? QStringLiteral(" autoincrement") : QString());
            names << db.quoteIdentifier(c.name);
        }
        StatementHandle st = db.prepare("SELECT " + names.join(", ") + " FROM " + db.quoteIdentifier(table.toUtf8()) + " ORDER BY 1",
                                        Database::Reuse::Once);
        while (st->step()) {
            QStringList values;
            for (int i = 0; i < st->columnCount(); ++i)
                values << valueText(st->columnValue(i));
            out << table + QStringLiteral(" row ") + values.join(QStringLiteral(" | "));
        }
        out << table + QStringLiteral(" last id %1").arg(db.lastIssuedId(table));
    }
    QStringList indexes;
    for (const QString &i : db.indexNames())
        if (i.startsWith(QLatin1String("idx_"), Qt::CaseInsensitive))
            indexes << QStringLiteral("index ") + i.toLower();
    indexes.sort();
    out << indexes;
    out << QStringLiteral("version %1").arg(db.schemaVersion());
    return out;
}

inline QStringList lines(const QString &location)
{
    std::unique_ptr<Database> db = openDatabase(location);
    return lines(*db);
}

} // namespace dbcontent

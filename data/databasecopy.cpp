#include "databasecopy.h"

#include "engine.h"
#include "errors.h"
#include "years.h"

#include <QByteArrayList>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

namespace databasecopy {

namespace {

QStringList programTables(Database &db)
{
    QStringList tables;
    for (const QString &name : db.tableNames())
        if (!isEngineTable(name))
            tables << name;
    return tables;
}

// The source's read snapshot ends however the copy ends.
class Snapshot
{
public:
    explicit Snapshot(Database &db) : m_db(db) { m_db.beginSnapshot(); }
    ~Snapshot()
    {
        if (m_open)
            m_db.rollback();
    }
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;
    void end()
    {
        m_open = false;
        m_db.commit();
    }

private:
    Database &m_db;
    bool m_open = true;
};

void bindField(Statement &st, int index, const FieldView &field)
{
    const std::string_view bytes(static_cast<const char *>(field.data), field.size);
    switch (field.type) {
    case Value::Null: st.bindNull(index); break;
    case Value::Integer: st.bindInteger(index, field.integer); break;
    case Value::Real: st.bindReal(index, field.real); break;
    case Value::Text: st.bindText(index, bytes); break;
    case Value::Blob: st.bindBlob(index, bytes); break;
    }
}

// Makes the table in the target and copies its rows; the columns as the
// source declares them.
qint64 copyTable(Database &source, Database &target, const QString &table, const std::vector<ColumnInfo> &columns,
                 const std::function<bool()> &stopped)
{
    const QByteArray name = table.toUtf8();
    target.exec("CREATE TABLE " + target.quoteIdentifier(name) + " ("
                + columnDefinitions(target, columns).join(QStringLiteral(", ")).toUtf8() + ')');

    QByteArrayList read, written, parameters;
    QByteArrayList key;
    int idColumn = -1; // the key whose ids are never reused
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo &c = columns[i];
        read << source.quoteIdentifier(c.name);
        written << target.quoteIdentifier(c.name);
        parameters << '?' + QByteArray::number(qsizetype(i) + 1);
        if (c.primaryKey)
            key << source.quoteIdentifier(c.name);
        if (c.primaryKey && c.autoIncrement)
            idColumn = int(i);
    }
    // In the key's order, so that a file copy lays its rows out as the source does.
    QByteArray select = "SELECT " + read.join(", ") + " FROM " + source.quoteIdentifier(name);
    if (!key.isEmpty())
        select += " ORDER BY " + key.join(", ");
    const QByteArray insert = "INSERT INTO " + target.quoteIdentifier(name) + " (" + written.join(", ") + ") VALUES ("
                              + parameters.join(", ") + ')';

    StatementHandle from = source.prepare(select, Database::Reuse::Once);
    StatementHandle to = target.prepare(insert, Database::Reuse::Once);
    const int count = int(columns.size());
    std::vector<int> order(columns.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<FieldView> fields(columns.size());
    qint64 highestId = 0;
    qint64 rows = 0;
    while (from->step()) {
        if (stopped && stopped())
            throw EngineError(QStringLiteral("Die Kopie wurde abgebrochen"));
        ++rows;
        from->readRow(order.data(), count, fields.data());
        for (int i = 0; i < count; ++i)
            bindField(*to, i + 1, fields[size_t(i)]);
        // A value the target's column cannot hold (a server is strict where
        // a file is not) is named with its row, for whoever has to fix it.
        try {
            to->run();
        } catch (const EngineError &e) {
            const FieldView &first = fields.front();
            const QString row = first.type == Value::Integer
                                    ? QString::number(first.integer)
                                    : QString::fromUtf8(static_cast<const char *>(first.data), qsizetype(first.size));
            throw EngineError(QStringLiteral("Zeile mit %1 = %2: %3").arg(QString::fromUtf8(columns.front().name), row, e.message()));
        }
        if (idColumn >= 0 && fields[size_t(idColumn)].type == Value::Integer)
            highestId = std::max(highestId, fields[size_t(idColumn)].integer);
    }
    if (idColumn < 0)
        return rows;
    // An id handed out to a row deleted since stays used up in the copy.
    const qint64 issued = std::max(source.lastIssuedId(table), highestId);
    if (issued > 0)
        target.setLastIssuedId(table, issued);
    return rows;
}

// The indexes the program makes (one column each, named after table and
// column) that the source has, and those every year must have.
void copyIndexes(Database &source, Database &target, const QStringList &tables,
                 const std::vector<std::vector<ColumnInfo>> &columnsOfTables)
{
    const QStringList present = source.indexNames();
    std::vector<YearIndex> indexes;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        for (const ColumnInfo &c : columnsOfTables[size_t(t)]) {
            YearIndex index = indexOn(tables.at(t), QLatin1StringView(c.name));
            if (present.contains(index.name, Qt::CaseInsensitive))
                indexes.push_back(std::move(index));
        }
    }
    createYearIndexes(target, indexes);
    createYearIndexes(target, missingYearIndexes(target));
}

} // namespace

bool isEngineTable(const QString &name) { return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive); }

Copied copy(Database &source, Database &target, const std::function<bool()> &stopped)
{
    Copied copied;
    const QString from = source.fileName();
    const QString to = target.fileName();
    const QStringList occupied = withContext(QStringLiteral("Die Datenbank '%1' kann nicht gelesen werden").arg(to),
                                             [&] { return programTables(target); });
    if (!occupied.isEmpty())
        throw EngineError(QStringLiteral("Die Datenbank '%1' ist nicht leer: Sie enthält schon %2 Tabelle(n), darunter '%3'. "
                                         "Kopiert wird nur in eine leere Datenbank, damit nichts überschrieben wird.")
                              .arg(to)
                              .arg(occupied.size())
                              .arg(occupied.first()));

    const QString reading = QStringLiteral("Die Datenbank '%1' kann nicht gelesen werden").arg(from);
    Snapshot snapshot = withContext(reading, [&]() -> Snapshot { return Snapshot(source); });
    QStringList tables;
    std::vector<std::vector<ColumnInfo>> columnsOfTables;
    int version = 0;
    withContext(reading, [&] {
        tables = programTables(source);
        for (const QString &table : tables) {
            columnsOfTables.push_back(source.columns(table));
            // A read cut short must not pass for a table without columns.
            if (columnsOfTables.back().empty())
                throw EngineError(QStringLiteral("Die Spalten der Tabelle '%1' fehlen").arg(table));
        }
        version = source.schemaVersion();
    });

    const QString writing = QStringLiteral("Die Datenbank '%1' konnte nicht nach '%2' kopiert werden").arg(from, to);
    Transaction transaction(target, true, writing);
    withContext(writing, [&] {
        for (qsizetype t = 0; t < tables.size(); ++t)
            withContext(QStringLiteral("Tabelle '%1'").arg(tables.at(t)),
                        [&] { copied.rows += copyTable(source, target, tables.at(t), columnsOfTables[size_t(t)], stopped); });
        copied.tables = int(tables.size());
        copyIndexes(source, target, tables, columnsOfTables);
        target.setSchemaVersion(version);
    });
    transaction.commit();
    snapshot.end();
    return copied;
}

} // namespace databasecopy

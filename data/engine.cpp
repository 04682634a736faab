#include "engine.h"
#include "pgdatabase.h"
#include "sqlitedatabase.h"

#include <QStringList>
#include <QUrl>

namespace {

Database::BusyHook &installedBusyHook()
{
    static Database::BusyHook hook;
    return hook;
}

} // namespace

void Database::setBusyHook(BusyHook hook) { installedBusyHook() = std::move(hook); }
const Database::BusyHook &Database::busyHook() { return installedBusyHook(); }

bool Database::hasTable(const QString &name)
{
    const QStringList names = tableNames();
    return std::any_of(names.begin(), names.end(), [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

void Statement::bindText(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    bindText(index, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Statement::bind(int index, const Value &value)
{
    switch (value.type) {
    case Value::Null: bindNull(index); break;
    case Value::Integer: bindInteger(index, value.integer); break;
    case Value::Real: bindReal(index, value.real); break;
    case Value::Text: bindText(index, std::string_view(value.bytes.constData(), size_t(value.bytes.size()))); break;
    case Value::Blob: bindBlob(index, std::string_view(value.bytes.constData(), size_t(value.bytes.size()))); break;
    }
}

QString Statement::columnString(int column) const
{
    const std::string_view text = columnText(column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Value Statement::columnValue(int column) const
{
    switch (columnType(column)) {
    case Value::Integer: return Value::fromInteger(columnInteger(column));
    case Value::Real: return Value::fromReal(columnReal(column));
    case Value::Text: return Value::fromUtf8(columnText(column));
    case Value::Blob: {
        const std::string_view bytes = columnText(column);
        Value v;
        v.type = Value::Blob;
        v.bytes = QByteArray(bytes.data(), qsizetype(bytes.size()));
        return v;
    }
    case Value::Null: break;
    }
    return Value();
}

// Savepoints are the standard's, written alike by every engine.
Transaction::Transaction(Database &database, bool writeLock, QString what)
    : m_database(database), m_what(std::move(what)), m_nested(database.inTransaction())
{
    if (m_nested)
        m_database.exec("SAVEPOINT nested", m_what);
    else if (m_what.isEmpty())
        m_database.begin(writeLock);
    else
        withContext(m_what, [&] { m_database.begin(writeLock); });
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (!m_nested) {
        m_database.rollback();
        return;
    }
    try {
        m_database.exec("ROLLBACK TO nested; RELEASE nested");
    } catch (...) {
        // The outer unit of work fails or is rolled back as a whole anyway.
    }
}

void Transaction::commit()
{
    if (m_nested)
        m_database.exec("RELEASE nested", m_what);
    else if (m_what.isEmpty())
        m_database.commit();
    else
        withContext(m_what, [&] { m_database.commit(); });
    m_done = true;
}

bool isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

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

std::unique_ptr<Database> makeDatabase(const QString &location)
{
    if (isServerLocation(location))
        return makeServerDatabase();
    return std::make_unique<SqliteDatabase>();
}

std::unique_ptr<Database> openForReading(const QString &location)
{
    if (isServerLocation(location))
        return openDatabase(location);
    auto file = std::make_unique<SqliteDatabase>();
    file->openReadOnly(location);
    return file;
}

std::unique_ptr<Database> openDatabase(const QString &location, int busyTimeoutMs)
{
    std::unique_ptr<Database> database = makeDatabase(location);
    database->open(location, busyTimeoutMs);
    return database;
}

namespace {

// Forwards every call to the engine its location chose. Until it is opened
// it has a closed SQLite connection, which answers as a closed one does.
class SwitchingDatabase final : public Database
{
public:
    SwitchingDatabase() : m_engine(std::make_unique<SqliteDatabase>()) {}

    void open(const QString &location, int busyTimeoutMs) override
    {
        m_engine->close();
        if (isServerLocation(location) != m_engine->isServer())
            m_engine = makeDatabase(location);
        m_engine->open(location, busyTimeoutMs);
    }
    void close() override { m_engine->close(); }
    bool isOpen() const override { return m_engine->isOpen(); }
    QString fileName() const override { return m_engine->fileName(); }
    bool isServer() const override { return m_engine->isServer(); }
    Database &engine() override { return *m_engine; }

    StatementHandle prepare(const QByteArray &sql, Reuse reuse) override { return m_engine->prepare(sql, reuse); }
    void exec(const QByteArray &sql, const QString &what) override { m_engine->exec(sql, what); }
    qint64 lastInsertId() const override { return m_engine->lastInsertId(); }
    qint64 changes() const override { return m_engine->changes(); }
    bool inTransaction() const override { return m_engine->inTransaction(); }

    QByteArray quoteIdentifier(const QByteArray &name) const override { return m_engine->quoteIdentifier(name); }
    QByteArray nullSafeEqual() const override { return m_engine->nullSafeEqual(); }
    QByteArray insertOrReplace(const QByteArray &table, const QList<QByteArray> &columns, const QByteArray &rows) const override
    {
        return m_engine->insertOrReplace(table, columns, rows);
    }

    QStringList tableNames() override { return m_engine->tableNames(); }
    QStringList indexNames() override { return m_engine->indexNames(); }
    std::vector<ColumnInfo> columns(const QString &table) override { return m_engine->columns(table); }
    ColumnInfo columnInfo(const QByteArray &table, const QByteArray &column) const override
    {
        return m_engine->columnInfo(table, column);
    }
    qint64 rowCountEstimate(const QString &table) override { return m_engine->rowCountEstimate(table); }
    int schemaVersion() override { return m_engine->schemaVersion(); }
    void setSchemaVersion(int version) override { m_engine->setSchemaVersion(version); }
    qint64 lastIssuedId(const QString &table) override { return m_engine->lastIssuedId(table); }
    void setLastIssuedId(const QString &table, qint64 id) override { m_engine->setLastIssuedId(table, id); }

    void begin(bool writeLock) override { m_engine->begin(writeLock); }
    void beginSnapshot() override { m_engine->beginSnapshot(); }
    void commit() override { m_engine->commit(); }
    void rollback() noexcept override { m_engine->rollback(); }

    FailureKind lastFailure() const override { return m_engine->lastFailure(); }
    QString lastErrorText() const override { return m_engine->lastErrorText(); }

private:
    std::unique_ptr<Database> m_engine;
};

} // namespace

std::unique_ptr<Database> makeConnection() { return std::make_unique<SwitchingDatabase>(); }

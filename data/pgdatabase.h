#pragma once

#include "engine.h"

#include <QHash>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

struct pg_conn;
struct pg_result;
class PgStatement;

// A database on a PostgreSQL server, reached through libpq with the
// connection URI it was opened with. The program's SQL is written for both
// engines; what PostgreSQL spells differently (numbered parameters, the
// declared types of a table definition, NULL-safe comparison, LIKE without
// regard to case) is translated here, and the catalogue is reported in the
// words SQLite uses, so a table definition read from one engine can be
// written to the other.
//
// Every write that must not race another workstation's goes through a
// transaction with the write lock, which is one advisory lock for the whole
// database: workstations then take turns exactly as programs sharing a file
// do. A lost connection is reported as such; the next call reconnects.
class PgDatabase final : public Database
{
public:
    PgDatabase();
    ~PgDatabase() override;

    // Throws EngineError with a German message naming the cause: server
    // unknown or unreachable, port closed, user or password wrong, database
    // missing, database of another program.
    void open(const QString &uri, int busyTimeoutMs = 3000) override;
    void close() override;
    bool isOpen() const override { return m_conn != nullptr; }
    // The URI without a password.
    QString fileName() const override { return m_location; }
    bool isServer() const override { return true; }

    StatementHandle prepare(const QByteArray &sql, Reuse reuse = Reuse::Cached) override;
    void exec(const QByteArray &sql, const QString &what = QString()) override;
    qint64 lastInsertId() const override;
    qint64 changes() const override { return m_changes; }
    bool inTransaction() const override;

    QByteArray quoteIdentifier(const QByteArray &name) const override;
    QByteArray nullSafeEqual() const override { return "IS NOT DISTINCT FROM"; }
    QByteArray insertOrReplace(const QByteArray &table, const QList<QByteArray> &columns,
                               const QByteArray &rows) const override;

    QStringList tableNames() override;
    QStringList indexNames() override;
    std::vector<ColumnInfo> columns(const QString &table) override;
    ColumnInfo columnInfo(const QByteArray &table, const QByteArray &column) const override;
    qint64 rowCountEstimate(const QString &table) override;
    int schemaVersion() override;
    void setSchemaVersion(int version) override;
    qint64 lastIssuedId(const QString &table) override;
    void setLastIssuedId(const QString &table, qint64 id) override;

    void begin(bool writeLock) override;
    void beginSnapshot() override;
    void commit() override;
    void rollback() noexcept override;

    FailureKind lastFailure() const override { return m_lastFailure; }
    QString lastErrorText() const override { return m_lastError; }

    // The program's SQL as PostgreSQL reads it (public for its tests).
    static QByteArray translate(const QByteArray &sql);
    // The same, and the highest parameter number it uses.
    static QByteArray translate(const QByteArray &sql, int *highestParameter);

private:
    friend class PgStatement;
    struct TableColumns
    {
        QByteArray table;
        std::map<int, std::pair<QByteArray, QByteArray>> byNumber; // attnum -> name, declared type
    };

    // Reconnects a connection that was lost; throws when that fails.
    void ensureConnected();
    // Sends with `send`, waits for the answer (telling the busy hook when
    // it takes a while) and returns the result; a failed one is thrown.
    pg_result *run(const std::function<int(pg_conn *)> &send, const QString &what = QString());
    pg_result *runSimple(const QByteArray &sql, const QString &what = QString());
    [[noreturn]] void fail(pg_result *result, const QString &what);
    [[noreturn]] void connectionLost(const QString &reason);
    void setUpSession();
    void makeIdsFollowInserts();
    QByteArray inRowOrder(const QByteArray &sql);
    const TableColumns *tableColumns(unsigned oid);
    QByteArray nextStatementName();
    // Runs a catalogue query with text parameters and returns its rows.
    std::vector<std::vector<QByteArray>> query(const QByteArray &sql, const QList<QByteArray> &params = {}) const;

    pg_conn *m_conn = nullptr;
    QString m_location;
    int m_busyTimeoutMs = 3000;
    qint64 m_changes = 0;
    quint64 m_generation = 0; // counts connections: statements prepared on an older one are prepared again
    quint64 m_statementCount = 0;
    bool m_connectionLost = false; // the last failure was the connection's
    FailureKind m_lastFailure = FailureKind::Other;
    QString m_lastError;
    std::unordered_map<std::string, std::unique_ptr<PgStatement>> m_cache;
    std::unordered_map<unsigned, TableColumns> m_tables;
    mutable QHash<QByteArray, std::vector<ColumnInfo>> m_columnInfo;
};

std::unique_ptr<Database> makeServerDatabase();

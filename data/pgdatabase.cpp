#include "pgdatabase.h"
#include "errors.h"
#include "schema.h"

#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>

namespace {

// The advisory lock every write-lock transaction takes: one for the whole
// database, as SQLite has one for the whole file.
constexpr qint64 WriteLockKey = 20040215;
// How long a statement may take before the user is shown that it waits.
constexpr int QuietWaitMs = 150;

const char *const VersionComment = "rechnung-schema-version ";

// PostgreSQL type ids the program reads as numbers or bytes.
enum : Oid { BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26, Float4Oid = 700,
             Float8Oid = 701, NumericOid = 1700 };

enum class Kind : uint8_t { Text, Integer, Real, Bool, Numeric, Bytes };

Kind kindOf(Oid type)
{
    switch (type) {
    case Int8Oid: case Int2Oid: case Int4Oid: case OidOid: return Kind::Integer;
    case Float4Oid: case Float8Oid: return Kind::Real;
    case BoolOid: return Kind::Bool;
    case NumericOid: return Kind::Numeric;
    case ByteaOid: return Kind::Bytes;
    default: return Kind::Text;
    }
}

qint64 toInteger(const char *p, int length)
{
    qint64 v = 0;
    std::from_chars(p, p + length, v);
    return v;
}

double toReal(const char *p)
{
    return std::strtod(p, nullptr); // handles NaN and Infinity as PostgreSQL writes them
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// bytea in its text form ("\x" and two hex digits a byte, the server's default output).
std::string decodeBytea(const char *p, int length)
{
    std::string out;
    if (length >= 2 && p[0] == '\\' && p[1] == 'x') {
        out.reserve(size_t(length - 2) / 2);
        for (int i = 2; i + 1 < length; i += 2)
            out.push_back(char(hexDigit(p[i]) << 4 | hexDigit(p[i + 1])));
        return out;
    }
    // The old escape format: backslash, octal triples and doubled backslashes.
    for (int i = 0; i < length; ++i) {
        if (p[i] == '\\' && i + 1 < length && p[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (p[i] == '\\' && i + 3 < length) {
            out.push_back(char((p[i + 1] - '0') * 64 + (p[i + 2] - '0') * 8 + (p[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(p[i]);
        }
    }
    return out;
}

bool isNumericInteger(const char *p) { return !std::strpbrk(p, ".eEnNiI"); }

// The declared type as SQLite would spell it, so that a definition read on
// one engine can be written on the other.
QByteArray sqliteSpelling(const QByteArray &pgType)
{
    if (pgType.startsWith("character varying"))
        return "VARCHAR" + pgType.mid(int(strlen("character varying")));
    if (pgType.startsWith("character("))
        return "CHAR" + pgType.mid(int(strlen("character")));
    if (pgType == "bigint" || pgType == "integer" || pgType == "smallint")
        return "INTEGER";
    if (pgType == "bytea")
        return "BLOB";
    return pgType.toUpper();
}

// A column default as PostgreSQL reports it, with the casts it adds taken
// off and an expression put in parentheses, as a definition needs it.
QByteArray defaultClause(QByteArray reported)
{
    static const QRegularExpression cast(QStringLiteral("::[a-z ]+(\\([0-9, ]+\\))?$"));
    QString text = QString::fromUtf8(reported);
    for (;;) {
        const QString stripped = text.remove(cast);
        if (stripped == text && !text.contains(cast))
            break;
    }
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2);
    static const QRegularExpression literal(
        QStringLiteral("^('([^']|'')*'|[+-]?[0-9]+(\\.[0-9]*)?([eE][+-]?[0-9]+)?|NULL|TRUE|FALSE)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QByteArray bytes = text.toUtf8();
    return literal.match(text).hasMatch() ? bytes : '(' + bytes + ')';
}

QString sqlState(const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

QString serverText(const PGresult *result, PGconn *conn)
{
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString text = QString::fromUtf8(primary ? primary : (conn ? PQerrorMessage(conn) : ""));
    return text.trimmed();
}

bool isConnectionState(const QString &state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
           || state == QLatin1String("57P03");
}

} // namespace

// A statement prepared on the server under a name of its own. The whole
// result of a run is fetched at once; rows are then read from it.
class PgStatement final : public Statement
{
public:
    PgStatement(PgDatabase &db, QByteArray sql, bool cached) : m_db(db), m_sql(std::move(sql)), m_cached(cached) {}
    ~PgStatement() override
    {
        finish();
        if (m_db.m_conn && m_generation == m_db.m_generation && !m_name.isEmpty()) {
            // Nothing to do about a failure: the statement ends with the connection anyway.
            PQclear(PQexec(m_db.m_conn, ("DEALLOCATE " + m_name).constData()));
        }
    }

    void prepareOnServer()
    {
        if (m_generation == m_db.m_generation && !m_name.isEmpty())
            return;
        m_db.ensureConnected();
        const QByteArray name = m_db.nextStatementName();
        const QByteArray translated = PgDatabase::translate(m_sql);
        PQclear(m_db.run([&](PGconn *c) { return PQsendPrepare(c, name.constData(), translated.constData(), 0, nullptr); }));
        PGresult *description =
            m_db.run([&](PGconn *c) { return PQsendDescribePrepared(c, name.constData()); });
        m_name = name;
        m_generation = m_db.m_generation;
        const int fields = PQnfields(description);
        m_columns.clear();
        for (int i = 0; i < fields; ++i) {
            Column c;
            c.name = PQfname(description, i);
            c.kind = kindOf(PQftype(description, i));
            c.tableOid = PQftable(description, i);
            c.tableColumn = PQftablecol(description, i);
            m_columns.push_back(c);
        }
        m_parameterCount = PQnparams(description);
        PQclear(description);
        if (int(m_values.size()) < m_parameterCount)
            m_values.resize(size_t(m_parameterCount));
    }

    void bindNull(int index) override { slot(index) = Parameter(); }
    void bindInteger(int index, qint64 value) override
    {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        slot(index) = Parameter{std::string(buffer, end), false, false};
    }
    void bindReal(int index, double value) override
    {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr; // shortest exact form
        slot(index) = Parameter{std::string(buffer, end), false, false};
    }
    void bindText(int index, std::string_view utf8) override
    {
        slot(index) = Parameter{std::string(utf8.data() ? utf8.data() : "", utf8.size()), false, false};
    }
    void bindBlob(int index, std::string_view bytes) override
    {
        slot(index) = Parameter{std::string(bytes.data() ? bytes.data() : "", bytes.size()), false, true};
    }
    using Statement::bindText;

    bool step() override
    {
        if (!m_result) {
            execute();
            if (PQresultStatus(m_result) != PGRES_TUPLES_OK) {
                finish();
                return false;
            }
            m_rowCount = PQntuples(m_result);
            m_row = -1;
        }
        if (++m_row < m_rowCount)
            return true;
        finish();
        return false;
    }

    int columnCount() const override { return int(described().m_columns.size()); }
    QByteArray columnName(int column) const override { return described().m_columns[size_t(column)].name; }
    QByteArray columnDeclaredType(int column) const override { return origin(column).second; }
    QByteArray columnTable(int column) const override
    {
        const Column &c = described().m_columns[size_t(column)];
        const PgDatabase::TableColumns *t = c.tableOid ? m_db.tableColumns(c.tableOid) : nullptr;
        return t ? t->table : QByteArray();
    }
    QByteArray columnOrigin(int column) const override { return origin(column).first; }
    bool isReadOnly() const override
    {
        static const QRegularExpression readOnly(QStringLiteral("^\\s*(SELECT|WITH|VALUES|SHOW|EXPLAIN)\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression writes(QStringLiteral("\\b(INSERT|UPDATE|DELETE)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QString text = QString::fromUtf8(m_sql);
        return readOnly.match(text).hasMatch() && !writes.match(text).hasMatch();
    }

    Value::Type columnType(int column) const override
    {
        if (PQgetisnull(m_result, m_row, column))
            return Value::Null;
        switch (m_columns[size_t(column)].kind) {
        case Kind::Integer: case Kind::Bool: return Value::Integer;
        case Kind::Real: return Value::Real;
        case Kind::Numeric: return isNumericInteger(PQgetvalue(m_result, m_row, column)) ? Value::Integer : Value::Real;
        case Kind::Bytes: return Value::Blob;
        case Kind::Text: break;
        }
        return Value::Text;
    }
    qint64 columnInteger(int column) const override
    {
        const char *p = PQgetvalue(m_result, m_row, column);
        switch (m_columns[size_t(column)].kind) {
        case Kind::Bool: return *p == 't' ? 1 : 0;
        case Kind::Real: return qint64(toReal(p));
        case Kind::Numeric: return isNumericInteger(p) ? toInteger(p, PQgetlength(m_result, m_row, column)) : qint64(toReal(p));
        default: return toInteger(p, PQgetlength(m_result, m_row, column));
        }
    }
    double columnReal(int column) const override
    {
        const char *p = PQgetvalue(m_result, m_row, column);
        return m_columns[size_t(column)].kind == Kind::Bool ? (*p == 't' ? 1 : 0) : toReal(p);
    }
    std::string_view columnText(int column) const override
    {
        if (PQgetisnull(m_result, m_row, column))
            return {};
        const char *p = PQgetvalue(m_result, m_row, column);
        const int length = PQgetlength(m_result, m_row, column);
        if (m_columns[size_t(column)].kind == Kind::Bytes) {
            std::string &bytes = decoded(column);
            bytes = decodeBytea(p, length);
            return bytes;
        }
        return std::string_view(p, size_t(length));
    }

    void readRow(const int *columns, int count, FieldView *fields) const override
    {
        for (int i = 0; i < count; ++i) {
            FieldView &f = fields[i];
            f = FieldView();
            const int c = columns[i];
            if (c < 0 || PQgetisnull(m_result, m_row, c))
                continue;
            const char *p = PQgetvalue(m_result, m_row, c);
            const int length = PQgetlength(m_result, m_row, c);
            switch (m_columns[size_t(c)].kind) {
            case Kind::Text:
                f.type = Value::Text;
                f.data = p;
                f.size = size_t(length);
                break;
            case Kind::Integer: f.type = Value::Integer; f.integer = toInteger(p, length); break;
            case Kind::Bool: f.type = Value::Integer; f.integer = *p == 't' ? 1 : 0; break;
            case Kind::Real: f.type = Value::Real; f.real = toReal(p); break;
            case Kind::Numeric:
                if (isNumericInteger(p)) {
                    f.type = Value::Integer;
                    f.integer = toInteger(p, length);
                } else {
                    f.type = Value::Real;
                    f.real = toReal(p);
                }
                break;
            case Kind::Bytes: {
                std::string &bytes = decoded(c);
                bytes = decodeBytea(p, length);
                f.type = Value::Blob;
                f.data = bytes.data();
                f.size = bytes.size();
                break;
            }
            }
        }
    }

    void rewind() noexcept
    {
        finish();
        for (Parameter &p : m_values)
            p = Parameter();
    }

private:
    struct Column
    {
        QByteArray name;
        Kind kind = Kind::Text;
        Oid tableOid = 0;
        int tableColumn = 0;
    };
    struct Parameter
    {
        std::string bytes;
        bool null = true;
        bool binary = false;
    };

    Parameter &slot(int index)
    {
        if (index < 1)
            throw EngineError(QStringLiteral("Der Parameter %1 gibt es in der Abfrage nicht").arg(index));
        if (int(m_values.size()) < index)
            m_values.resize(size_t(index));
        return m_values[size_t(index - 1)];
    }

    const PgStatement &described() const
    {
        const_cast<PgStatement *>(this)->prepareOnServer();
        return *this;
    }

    std::pair<QByteArray, QByteArray> origin(int column) const
    {
        const Column &c = described().m_columns[size_t(column)];
        if (!c.tableOid)
            return {};
        const PgDatabase::TableColumns *t = m_db.tableColumns(c.tableOid);
        if (!t)
            return {};
        const auto it = t->byNumber.find(c.tableColumn);
        return it == t->byNumber.end() ? std::pair<QByteArray, QByteArray>() : it->second;
    }

    std::string &decoded(int column) const
    {
        if (m_decoded.size() < m_columns.size())
            m_decoded.resize(m_columns.size());
        return m_decoded[size_t(column)];
    }

    void execute()
    {
        prepareOnServer();
        if (int(m_values.size()) > m_parameterCount)
            throw EngineError(QStringLiteral("Die Abfrage hat nur %1 Parameter, es wurden aber %2 gesetzt")
                                  .arg(m_parameterCount)
                                  .arg(m_values.size()));
        const auto count = static_cast<size_t>(m_parameterCount);
        std::vector<const char *> values(count);
        std::vector<int> lengths(count);
        std::vector<int> formats(count);
        for (int i = 0; i < m_parameterCount; ++i) {
            const Parameter &p = m_values[size_t(i)];
            values[size_t(i)] = p.null ? nullptr : p.bytes.c_str();
            lengths[size_t(i)] = int(p.bytes.size());
            formats[size_t(i)] = p.binary ? 1 : 0;
        }
        m_result = m_db.run([&](PGconn *c) {
            return PQsendQueryPrepared(c, m_name.constData(), m_parameterCount, values.data(), lengths.data(), formats.data(), 0);
        });
        const char *tuples = PQcmdTuples(m_result);
        if (PQresultStatus(m_result) == PGRES_COMMAND_OK)
            m_db.m_changes = tuples && *tuples ? std::atoll(tuples) : 0;
    }

    void finish() noexcept
    {
        if (m_result)
            PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_rowCount = 0;
    }

    void release() noexcept override
    {
        if (m_cached)
            rewind();
        else
            delete this;
    }

    PgDatabase &m_db;
    QByteArray m_sql;
    bool m_cached;
    QByteArray m_name;
    quint64 m_generation = 0;
    std::vector<Column> m_columns;
    int m_parameterCount = 0;
    std::vector<Parameter> m_values;
    PGresult *m_result = nullptr;
    int m_row = -1;
    int m_rowCount = 0;
    mutable std::vector<std::string> m_decoded;
};

PgDatabase::PgDatabase() = default;
PgDatabase::~PgDatabase() { close(); }

QString PgDatabase::withoutPassword(const QString &uri)
{
    QUrl url(uri);
    if (!url.isValid() || url.password().isEmpty())
        return uri;
    url.setPassword(QString());
    return url.toString();
}

namespace {

// Why a connection could not be made, in the user's words. libpq and the
// server word their reasons in English or in the PC's language; both are
// recognised.
QString connectFailure(const QString &reason, const QString &host, const QString &port, const QString &database,
                       const QString &user)
{
    auto has = [&](std::initializer_list<const char *> words) {
        for (const char *w : words) {
            if (reason.contains(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    if (has({"could not translate host name", "konnte Hostnamen", "Name or service not known"}))
        return QStringLiteral("Der Datenbank-Server „%1“ wurde im Netzwerk nicht gefunden. Bitte den Namen des Servers prüfen").arg(host);
    if (has({"Connection refused", "Verbindung verweigert"}))
        return QStringLiteral("Der Datenbank-Server „%1“ nimmt auf Port %2 keine Verbindungen an: der Port ist geschlossen oder der "
                              "Datenbank-Dienst läuft dort nicht")
            .arg(host, port);
    if (has({"timeout expired", "Zeitüberschreitung", "No route to host", "Network is unreachable", "Keine Route",
             "Netzwerk ist nicht erreichbar"}))
        return QStringLiteral("Der Datenbank-Server „%1“ ist nicht erreichbar. Bitte prüfen, ob er eingeschaltet und mit dem Netzwerk "
                              "verbunden ist")
            .arg(host);
    if (has({"password authentication failed", "Passwort-Authentifizierung", "no password supplied", "kein Passwort angegeben",
             "authentication failed", "Authentifizierung", "role \"", "Rolle »"}))
        return QStringLiteral("Der Datenbank-Server hat die Anmeldung abgelehnt: Benutzer „%1“ oder Kennwort ist falsch").arg(user);
    if (has({"does not exist", "existiert nicht"}))
        return QStringLiteral("Die Datenbank „%1“ gibt es auf dem Datenbank-Server nicht").arg(database);
    if (has({"no pg_hba.conf entry", "kein pg_hba.conf-Eintrag"}))
        return QStringLiteral("Der Datenbank-Server lässt diesen Arbeitsplatz nicht zu (pg_hba.conf, siehe „Mehrere Arbeitsplätze“ in "
                              "der README)");
    if (has({"invalid URI", "ungültige URI", "invalid connection option", "missing \"=\"", "invalid integer value",
             "invalid port number"}))
        return QStringLiteral("Die Adresse des Datenbank-Servers ist ungültig");
    return QStringLiteral("Die Verbindung zum Datenbank-Server konnte nicht hergestellt werden");
}

} // namespace

void PgDatabase::open(const QString &uri, int busyTimeoutMs)
{
    close();
    const QString shown = withoutPassword(uri);
    const QByteArray conninfo = uri.toUtf8();
    // The URI's own settings come after these and win; the encoding is the program's.
    const char *keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char *values[] = {"5", "Rechnung", conninfo.constData(), "UTF8", nullptr};
    PGconn *conn = PQconnectdbParams(keywords, values, 1);
    if (!conn)
        throw EngineError(QStringLiteral("Für die Verbindung zum Datenbank-Server fehlt der Speicher"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        QString host, port, database, user;
        if (PQconninfoOption *options = PQconninfoParse(conninfo.constData(), nullptr)) {
            for (PQconninfoOption *o = options; o->keyword; ++o) {
                const QString value = QString::fromUtf8(o->val ? o->val : "");
                if (!strcmp(o->keyword, "host"))
                    host = value;
                else if (!strcmp(o->keyword, "port"))
                    port = value;
                else if (!strcmp(o->keyword, "dbname"))
                    database = value;
                else if (!strcmp(o->keyword, "user"))
                    user = value;
            }
            PQconninfoFree(options);
        }
        PQfinish(conn);
        if (host.isEmpty())
            host = QStringLiteral("localhost");
        if (port.isEmpty())
            port = QStringLiteral("5432");
        throw EngineError(connectFailure(reason, host, port, database, user) + QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    m_conn = conn;
    m_location = shown;
    m_busyTimeoutMs = busyTimeoutMs;
    ++m_generation;
    try {
        setUpSession();
        // A database that holds tables but not the program's customers is another program's.
        const QStringList tables = tableNames();
        if (!tables.isEmpty() && !tables.contains(schema::customer::Table, Qt::CaseInsensitive))
            throw EngineError(QStringLiteral("Die Datenbank „%1“ auf dem Server gehört zu einem anderen Programm: sie hat keine "
                                             "Tabelle der Kunden dieses Programms")
                                  .arg(QString::fromUtf8(PQdb(m_conn))));
    } catch (...) {
        close();
        throw;
    }
}

void PgDatabase::setUpSession()
{
    // The server's notices (an index that exists already, ...) are not the user's business.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    PQclear(runSimple("SET lock_timeout = " + QByteArray::number(std::max(1, m_busyTimeoutMs))));
    m_tables.clear();
    m_columnInfo.clear();
}

void PgDatabase::close()
{
    m_cache.clear();
    m_tables.clear();
    m_columnInfo.clear();
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

QByteArray PgDatabase::nextStatementName() { return "rechnung_" + QByteArray::number(++m_statementCount); }

void PgDatabase::connectionLost(const QString &reason)
{
    m_lastFailure = FailureKind::InputOutput;
    QString text = QStringLiteral("Die Verbindung zum Datenbank-Server ist unterbrochen. Nichts Eingegebenes ist verloren: sobald der "
                                  "Server wieder erreichbar ist, den letzten Schritt bitte wiederholen");
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    throw EngineError(text);
}

void PgDatabase::ensureConnected()
{
    if (!m_conn)
        throw EngineError(QStringLiteral("Keine Verbindung zur Datenbank"));
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        connectionLost(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    // Prepared statements and session settings went with the old connection.
    ++m_generation;
    setUpSession();
}

PGresult *PgDatabase::run(const std::function<int(PGconn *)> &send, const QString &what)
{
    ensureConnected();
    if (!send(m_conn)) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            connectionLost(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        fail(nullptr, what);
    }
    // Wait for the answer; one that takes a while is most likely another
    // workstation's lock, and the user is shown that the program waits.
    const auto start = std::chrono::steady_clock::now();
    bool waiting = false;
    while (PQisBusy(m_conn)) {
        pollfd fd{PQsocket(m_conn), POLLIN, 0};
        const int ready = ::poll(&fd, 1, waiting ? 1000 : QuietWaitMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (!waiting && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(QuietWaitMs)) {
            waiting = true;
            if (busyHook())
                busyHook()(true);
        }
        if (!PQconsumeInput(m_conn))
            break;
    }
    if (waiting && busyHook())
        busyHook()(false);
    PGresult *kept = nullptr;
    while (PGresult *r = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(r);
        const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
        // The first failure is the reason; the results after it say nothing more.
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        if (kept)
            PQclear(kept);
        kept = r;
        (void)failed;
    }
    if (!kept) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            connectionLost(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        fail(nullptr, what);
    }
    const ExecStatusType status = PQresultStatus(kept);
    if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE)
        fail(kept, what);
    m_lastFailure = FailureKind::Other;
    return kept;
}

PGresult *PgDatabase::runSimple(const QByteArray &sql, const QString &what)
{
    return run([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, what);
}

void PgDatabase::fail(PGresult *result, const QString &what)
{
    const QString state = sqlState(result);
    const QString reason = serverText(result, m_conn);
    PQclear(result);
    m_lastError = reason;
    if (isConnectionState(state) || PQstatus(m_conn) != CONNECTION_OK)
        connectionLost(reason);
    m_lastFailure = FailureKind::Other;
    QString text;
    const QString group = state.left(2);
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        text = QStringLiteral("Die Datenbank wird gerade von einem anderen Arbeitsplatz benutzt und ist gesperrt. Bitte später noch "
                              "einmal versuchen");
    else if (state == QLatin1String("53100")) {
        m_lastFailure = FailureKind::OutOfSpace;
        text = QStringLiteral("Auf dem Datenträger des Datenbank-Servers ist kein Platz mehr frei; es konnte nicht gespeichert werden");
    } else if (group == QLatin1String("53") || group == QLatin1String("58") || group == QLatin1String("XX")) {
        m_lastFailure = FailureKind::InputOutput;
        text = QStringLiteral("Der Datenbank-Server meldet einen Fehler beim Lesen oder Schreiben");
    } else if (state == QLatin1String("25006"))
        text = QStringLiteral("Die Datenbank ist in diesem Schritt nur zum Lesen geöffnet");
    else if (state == QLatin1String("42501"))
        text = QStringLiteral("Dem Benutzer fehlt auf dem Datenbank-Server die Berechtigung dafür");
    else if (state == QLatin1String("22001"))
        text = QStringLiteral("Ein Wert ist länger, als das Feld in der Datenbank erlaubt");
    else if (group == QLatin1String("23") || group == QLatin1String("22"))
        text = QStringLiteral("Die Datenbank hat den Wert abgelehnt");
    else if (state == QLatin1String("42P01"))
        text = QStringLiteral("Die Tabelle wurde in der Datenbank nicht gefunden");
    else if (state == QLatin1String("42703"))
        text = QStringLiteral("Ein Feld wurde in der Datenbank nicht gefunden");
    else if (state == QLatin1String("42601") && reason.contains(QLatin1String("multiple commands")))
        text = QStringLiteral("Die Abfrage enthält mehr als eine Anweisung und wird nicht ausgeführt");
    else if (state == QLatin1String("42601"))
        text = QStringLiteral("Syntaxfehler in der Abfrage");
    else if (state == QLatin1String("25P02"))
        text = QStringLiteral("Ein früherer Schritt dieses Vorgangs ist fehlgeschlagen; der Vorgang wird nicht gespeichert");
    else
        text = QStringLiteral("Die Datenbank hat die Anweisung abgelehnt");
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    if (!what.isEmpty())
        text = what + QStringLiteral(": ") + text;
    throw EngineError(text);
}

StatementHandle PgDatabase::prepare(const QByteArray &sql, Reuse reuse)
{
    if (!m_conn)
        throw EngineError(QStringLiteral("Keine Verbindung zur Datenbank"));
    if (sql.contains('\0'))
        throw EngineError(QStringLiteral("Die Abfrage enthält ein Nullzeichen (Zeichencode 0) und wird nicht ausgeführt"));
    auto make = [&](bool cached) {
        auto st = std::make_unique<PgStatement>(*this, sql, cached);
        // The server checks the text now, as SQLite does when it prepares.
        st->prepareOnServer();
        return st;
    };
    if (reuse == Reuse::Once)
        return StatementHandle(make(false).release());
    const std::string key(sql.constData(), size_t(sql.size()));
    auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        it->second->rewind();
        return StatementHandle(it->second.get());
    }
    std::unique_ptr<PgStatement> st = make(true);
    PgStatement *p = st.get();
    m_cache.emplace(key, std::move(st));
    return StatementHandle(p);
}

void PgDatabase::exec(const QByteArray &sql, const QString &what)
{
    if (sql.contains('\0'))
        throw EngineError(QStringLiteral("Die Abfrage enthält ein Nullzeichen (Zeichencode 0) und wird nicht ausgeführt"));
    PGresult *r = runSimple(translate(sql), what);
    const char *tuples = PQcmdTuples(r);
    m_changes = tuples && *tuples ? std::atoll(tuples) : 0;
    PQclear(r);
    // A definition may have changed what the catalogue says.
    m_tables.clear();
    m_columnInfo.clear();
    if (sql.contains("AUTOINCREMENT") || sql.contains("autoincrement"))
        withContext(what.isEmpty() ? QStringLiteral("Fortlaufende Nummern") : what, [&] { makeIdsFollowInserts(); });
}

void PgDatabase::makeIdsFollowInserts()
{
    // SQLite's AUTOINCREMENT never hands out an id below one a row was
    // stored with; an identity column would, and the next new row would
    // collide with a row inserted with its id. A trigger on every such
    // table moves the sequence past the highest id an insert stored.
    const auto tables = query(
        "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND a.attidentity <> '' "
        "AND NOT EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND t.tgname = c.relname || '_ids_follow')");
    if (tables.empty())
        return;
    PQclear(runSimple(
        "CREATE OR REPLACE FUNCTION rechnung_ids_follow() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
        "DECLARE\n"
        "  seq regclass := pg_get_serial_sequence(quote_ident(TG_TABLE_SCHEMA) || '.' || quote_ident(TG_TABLE_NAME), TG_ARGV[0]);\n"
        "  top bigint;\n"
        "BEGIN\n"
        "  EXECUTE format('SELECT max(%I) FROM inserted', TG_ARGV[0]) INTO top;\n"
        "  IF top IS NOT NULL AND top > coalesce(pg_sequence_last_value(seq), 0) THEN\n"
        "    PERFORM setval(seq, top);\n"
        "  END IF;\n"
        "  RETURN NULL;\n"
        "END $f$"));
    for (const auto &t : tables) {
        const QByteArray table = quoteIdentifier(t[0]);
        PQclear(runSimple("CREATE TRIGGER " + quoteIdentifier(t[0] + "_ids_follow") + " AFTER INSERT ON " + table
                          + " REFERENCING NEW TABLE AS inserted FOR EACH STATEMENT EXECUTE FUNCTION rechnung_ids_follow('"
                          + t[1] + "')"));
    }
}

qint64 PgDatabase::lastInsertId() const
{
    // The identity columns hand their ids out through sequences; lastval()
    // is the one this connection drew last, as last_insert_rowid() is.
    try {
        const auto rows = query("SELECT lastval()");
        return rows.empty() ? 0 : rows.front().front().toLongLong();
    } catch (const EngineError &) {
        return 0;
    }
}

bool PgDatabase::inTransaction() const
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

QByteArray PgDatabase::quoteIdentifier(const QByteArray &name) const
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

QByteArray PgDatabase::insertOrReplace(const QByteArray &table, const QList<QByteArray> &columns, const QByteArray &rows) const
{
    QByteArray sql = "INSERT INTO " + table + " (" + columns.join(", ") + ") " + rows + " ON CONFLICT (" + columns.front() + ") DO ";
    if (columns.size() == 1)
        return sql + "NOTHING";
    QList<QByteArray> sets;
    for (qsizetype i = 1; i < columns.size(); ++i)
        sets << columns[i] + " = EXCLUDED." + columns[i];
    return sql + "UPDATE SET " + sets.join(", ");
}

std::vector<std::vector<QByteArray>> PgDatabase::query(const QByteArray &sql, const QList<QByteArray> &params) const
{
    auto *self = const_cast<PgDatabase *>(this);
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    PGresult *r = self->run([&](PGconn *c) {
        return PQsendQueryParams(c, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    });
    std::vector<std::vector<QByteArray>> rows;
    for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<QByteArray> fields;
        for (int c = 0; c < PQnfields(r); ++c)
            fields.push_back(PQgetisnull(r, row, c) ? QByteArray() : QByteArray(PQgetvalue(r, row, c), PQgetlength(r, row, c)));
        rows.push_back(std::move(fields));
    }
    PQclear(r);
    return rows;
}

const PgDatabase::TableColumns *PgDatabase::tableColumns(unsigned oid)
{
    auto it = m_tables.find(oid);
    if (it != m_tables.end())
        return &it->second;
    TableColumns t;
    const auto rows = query("SELECT c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                            "JOIN pg_class c ON c.oid = a.attrelid WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
                            {QByteArray::number(oid)});
    for (const auto &r : rows) {
        t.table = r[0];
        t.byNumber[r[1].toInt()] = {r[2], sqliteSpelling(r[3])};
    }
    return &m_tables.emplace(oid, std::move(t)).first->second;
}

QStringList PgDatabase::tableNames()
{
    QStringList names;
    for (const auto &r : query("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY tablename"))
        names << QString::fromUtf8(r[0]);
    return names;
}

QStringList PgDatabase::indexNames()
{
    // The indexes behind primary keys are the engine's, as SQLite's own are.
    QStringList names;
    for (const auto &r : query("SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                               "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
                               "AND NOT i.indisprimary ORDER BY c.relname"))
        names << QString::fromUtf8(r[0]);
    return names;
}

std::vector<ColumnInfo> PgDatabase::columns(const QString &table)
{
    const QByteArray key = table.toUtf8();
    if (auto it = m_columnInfo.constFind(key); it != m_columnInfo.constEnd())
        return *it;
    std::vector<ColumnInfo> list;
    const auto rows = query(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity, pg_get_expr(d.adbin, d.adrelid), "
        "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND a.attnum = ANY (i.indkey)) "
        "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attrelid = coalesce(to_regclass(quote_ident($1)), to_regclass(quote_ident(lower($1)))) AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum",
        {key});
    for (const auto &r : rows) {
        ColumnInfo c;
        c.found = true;
        c.name = r[0];
        c.declType = sqliteSpelling(r[1]);
        c.autoIncrement = !r[2].isEmpty();
        if (!r[3].isEmpty())
            c.defaultValue = defaultClause(r[3]);
        c.primaryKey = r[4] == "t";
        list.push_back(c);
    }
    m_columnInfo.insert(key, list);
    return list;
}

ColumnInfo PgDatabase::columnInfo(const QByteArray &table, const QByteArray &column) const
{
    for (const ColumnInfo &c : const_cast<PgDatabase *>(this)->columns(QString::fromUtf8(table))) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c;
    }
    ColumnInfo missing;
    missing.name = column;
    return missing;
}

qint64 PgDatabase::rowCountEstimate(const QString &table)
{
    const auto rows = query("SELECT greatest(reltuples, 0)::bigint FROM pg_class WHERE oid = to_regclass(quote_ident($1))",
                            {table.toLower().toUtf8()});
    return rows.empty() || rows.front().front().isEmpty() ? 0 : rows.front().front().toLongLong();
}

int PgDatabase::schemaVersion()
{
    // The server has no version field of its own for a database; the
    // program keeps it as the comment on its schema.
    const auto rows = query("SELECT obj_description(to_regnamespace(current_schema())::oid, 'pg_namespace')");
    if (rows.empty())
        return 0;
    const QByteArray comment = rows.front().front();
    return comment.startsWith(VersionComment) ? comment.mid(int(strlen(VersionComment))).toInt() : 0;
}

void PgDatabase::setSchemaVersion(int version)
{
    const auto rows = query("SELECT quote_ident(current_schema())");
    exec("COMMENT ON SCHEMA " + rows.front().front() + " IS '" + VersionComment + QByteArray::number(version) + '\'');
}

namespace {

QByteArray identityColumn(PgDatabase &db, const QString &table)
{
    for (const ColumnInfo &c : db.columns(table)) {
        if (c.autoIncrement)
            return c.name;
    }
    return QByteArray();
}

} // namespace

qint64 PgDatabase::lastIssuedId(const QString &table)
{
    const QByteArray column = identityColumn(*this, table);
    if (column.isEmpty())
        return 0;
    const auto rows = query("SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence(quote_ident($1), $2)::regclass), 0)",
                            {table.toLower().toUtf8(), column});
    return rows.empty() ? 0 : rows.front().front().toLongLong();
}

void PgDatabase::setLastIssuedId(const QString &table, qint64 id)
{
    const QByteArray column = identityColumn(*this, table);
    if (column.isEmpty())
        return;
    // A sequence cannot stand before its first value: "none handed out yet" is 1, not yet called.
    query("SELECT setval(pg_get_serial_sequence(quote_ident($1), $2), greatest($3::bigint, 1), $3::bigint >= 1)",
          {table.toLower().toUtf8(), column, QByteArray::number(id)});
}

void PgDatabase::begin(bool writeLock)
{
    exec("BEGIN");
    if (!writeLock)
        return;
    try {
        // Workstations take turns for a write as programs sharing a file do;
        // the wait ends with the lock timeout like SQLite's busy timeout.
        exec("SELECT pg_advisory_xact_lock(" + QByteArray::number(WriteLockKey) + ')');
    } catch (...) {
        rollback();
        throw;
    }
}

void PgDatabase::beginSnapshot() { exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }

void PgDatabase::commit()
{
    PGresult *r = runSimple("COMMIT");
    // A transaction that failed inside is rolled back by COMMIT, which
    // PostgreSQL reports as success with another tag.
    const bool rolledBack = qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    PQclear(r);
    if (rolledBack)
        throw EngineError(QStringLiteral("Ein früherer Schritt dieses Vorgangs ist fehlgeschlagen; es wurde nichts gespeichert"));
}

void PgDatabase::rollback() noexcept
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

QByteArray PgDatabase::translate(const QByteArray &sql)
{
    // Split into code and what must stay as written (strings, quoted
    // names, comments); only code is translated.
    QByteArray out;
    out.reserve(sql.size() + 16);
    int nextParameter = 1;
    auto translateCode = [&](const QByteArray &code) {
        QString text = QString::fromUtf8(code);
        // Numbered and plain parameters: SQLite numbers a plain one after the highest so far.
        QString withParameters;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c != QLatin1Char('?')) {
                withParameters += c;
                continue;
            }
            int j = i + 1;
            while (j < text.size() && text[j].isDigit())
                ++j;
            int number = nextParameter;
            if (j > i + 1)
                number = text.mid(i + 1, j - i - 1).toInt();
            nextParameter = std::max(nextParameter, number + 1);
            withParameters += QLatin1Char('$') + QString::number(number);
            i = j - 1;
        }
        text = withParameters;
        static const QRegularExpression isNotParameter(QStringLiteral("\\bIS\\s+NOT\\s+(\\$\\d+)"),
                                                       QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression isParameter(QStringLiteral("\\bIS\\s+(\\$\\d+)"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression like(QStringLiteral("\\bLIKE\\b"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression ifnull(QStringLiteral("\\bifnull\\s*\\("), QRegularExpression::CaseInsensitiveOption);
        text.replace(isNotParameter, QStringLiteral("IS DISTINCT FROM \\1"));
        text.replace(isParameter, QStringLiteral("IS NOT DISTINCT FROM \\1"));
        // SQLite compares LIKE without regard to case; so do the users.
        text.replace(like, QStringLiteral("ILIKE"));
        text.replace(ifnull, QStringLiteral("coalesce("));
        {
            // Declared types, in a definition; elsewhere (a CAST) they mean the same.
            static const QRegularExpression autoIncrement(QStringLiteral("\\bINTEGER\\s+PRIMARY\\s+KEY\\s+AUTOINCREMENT\\b"),
                                                          QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"), QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression doubleAlone(QStringLiteral("\\bDOUBLE\\b(?!\\s+PRECISION)"),
                                                        QRegularExpression::CaseInsensitiveOption);
            // Ids that are never handed out twice, as with AUTOINCREMENT;
            // BY DEFAULT lets a copy keep every id.
            text.replace(autoIncrement, QStringLiteral("BIGSERIAL_IDENTITY"));
            // SQLite's integers have 64 bits.
            text.replace(integer, QStringLiteral("BIGINT"));
            text.replace(QLatin1String("BIGSERIAL_IDENTITY"), QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
            text.replace(blob, QStringLiteral("BYTEA"));
            text.replace(doubleAlone, QStringLiteral("DOUBLE PRECISION"));
        }
        out += text.toUtf8();
    };

    qsizetype codeStart = 0;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const char c = sql[i];
        qsizetype end = -1;
        if (c == '\'' || c == '"') {
            end = i + 1;
            while (end < n) {
                if (sql[end] == c) {
                    if (end + 1 < n && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            end = sql.indexOf('\n', i);
            end = end < 0 ? n : end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            end = sql.indexOf("*/", i + 2);
            end = end < 0 ? n : end + 2;
        }
        if (end < 0) {
            ++i;
            continue;
        }
        translateCode(sql.mid(codeStart, i - codeStart));
        out += sql.mid(i, end - i);
        i = codeStart = end;
    }
    translateCode(sql.mid(codeStart));
    return out;
}

std::unique_ptr<Database> makeServerDatabase() { return std::make_unique<PgDatabase>(); }

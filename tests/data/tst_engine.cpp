// The engine seam on both engines: statements put back when their handle
// goes, values in the storage class they went in, units of work that undo
// themselves, and the catalogue the years, the import and a copy read.

#include "errorof.h"
#include "testdb.h"

#include "data/errors.h"
#include "data/pgdatabase.h"
#include "data/sqlitedatabase.h"

#include <QTest>

namespace {

const char *const Customers = "INSERT INTO kunde (id, name, adresse) VALUES (1, 'Anna', 'Weg 1'), (2, 'Bruno', NULL);";

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesComeBackInTheirStorageClass_data();
    void valuesComeBackInTheirStorageClass();
    void aHandleLeavingScopeReleasesTheReadLock();
    void aStatementRunsAgainWithItsParameters_data() { testdb::addEngineRows(); }
    void aStatementRunsAgainWithItsParameters();
    void aPreparedOnceStatementIsNotKept_data() { testdb::addEngineRows(); }
    void aPreparedOnceStatementIsNotKept();
    void wholeRowsReadInOneCall_data() { testdb::addEngineRows(); }
    void wholeRowsReadInOneCall();
    void transactionRolledBackUnlessCommitted_data();
    void transactionRolledBackUnlessCommitted();
    void nestedTransactionIsASavepoint_data() { testdb::addEngineRows(); }
    void nestedTransactionIsASavepoint();
    void catalogue_data() { testdb::addEngineRows(); }
    void catalogue();
    void schemaVersionIsKeptInTheDatabase_data() { testdb::addEngineRows(); }
    void schemaVersionIsKeptInTheDatabase();
    void insertOrReplaceReplacesByKey_data() { testdb::addEngineRows(); }
    void insertOrReplaceReplacesByKey();
    void idsAreNeverHandedOutTwice_data() { testdb::addEngineRows(); }
    void idsAreNeverHandedOutTwice();
    void aTablesRowsComeInTheOrderOfTheirIds_data() { testdb::addEngineRows(); }
    void aTablesRowsComeInTheOrderOfTheirIds();
    void typedValuesOfTheProgramsColumns_data() { testdb::addEngineRows(); }
    void typedValuesOfTheProgramsColumns();
    void failuresAreSaidInGerman_data();
    void failuresAreSaidInGerman();
    void serverFailuresAreSaidInGerman_data();
    void serverFailuresAreSaidInGerman();
    void aServersAddressIsShownWithoutItsPassword_data();
    void aServersAddressIsShownWithoutItsPassword();
    void serverSqlIsTranslated_data();
    void serverSqlIsTranslated();
};

void TestEngine::valuesComeBackInTheirStorageClass_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("real");
    QTest::newRow("null") << int(Value::Null) << QByteArray() << qint64(0) << 0.0;
    QTest::newRow("integer") << int(Value::Integer) << QByteArray() << qint64(-9007199254740993) << 0.0;
    QTest::newRow("real") << int(Value::Real) << QByteArray() << qint64(0) << 2.5;
    QTest::newRow("text") << int(Value::Text) << QByteArray("Grünwiesen") << qint64(0) << 0.0;
    // An empty text is no NULL, or a lost-update check would match the wrong row.
    QTest::newRow("empty text") << int(Value::Text) << QByteArray("") << qint64(0) << 0.0;
    QTest::newRow("text with a zero byte") << int(Value::Text) << QByteArray("a\0b", 3) << qint64(0) << 0.0;
    QTest::newRow("blob") << int(Value::Blob) << QByteArray("\x01\x00\xff", 3) << qint64(0) << 0.0;
    QTest::newRow("empty blob") << int(Value::Blob) << QByteArray("") << qint64(0) << 0.0;
}

void TestEngine::valuesComeBackInTheirStorageClass()
{
    QFETCH(int, type);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, integer);
    QFETCH(double, real);
    Value v;
    v.type = Value::Type(type);
    v.bytes = bytes;
    v.integer = integer;
    v.real = real;

    // A column without a declared type keeps every storage class as it comes.
    testdb::Fixture db(QStringLiteral("CREATE TABLE beliebig (id INTEGER PRIMARY KEY, wert);"));
    SqliteDatabase c;
    c.open(db.file());
    {
        StatementHandle insert = c.prepare("INSERT INTO beliebig (wert) VALUES (?1)");
        insert->bind(1, v);
        insert->run();
    }
    StatementHandle read = c.prepare("SELECT wert, typeof(wert) FROM beliebig WHERE id = ?1");
    read->bindInteger(1, c.lastInsertId());
    QVERIFY(read->step());
    QCOMPARE(int(read->columnType(0)), type);
    QVERIFY(read->columnValue(0) == v);
    static const char *const names[] = {"null", "integer", "real", "text", "blob"};
    QCOMPARE(read->columnString(1), QString::fromLatin1(names[type]));
    QVERIFY(!read->step());
}

// A reader that stays open blocks every writer of another program; the
// handle going must end the read even when its rows were not all read.
void TestEngine::aHandleLeavingScopeReleasesTheReadLock()
{
    testdb::Fixture db(QString::fromUtf8(Customers));
    SqliteDatabase c;
    c.open(db.file());
    SqliteDatabase other;
    other.open(db.file(), 0);
    {
        StatementHandle st = c.prepare("SELECT name FROM kunde ORDER BY id");
        QVERIFY(st->step());
        QVERIFY(!errorOf<EngineError>([&] { other.exec("BEGIN EXCLUSIVE"); }).isEmpty());
    }
    QCOMPARE(errorOf<EngineError>([&] { other.exec("BEGIN EXCLUSIVE; COMMIT"); }), QString());
    // The cached statement starts from the first row again, without parameters.
    StatementHandle again = c.prepare("SELECT name FROM kunde ORDER BY id");
    QVERIFY(again->step());
    QCOMPARE(again->columnString(0), QStringLiteral("Anna"));
}

void TestEngine::aStatementRunsAgainWithItsParameters()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine);
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    StatementHandle insert = c.prepare("INSERT INTO kunde (name, adresse) VALUES (?1, ?2)");
    insert->bindText(2, QStringLiteral("Dorf"));
    for (const char *name : {"Anna", "Bruno", "Carla"}) {
        insert->bindText(1, name);
        insert->run();
        QCOMPARE(c.changes(), qint64(1));
    }
    QCOMPARE(db.column(QStringLiteral("SELECT name || '@' || adresse FROM kunde ORDER BY id")).join(QLatin1Char('|')),
             QStringLiteral("Anna@Dorf|Bruno@Dorf|Carla@Dorf"));
}

void TestEngine::aPreparedOnceStatementIsNotKept()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    {
        StatementHandle outer = c.prepare("SELECT name FROM kunde ORDER BY id", Database::Reuse::Once);
        QVERIFY(outer->step());
        // The same text prepared again while the first is open is a statement of its own.
        StatementHandle inner = c.prepare("SELECT name FROM kunde ORDER BY id", Database::Reuse::Once);
        QVERIFY(inner->step() && inner->step());
        QCOMPARE(inner->columnString(0), QStringLiteral("Bruno"));
        QCOMPARE(outer->columnString(0), QStringLiteral("Anna"));
    }
    if (engine == testdb::Engine::Sqlite) {
        SqliteDatabase other;
        other.open(db.file(), 0);
        QCOMPARE(errorOf<EngineError>([&] { other.exec("BEGIN EXCLUSIVE; COMMIT"); }), QString());
    }
}

void TestEngine::wholeRowsReadInOneCall()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    StatementHandle st = c.prepare("SELECT id, name, adresse FROM kunde ORDER BY id");
    QVERIFY(st->step());
    QVERIFY(st->step());
    const int columns[] = {2, -1, 1, 0};
    FieldView fields[4];
    st->readRow(columns, 4, fields);
    QCOMPARE(int(fields[0].type), int(Value::Null));
    QCOMPARE(int(fields[1].type), int(Value::Null));
    QCOMPARE(int(fields[2].type), int(Value::Text));
    QCOMPARE(QByteArray(static_cast<const char *>(fields[2].data), qsizetype(fields[2].size)), QByteArray("Bruno"));
    QCOMPARE(int(fields[3].type), int(Value::Integer));
    QCOMPARE(fields[3].integer, qint64(2));
}

void TestEngine::transactionRolledBackUnlessCommitted_data()
{
    QTest::addColumn<testdb::Engine>("engine");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QString>("names");
    for (testdb::Engine e : testdb::engines()) {
        QTest::newRow(testdb::rowName(e, "committed")) << e << true << QStringLiteral("Anna|Bruno|Carla");
        QTest::newRow(testdb::rowName(e, "left without commit")) << e << false << QStringLiteral("Anna|Bruno");
    }
}

void TestEngine::transactionRolledBackUnlessCommitted()
{
    QFETCH_ENGINE();
    QFETCH(bool, commit);
    QFETCH(QString, names);
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    {
        Transaction transaction(c, true);
        QVERIFY(c.inTransaction());
        c.exec("INSERT INTO kunde (id, name) VALUES (3, 'Carla')");
        if (commit)
            transaction.commit();
    }
    QVERIFY(!c.inTransaction());
    QCOMPARE(db.column(QStringLiteral("SELECT name FROM kunde ORDER BY id")).join(QLatin1Char('|')), names);
}

void TestEngine::nestedTransactionIsASavepoint()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    {
        Transaction outer(c);
        c.exec("INSERT INTO kunde (id, name) VALUES (3, 'Carla')");
        {
            Transaction inner(c);
            c.exec("INSERT INTO kunde (id, name) VALUES (4, 'Dora')");
        }
        // Only the inner work is undone, and the outer one goes on.
        QVERIFY(c.inTransaction());
        {
            Transaction inner(c);
            c.exec("INSERT INTO kunde (id, name) VALUES (5, 'Emil')");
            inner.commit();
        }
        outer.commit();
    }
    QCOMPARE(db.column(QStringLiteral("SELECT id FROM kunde ORDER BY id")).join(QLatin1Char('|')), QStringLiteral("1|2|3|5"));
}

void TestEngine::catalogue()
{
    QFETCH_ENGINE();
    const bool sqlite = engine == testdb::Engine::Sqlite;
    // A column without a declared type is SQLite's alone.
    testdb::Fixture db(engine, sqlite ? QStringLiteral("CREATE TABLE \"Mit \"\"Zeichen\"\"\" (id INTEGER PRIMARY KEY, x);")
                                      : QStringLiteral("CREATE TABLE \"Mit \"\"Zeichen\"\"\" (id INTEGER PRIMARY KEY, x TEXT);"));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    QVERIFY(c.hasTable(QStringLiteral("KUNDE")));
    QVERIFY(!c.hasTable(QStringLiteral("kunden")));
    QVERIFY(c.tableNames().contains(QStringLiteral("Mit \"Zeichen\"")));
    QCOMPARE(c.quoteIdentifier("Mit \"Zeichen\""), QByteArray("\"Mit \"\"Zeichen\"\"\""));
    const std::vector<ColumnInfo> columns = c.columns(QStringLiteral("kunde"));
    QVERIFY(columns.size() > 2);
    QCOMPARE(columns[0].name, QByteArray("id"));
    QVERIFY(columns[0].primaryKey && columns[0].autoIncrement);
    QCOMPARE(columns[1].declType.toUpper(), QByteArray("VARCHAR(50)"));
    QVERIFY(!columns[1].primaryKey && !columns[1].autoIncrement);
    // A key without AUTOINCREMENT, and a column without a declared type.
    const std::vector<ColumnInfo> plain = c.columns(QStringLiteral("Mit \"Zeichen\""));
    QCOMPARE(plain.size(), size_t(2));
    QVERIFY(plain[0].primaryKey && !plain[0].autoIncrement);
    QCOMPARE(plain[1].declType, sqlite ? QByteArray() : QByteArray("TEXT"));
    QVERIFY(c.columns(QStringLiteral("fehlt")).empty());
    // The year tables' indexes, and none of the engine's own.
    QVERIFY(c.indexNames().contains(QStringLiteral("idx_rechnung2004_rechnungsnummer")));
    QVERIFY(!c.indexNames().join(QLatin1Char(' ')).contains(QLatin1String("pkey")));
    QCOMPARE(c.rowCountEstimate(QStringLiteral("kunde")), qint64(0));
    if (sqlite) {
        c.exec("INSERT INTO kunde (id, name) VALUES (41, 'x')");
        QCOMPARE(c.rowCountEstimate(QStringLiteral("kunde")), qint64(41));
    }
}

void TestEngine::schemaVersionIsKeptInTheDatabase()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine);
    {
        const std::unique_ptr<Database> c = db.open();
        QCOMPARE(c->schemaVersion(), 0);
        c->setSchemaVersion(3);
        // Inside a transaction it goes with the rest of the work.
        Transaction undone(*c);
        c->setSchemaVersion(7);
    }
    QCOMPARE(db.open()->schemaVersion(), 3);
    if (engine == testdb::Engine::Sqlite)
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
}

void TestEngine::insertOrReplaceReplacesByKey()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    StatementHandle st = c.prepare(c.insertOrReplace("kunde", {"id", "name"}, "VALUES (?1, ?2)"));
    st->bindInteger(1, 2);
    st->bindText(2, "Berta");
    st->run();
    st->bindInteger(1, 7);
    st->bindText(2, "Gustav");
    st->run();
    QCOMPARE(db.column(QStringLiteral("SELECT id || name FROM kunde ORDER BY id")).join(QLatin1Char('|')),
             QStringLiteral("1Anna|2Berta|7Gustav"));
}

// A row stored with its own id moves the ids handed out past it, and a
// deleted row's id is never given to a new one.
void TestEngine::idsAreNeverHandedOutTwice()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    c.exec("INSERT INTO kunde (id, name) VALUES (10, 'Zehn')");
    c.exec("DELETE FROM kunde WHERE id = 10");
    c.exec("INSERT INTO kunde (name) VALUES ('Neu')");
    QCOMPARE(c.lastInsertId(), qint64(11));
    QCOMPARE(c.lastIssuedId(QStringLiteral("kunde")), qint64(11));
    // A copy that carries ids sets where the next one starts.
    c.setLastIssuedId(QStringLiteral("kunde"), 40);
    c.exec("INSERT INTO kunde (name) VALUES ('Danach')");
    QCOMPARE(c.lastInsertId(), qint64(41));
    QCOMPARE(db.column(QStringLiteral("SELECT id FROM kunde ORDER BY id")).join(QLatin1Char('|')), QStringLiteral("1|2|11|41"));
    // A table made and filled by one script keeps the rule from its first row on.
    c.exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v VARCHAR(5)); INSERT INTO t (id, v) VALUES (1, 'a;b');");
    c.exec("INSERT INTO t (v) VALUES ('c')");
    QCOMPARE(c.lastInsertId(), qint64(2));
    QCOMPARE(db.column(QStringLiteral("SELECT v FROM t ORDER BY id")).join(QLatin1Char('|')), QStringLiteral("a;b|c"));
}

// The customer list reads its table without an order and shows it by id: a
// changed row stays in its place on a server too.
void TestEngine::aTablesRowsComeInTheOrderOfTheirIds()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers) + QStringLiteral("INSERT INTO kunde (id, name) VALUES (3, 'Carla');"));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    c.exec("UPDATE kunde SET adresse = 'Neu' WHERE id = 1");
    c.exec("UPDATE kunde SET adresse = 'Neu' WHERE id = 2");
    const auto ids = [&](const QByteArray &sql) {
        StatementHandle st = c.prepare(sql, Database::Reuse::Once);
        QStringList list;
        while (st->step())
            list << QString::number(st->columnInteger(0));
        return list.join(QLatin1Char('|'));
    };
    QCOMPARE(ids("SELECT * FROM kunde"), QStringLiteral("1|2|3"));
    QCOMPARE(ids("SELECT * FROM \"kunde\" WHERE name LIKE '%a%';"), QStringLiteral("1|3"));
    // What asks for an order of its own gets it.
    QCOMPARE(ids("SELECT * FROM kunde ORDER BY name DESC"), QStringLiteral("3|2|1"));
}

// The program's own columns give back what went in, in the same storage
// class on both engines: texts, a position as a real, a logo as bytes.
void TestEngine::typedValuesOfTheProgramsColumns()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(Customers));
    const std::unique_ptr<Database> connection = db.open();
    Database &c = *connection;
    {
        StatementHandle insert = c.prepare("INSERT INTO rechnung2004 (rechnungsnummer, beschreibung, pos) VALUES (?1, ?2, ?3)");
        insert->bindInteger(1, 5); // an integer into a text column is stored as its text
        insert->bindText(2, QStringLiteral("Grünwiesen „Rosen“"));
        insert->bindReal(3, 0.1 + 0.2);
        insert->run();
        StatementHandle logo = c.prepare("UPDATE firma SET logo = ?1 WHERE id = 1");
        logo->bindBlob(1, std::string_view("\x00\xff\\x", 4));
        logo->run();
    }
    StatementHandle read = c.prepare("SELECT rechnungsnummer, beschreibung, pos, id FROM rechnung2004 WHERE rechnungsnummer = ?1");
    read->bindText(1, "5");
    QVERIFY(read->step());
    QCOMPARE(int(read->columnType(0)), int(Value::Text));
    QCOMPARE(read->columnString(0), QStringLiteral("5"));
    QCOMPARE(read->columnString(1), QStringLiteral("Grünwiesen „Rosen“"));
    QCOMPARE(int(read->columnType(2)), int(Value::Real));
    QCOMPARE(read->columnReal(2), 0.1 + 0.2);
    QCOMPARE(int(read->columnType(3)), int(Value::Integer));
    QCOMPARE(read->columnDeclaredType(1).toUpper(), QByteArray("VARCHAR(50)"));
    QCOMPARE(read->columnTable(1), QByteArray("rechnung2004"));
    QCOMPARE(read->columnOrigin(1), QByteArray("beschreibung"));
    QVERIFY(read->isReadOnly());
    QVERIFY(!read->step());
    StatementHandle logo = c.prepare("SELECT logo FROM firma WHERE id = 1");
    QVERIFY(logo->step());
    QCOMPARE(int(logo->columnType(0)), int(Value::Blob));
    QCOMPARE(QByteArray(logo->columnText(0).data(), qsizetype(logo->columnText(0).size())), QByteArray("\x00\xff\\x", 4));
    // Whether a statement writes is told by its code, not by the texts it holds.
    QVERIFY(c.prepare("SELECT 'DELETE' AS wort", Database::Reuse::Once)->isReadOnly());
    QVERIFY(!c.prepare("DELETE FROM kunde WHERE name = 'SELECT'", Database::Reuse::Once)->isReadOnly());
    // NULL-safe comparison, written once for both engines.
    StatementHandle same = c.prepare("SELECT count(*) FROM kunde WHERE adresse " + c.nullSafeEqual() + " ?1");
    same->bindNull(1);
    QVERIFY(same->step());
    QCOMPARE(same->columnInteger(0), qint64(1));
    QVERIFY(!same->step());
    same->bindText(1, "Via 2");
    QVERIFY(same->step());
    QCOMPARE(same->columnInteger(0), qint64(0));
}

void TestEngine::failuresAreSaidInGerman_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing table") << QByteArray("SELECT * FROM fehlt")
                                   << QStringLiteral("Die Tabelle wurde in der Datenbank nicht gefunden (no such table: fehlt)");
    QTest::newRow("missing column") << QByteArray("SELECT fehlt FROM kunde")
                                    << QStringLiteral("Ein Feld wurde in der Datenbank nicht gefunden (no such column: fehlt)");
    QTest::newRow("two statements") << QByteArray("SELECT 1; SELECT 2")
                                    << QStringLiteral("Die Abfrage enthält mehr als eine Anweisung und wird nicht ausgeführt");
    QTest::newRow("empty") << QByteArray(" ;") << QStringLiteral("Die Abfrage ist leer");
    QTest::newRow("constraint") << QByteArray("INSERT INTO kunde (id) VALUES (1)")
                                << QStringLiteral("Die Datenbank hat den Wert abgelehnt (UNIQUE constraint failed: kunde.id)");
}

void TestEngine::failuresAreSaidInGerman()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, message);
    testdb::Fixture db(QString::fromUtf8(Customers));
    SqliteDatabase c;
    c.open(db.file());
    QCOMPARE(errorOf<EngineError>([&] { c.prepare(sql)->run(); }), message);
    // The same words with what was being done in front, from a script.
    if (!sql.contains(';'))
        QCOMPARE(errorOf<EngineError>([&] { c.exec(sql, QStringLiteral("Beim Test")); }), QStringLiteral("Beim Test: ") + message);
}

// The server's words differ from SQLite's; the program's own come first on both.
void TestEngine::serverFailuresAreSaidInGerman_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing table") << QByteArray("SELECT * FROM fehlt") << QStringLiteral("Die Tabelle wurde in der Datenbank nicht gefunden (");
    QTest::newRow("missing column") << QByteArray("SELECT fehlt FROM kunde") << QStringLiteral("Ein Feld wurde in der Datenbank nicht gefunden (");
    QTest::newRow("two statements") << QByteArray("SELECT 1; SELECT 2")
                                    << QStringLiteral("Die Abfrage enthält mehr als eine Anweisung und wird nicht ausgeführt");
    QTest::newRow("constraint") << QByteArray("INSERT INTO kunde (id) VALUES (1)") << QStringLiteral("Die Datenbank hat den Wert abgelehnt (");
    QTest::newRow("too long") << QByteArray("UPDATE rechnung2004 SET steuersatz = '100'")
                              << QStringLiteral("Ein Wert ist länger, als das Feld in der Datenbank erlaubt (");
}

void TestEngine::serverFailuresAreSaidInGerman()
{
    REQUIRE_PG_SERVER();
    QFETCH(QByteArray, sql);
    QFETCH(QString, message);
    testdb::Fixture db(testdb::Engine::PostgreSql, QString::fromUtf8(Customers) + QStringLiteral(
        "INSERT INTO rechnung2004 (rechnungsnummer) VALUES ('5');"));
    const std::unique_ptr<Database> c = db.open();
    const QString failure = errorOf<EngineError>([&] { c->prepare(sql)->run(); });
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    // The connection goes on after a failure.
    QCOMPARE(db.column(QStringLiteral("SELECT name FROM kunde ORDER BY id")).join(QLatin1Char('|')), QStringLiteral("Anna|Bruno"));
    StatementHandle st = c->prepare("SELECT count(*) FROM kunde");
    QVERIFY(st->step());
    QCOMPARE(st->columnInteger(0), qint64(2));
}

void TestEngine::aServersAddressIsShownWithoutItsPassword_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QStringLiteral("postgresql://anna@server:5432/rechnung") << QStringLiteral("postgresql://anna@server:5432/rechnung");
    QTest::newRow("user part") << QStringLiteral("postgresql://anna:geheim@server/rechnung") << QStringLiteral("postgresql://anna@server/rechnung");
    QTest::newRow("parameter") << QStringLiteral("postgres://server/rechnung?sslmode=require&password=x%3Ay&connect_timeout=3")
                               << QStringLiteral("postgres://server/rechnung?sslmode=require&connect_timeout=3");
    QTest::newRow("only the password parameter") << QStringLiteral("postgresql://server/rechnung?password=x")
                                                 << QStringLiteral("postgresql://server/rechnung");
}

void TestEngine::aServersAddressIsShownWithoutItsPassword()
{
    QFETCH(QString, uri);
    QFETCH(QString, shown);
    QCOMPARE(withoutPassword(uri), shown);
}

void TestEngine::serverSqlIsTranslated_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QByteArray>("translated");
    QTest::newRow("numbered parameters") << QByteArray("SELECT * FROM t WHERE a = ?2 AND b = ?1")
                                         << QByteArray("SELECT * FROM t WHERE a = $2 AND b = $1");
    QTest::newRow("plain parameters count on") << QByteArray("UPDATE t SET a = ?3, b = ? WHERE id = ?")
                                               << QByteArray("UPDATE t SET a = $3, b = $4 WHERE id = $5");
    QTest::newRow("strings and names stay") << QByteArray("SELECT '?1 LIKE', \"IS ?\" FROM t -- ?9 LIKE\nWHERE x LIKE ?1")
                                            << QByteArray("SELECT '?1 LIKE', \"IS ?\" FROM t -- ?9 LIKE\nWHERE x ILIKE $1");
    QTest::newRow("doubled quotes") << QByteArray("SELECT 'it''s ?' WHERE a IS ?1")
                                    << QByteArray("SELECT 'it''s ?' WHERE a IS NOT DISTINCT FROM $1");
    QTest::newRow("null-safe inequality") << QByteArray("SELECT 1 WHERE a IS NOT ?2 AND b IS NOT NULL")
                                          << QByteArray("SELECT 1 WHERE a IS DISTINCT FROM $2 AND b IS NOT NULL");
    QTest::newRow("ids never reused") << QByteArray("CREATE TABLE k (id INTEGER  PRIMARY KEY\n AUTOINCREMENT, n INTEGER, b BLOB, d DOUBLE)")
                                      << QByteArray("CREATE TABLE k (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, n BIGINT, "
                                                    "b BYTEA, d DOUBLE PRECISION)");
    QTest::newRow("national text types") << QByteArray("CREATE TABLE t (a NVARCHAR(10), b nchar(3), c VARCHAR(2))")
                                         << QByteArray("CREATE TABLE t (a VARCHAR(10), b char(3), c VARCHAR(2))");
    QTest::newRow("double precision stays") << QByteArray("ALTER TABLE r ADD COLUMN pos DOUBLE PRECISION")
                                            << QByteArray("ALTER TABLE r ADD COLUMN pos DOUBLE PRECISION");
}

void TestEngine::serverSqlIsTranslated()
{
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, translated);
    QCOMPARE(PgDatabase::translate(sql), translated);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"

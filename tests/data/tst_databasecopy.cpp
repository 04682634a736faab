// A whole database copied into another: every table, row, id and storage
// class arrives, ids deleted before the copy stay used up, and a target that
// already holds tables is refused untouched. With the tests' own PostgreSQL
// server, a file goes onto the server and back unchanged.

#include "dbcontent.h"
#include "errorof.h"
#include "pgserver.h"
#include "testdb.h"

#include "data/databasecopy.h"
#include "data/backup.h"
#include "data/newdatabase.h"
#include "data/sqlitedatabase.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Every kind of value the program writes: a blob, reals, integers, empty
// text beside NULL, umlauts; and a year made by the program, with its
// delivery tables and indexes.
const char *const Extras = R"(
UPDATE firma SET logo = x'00ff10', name = 'Gärtnerei Müller €';
UPDATE rechnung2004 SET pos = 1.5 WHERE id = 1;
UPDATE rechnungsdaten2004 SET bezahlung = '' WHERE id = 1;
INSERT INTO kunde_efattura (kunde_id, person) VALUES (1, 1), (2, 0);
INSERT INTO lieferscheine2025 (id, nr, datum) VALUES (4, '1', '02.01.2025');
INSERT INTO lieferschein2025 (id, lieferscheinnummer, pos, beschreibung) VALUES (9, '1', 1, 'Buchs');
)";

// What only a file holds: values of another storage class than their
// column declares, which a file copy keeps as they are.
const char *const FileOnly = R"(
UPDATE rechnung2004 SET summe = x'41' WHERE id = 2;
UPDATE kunde_efattura SET person = 2.5 WHERE kunde_id = 2;
)";

void makeSource(const QString &file, bool withFileOnlyValues = true)
{
    newdb::createEmpty(file, Separators{}, 2025);
    testdb::exec(file, QString::fromUtf8(testdb::StandardData));
    testdb::exec(file, QString::fromUtf8(Extras));
    if (withFileOnlyValues)
        testdb::exec(file, QString::fromUtf8(FileOnly));
}

void copyFile(const QString &source, const QString &target)
{
    SqliteDatabase from, to;
    testdb::openOther(from, source);
    testdb::openOther(to, target);
    databasecopy::copy(from, to);
}

QString sequence(const QString &file)
{
    return testdb::scalar(file, QStringLiteral("SELECT group_concat(name || '=' || seq, ',') FROM (SELECT * FROM sqlite_sequence ORDER BY name)"));
}

} // namespace

class TstDatabaseCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFileArrivesRowForRow()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle.mdb"));
        const QString target = dir.filePath(QStringLiteral("ziel.mdb"));
        makeSource(source);
        copyFile(source, target);

        const QStringList expected = dbcontent::lines(source);
        // The comparison sees the values that are easiest to lose.
        for (const char *value : {"B:00ff10", "R:1.5", "R:2.5", "B:41", "T:''", "T:'Gärtnerei Müller €'", "index idx_lieferschein2025_lieferscheinnummer"})
            QVERIFY2(expected.join(QLatin1Char('\n')).contains(QString::fromUtf8(value)), value);
        QCOMPARE(dbcontent::lines(target), expected);
        QCOMPARE(sequence(target), sequence(source));
        QVERIFY(!sequence(source).isEmpty());
        QCOMPARE(backup::integrityProblem(target), QString());
    }

    void idsDeletedBeforeTheCopyStayUsedUp_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<qint64>("deleted");
        QTest::addColumn<testdb::Engine>("engine");
        for (testdb::Engine engine : testdb::engines()) {
            QTest::newRow(testdb::rowName(engine, "customer")) << "kunde" << "name" << qint64(3) << engine;
            QTest::newRow(testdb::rowName(engine, "invoice line")) << "rechnung2004" << "beschreibung" << qint64(3) << engine;
            QTest::newRow(testdb::rowName(engine, "delivery note of a new year")) << "lieferscheine2025" << "nr" << qint64(4) << engine;
        }
    }
    void idsDeletedBeforeTheCopyStayUsedUp()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(qint64, deleted);
        QFETCH(testdb::Engine, engine);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle.mdb"));
        QString target = dir.filePath(QStringLiteral("ziel.mdb"));
        if (engine == testdb::Engine::PostgreSql) {
            REQUIRE_PG_SERVER();
            target = pgServer().freshDatabase(QStringLiteral("ids"));
        } else {
            testdb::exec(target, QStringLiteral("SELECT 1"));
        }
        makeSource(source, engine == testdb::Engine::Sqlite);
        testdb::exec(source, QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(table).arg(deleted));
        QCOMPARE(testdb::scalar(source, QStringLiteral("SELECT coalesce(max(id), 0) < %2 FROM %1").arg(table).arg(deleted)), QStringLiteral("1"));
        {
            SqliteDatabase from;
            testdb::openOther(from, source);
            std::unique_ptr<Database> to = openDatabase(target);
            databasecopy::copy(from, *to);
        }

        std::unique_ptr<Database> copy = openDatabase(target);
        copy->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES ('neu')").arg(table, column).toUtf8());
        QCOMPARE(copy->lastInsertId(), deleted + 1);
    }

    void aTargetWithTablesIsRefusedUntouched_data()
    {
        QTest::addColumn<QString>("present");
        QTest::newRow("a table of the program") << "kunde";
        QTest::newRow("a table of someone else") << "notizen";
    }
    void aTargetWithTablesIsRefusedUntouched()
    {
        QFETCH(QString, present);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle.mdb"));
        const QString target = dir.filePath(QStringLiteral("ziel.mdb"));
        makeSource(source);
        testdb::exec(target, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, text VARCHAR(50)); INSERT INTO %1 VALUES (1, 'bleibt')").arg(present));
        const QStringList before = dbcontent::lines(target);

        const QString message = errorOf<EngineError>([&] { copyFile(source, target); });
        QVERIFY2(message.contains(QStringLiteral("ist nicht leer")), qPrintable(message));
        QVERIFY2(message.contains(present), qPrintable(message));
        QCOMPARE(dbcontent::lines(target), before);
    }

    // A file into another database and back again: nothing lost or changed on the way.
    void aRoundTripChangesNothing_data()
    {
        QTest::addColumn<bool>("viaServer");
        QTest::newRow("file, file, file") << false;
        QTest::newRow("file, server, file") << true;
    }
    void aRoundTripChangesNothing()
    {
        QFETCH(bool, viaServer);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle.mdb"));
        const QString back = dir.filePath(QStringLiteral("zurueck.mdb"));
        makeSource(source, false);
        testdb::exec(source, QStringLiteral("DELETE FROM kunde WHERE id = 3"));
        QString middle;
        if (viaServer) {
            REQUIRE_PG_SERVER();
            middle = pgServer().freshDatabase(QStringLiteral("copy"));
            QVERIFY2(!middle.isEmpty(), qPrintable(pgServer().lastPsqlError()));
        } else {
            middle = dir.filePath(QStringLiteral("mitte.mdb"));
            testdb::exec(middle, QStringLiteral("SELECT 1"));
        }
        const QStringList expected = dbcontent::lines(source);
        {
            SqliteDatabase file;
            testdb::openOther(file, source);
            std::unique_ptr<Database> there = openDatabase(middle);
            databasecopy::copy(file, *there);
            QCOMPARE(dbcontent::lines(*there), expected);
        }
        {
            std::unique_ptr<Database> there = openDatabase(middle);
            SqliteDatabase file;
            testdb::openOther(file, back);
            databasecopy::copy(*there, file);
        }
        QCOMPARE(dbcontent::lines(back), expected);
        QCOMPARE(sequence(back), sequence(source));
    }

    // A server takes no text in a number's column, as a file does: the copy
    // names the row and leaves the server's database as empty as it was.
    void aValueTheServerCannotHoldStopsTheWholeCopy()
    {
        REQUIRE_PG_SERVER();
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("quelle.mdb"));
        makeSource(source);
        const QString server = pgServer().freshDatabase(QStringLiteral("strict"));
        SqliteDatabase file;
        testdb::openOther(file, source);
        std::unique_ptr<Database> there = openDatabase(server);
        const QString message = errorOf<EngineError>([&] { databasecopy::copy(file, *there); });
        QVERIFY2(message.contains(QStringLiteral("'kunde_efattura'")) && message.contains(QStringLiteral("kunde_id = 2")),
                 qPrintable(message));
        QCOMPARE(there->tableNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstDatabaseCopy)
#include "tst_databasecopy.moc"

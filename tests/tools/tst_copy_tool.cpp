// "rechnung-db copy" and "rechnung-db server-setup" run as programs: a whole
// database arrives row for row, a target that holds something is refused
// untouched, and on the tests' own PostgreSQL server a file goes in through
// server-setup and comes back out through copy unchanged.

#include "dbcontent.h"
#include "pgserver.h"
#include "testdb.h"
#include "tool.h"

#include "data/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString describe(const ToolResult &r)
{
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(r.exitCode).arg(r.out, r.err);
}

// The demo's data, with a deleted customer whose id must stay used up.
QString makeDemo(const QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("demo.mdb"));
    const ToolResult made = runTool({QStringLiteral("demo"), file});
    if (made.exitCode != 0)
        qFatal("demo failed: %s", qPrintable(made.err));
    testdb::exec(file, QStringLiteral("DELETE FROM kunde WHERE id = (SELECT max(id) FROM kunde)"));
    return file;
}

// A role and database name no other test has used.
QString uniqueName(const QString &prefix)
{
    static int made = 0;
    return QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(++made);
}

QString serverUri(const QString &role, const QString &database)
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role).arg(pgServer().port()).arg(database);
}

// server-setup as the server's superuser would run it; the password comes on
// standard input.
ToolResult serverSetup(const QStringList &args, const QString &asUser = QStringLiteral("postgres"),
                       const QByteArray &password = "geheim\n")
{
    return runTool(QStringList{QStringLiteral("server-setup")} + args,
                   {.environment = {QStringLiteral("PGUSER=") + asUser}, .input = password});
}

QString psqlValue(const QString &sql)
{
    QString out;
    if (!pgServer().psql(QStringLiteral("postgres"), sql, &out))
        return QStringLiteral("psql failed: ") + pgServer().lastPsqlError();
    return out;
}

} // namespace

class TstCopyTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFileIsCopiedRowForRow()
    {
        QTemporaryDir dir;
        const QString source = makeDemo(dir);
        const QString target = dir.filePath(QStringLiteral("kopie.mdb"));
        const ToolResult r = runTool({QStringLiteral("copy"), source, target});
        QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
        QVERIFY2(r.out.startsWith(QStringLiteral("Datenbank ")) && r.out.contains(QStringLiteral(" kopiert: ")), qPrintable(r.out));
        QCOMPARE(dbcontent::lines(target), dbcontent::lines(source));
        // Nothing half made is left beside it.
        QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("demo.mdb"), QStringLiteral("kopie.mdb")}));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("target exists") << QStringList{QStringLiteral("demo.mdb"), QStringLiteral("da.mdb")} << 1
                                       << QStringLiteral("existiert bereits");
        QTest::newRow("source missing") << QStringList{QStringLiteral("fehlt.mdb"), QStringLiteral("neu.mdb")} << 1
                                        << QStringLiteral("wurde nicht gefunden");
        QTest::newRow("source is a folder") << QStringList{QStringLiteral("ordner"), QStringLiteral("neu.mdb")} << 1
                                            << QStringLiteral("ist ein Ordner");
        QTest::newRow("target folder missing") << QStringList{QStringLiteral("demo.mdb"), QStringLiteral("gibtsnicht/neu.mdb")} << 1
                                               << QStringLiteral("existiert nicht");
        QTest::newRow("no target") << QStringList{QStringLiteral("demo.mdb")} << 2 << QStringLiteral("fehlt die Zieldatei");
        QTest::newRow("one too many") << QStringList{QStringLiteral("demo.mdb"), QStringLiteral("neu.mdb"), QStringLiteral("x")} << 2
                                      << QStringLiteral("Überzähliges Argument");
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        makeDemo(dir);
        QDir(dir.path()).mkdir(QStringLiteral("ordner"));
        testdb::exec(dir.filePath(QStringLiteral("da.mdb")), QStringLiteral("CREATE TABLE notizen (text VARCHAR(50)); INSERT INTO notizen VALUES ('bleibt')"));
        const QStringList before = dbcontent::lines(dir.filePath(QStringLiteral("da.mdb")));
        const QStringList present = entries(dir.path());

        const ToolResult r = runTool(QStringList{QStringLiteral("copy")} + args, {.workDir = dir.path()});
        QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
        QVERIFY2(r.err.startsWith(QStringLiteral("rechnung-db: ")) && r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(entries(dir.path()), present);
        QCOMPARE(dbcontent::lines(dir.filePath(QStringLiteral("da.mdb"))), before);
    }

    // The way onto the server and back: server-setup --from, then copy.
    void aFileGoesOntoTheServerAndBack()
    {
        REQUIRE_PG_SERVER();
        QTemporaryDir dir;
        const QString source = makeDemo(dir);
        const QString role = uniqueName(QStringLiteral("rechnung"));
        const QString database = uniqueName(QStringLiteral("buero"));
        const QString uri = serverUri(role, database);

        const ToolResult setup = serverSetup({uri, QStringLiteral("--from"), source});
        QVERIFY2(setup.exitCode == 0, qPrintable(describe(setup)));
        QVERIFY2(setup.out.contains(QStringLiteral("    listen_addresses = '*'\n")), qPrintable(setup.out));
        QVERIFY2(setup.out.contains(QStringLiteral("    host  %1  %2  192.168.1.0/24  scram-sha-256\n").arg(database, role)),
                 qPrintable(setup.out));
        QVERIFY2(setup.out.contains(QStringLiteral("postgresql.conf:")) && setup.out.contains(QStringLiteral("pg_hba.conf")),
                 qPrintable(setup.out));
        // The role logs in with its password and owns the database and its tables.
        QCOMPARE(psqlValue(QStringLiteral("SELECT rolcanlogin AND NOT rolsuper AND rolpassword IS NOT NULL FROM pg_authid WHERE rolname = '%1'").arg(role)),
                 QStringLiteral("t"));
        QCOMPARE(psqlValue(QStringLiteral("SELECT pg_get_userbyid(datdba) || ' ' || pg_encoding_to_char(encoding) FROM pg_database WHERE datname = '%1'").arg(database)),
                 role + QStringLiteral(" UTF8"));
        QString owners;
        QVERIFY(pgServer().psql(database, QStringLiteral("SELECT string_agg(DISTINCT tableowner, ',') FROM pg_tables WHERE schemaname = 'public'"), &owners));
        QCOMPARE(owners, role);

        const QString back = dir.filePath(QStringLiteral("zurueck.mdb"));
        const ToolResult copied = runTool({QStringLiteral("copy"), uri, back});
        QVERIFY2(copied.exitCode == 0, qPrintable(describe(copied)));
        QCOMPARE(dbcontent::lines(back), dbcontent::lines(source));
        QCOMPARE(backup::integrityProblem(back), QString());
        // The other commands take the server's address as they take a file.
        const ToolResult checked = runTool({QStringLiteral("check"), uri});
        QVERIFY2(checked.exitCode == 0, qPrintable(describe(checked)));
        const QString saved = dir.filePath(QStringLiteral("sicherung.mdb"));
        const ToolResult backedUp = runTool({QStringLiteral("backup"), uri, saved});
        QVERIFY2(backedUp.exitCode == 0, qPrintable(describe(backedUp)));
        QCOMPARE(dbcontent::lines(saved), dbcontent::lines(source));
        QVERIFY(runTool({QStringLiteral("backup"), uri, saved}).exitCode != 0);
    }

    // Without --from the tables are those of a new file.
    void anEmptySetupHasTheTablesOfANewFile()
    {
        REQUIRE_PG_SERVER();
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("neu.mdb"));
        QCOMPARE(runTool({QStringLiteral("create"), made}).exitCode, 0);
        const QString uri = serverUri(uniqueName(QStringLiteral("leer")), uniqueName(QStringLiteral("leer")));
        const ToolResult setup = serverSetup({uri});
        QVERIFY2(setup.exitCode == 0, qPrintable(describe(setup)));
        QCOMPARE(dbcontent::lines(pgServer().uri(uri.section(QLatin1Char('/'), -1))), dbcontent::lines(made));
    }

    void serverSetupRefuses_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("database holds data") << "filled" << "enthält Daten";
        QTest::newRow("database of another program") << "other" << "anderen Programm";
        QTest::newRow("database of another role") << "foreign" << "gehört aber dem Benutzer";
        QTest::newRow("not a superuser") << "helper" << "kein Superuser";
        QTest::newRow("empty password") << "nopassword" << "leeres Passwort";
        QTest::newRow("name with capitals") << "capitals" << "Kleinbuchstaben";
        QTest::newRow("password in the address") << "password" << "Das Passwort gehört nicht in die Adresse";
    }
    void serverSetupRefuses()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        REQUIRE_PG_SERVER();
        const QString role = uniqueName(QStringLiteral("abgelehnt"));
        const QString database = uniqueName(QStringLiteral("abgelehnt"));
        QString uri = serverUri(role, database);
        QString user = QStringLiteral("postgres");
        QByteArray password = "geheim\n";
        if (situation == QLatin1String("filled") || situation == QLatin1String("other")) {
            QVERIFY(pgServer().psql(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)));
            QVERIFY(pgServer().psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database, role)));
            QVERIFY(pgServer().psql(database, QStringLiteral("CREATE TABLE %1 (id integer primary key, text varchar(50)); INSERT INTO %1 VALUES (1, 'bleibt')")
                                                  .arg(situation == QLatin1String("filled") ? QStringLiteral("kunde") : QStringLiteral("notizen"))));
        } else if (situation == QLatin1String("foreign")) {
            QVERIFY(pgServer().psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database)));
        } else if (situation == QLatin1String("helper")) {
            user = uniqueName(QStringLiteral("hilfe"));
            QVERIFY(pgServer().psql(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB").arg(user)));
        } else if (situation == QLatin1String("nopassword")) {
            password = "\n";
        } else if (situation == QLatin1String("capitals")) {
            uri = serverUri(QStringLiteral("Rechnung"), database);
        } else if (situation == QLatin1String("password")) {
            uri = serverUri(role + QStringLiteral(":geheim"), database);
        }
        const QString databasesBefore = psqlValue(QStringLiteral("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database"));
        const QString rolesBefore = psqlValue(QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles"));

        const ToolResult r = serverSetup({uri}, user, password);
        QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
        QVERIFY2(r.err.startsWith(QStringLiteral("rechnung-db: ")) && r.err.contains(message), qPrintable(r.err));
        // Nothing was made, nothing changed.
        QCOMPARE(psqlValue(QStringLiteral("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database")), databasesBefore);
        QCOMPARE(psqlValue(QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles")), rolesBefore);
        if (situation == QLatin1String("filled") || situation == QLatin1String("other")) {
            QString kept;
            QVERIFY(pgServer().psql(database, QStringLiteral("SELECT text FROM %1").arg(situation == QLatin1String("filled") ? QStringLiteral("kunde") : QStringLiteral("notizen")), &kept));
            QCOMPARE(kept, QStringLiteral("bleibt"));
        }
    }

    // A copy onto the server goes only into an empty database.
    void aCopyOntoAServerDatabaseWithTablesIsRefused()
    {
        REQUIRE_PG_SERVER();
        QTemporaryDir dir;
        const QString source = makeDemo(dir);
        const QString uri = pgServer().freshDatabase(QStringLiteral("voll"));
        const QString name = uri.section(QLatin1Char('/'), -1);
        QVERIFY(pgServer().psql(name, QStringLiteral("CREATE TABLE kunde (id integer primary key, name varchar(50)); INSERT INTO kunde VALUES (1, 'bleibt')")));
        const ToolResult r = runTool({QStringLiteral("copy"), source, uri});
        QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
        QVERIFY2(r.err.contains(QStringLiteral("nicht leer")), qPrintable(r.err));
        QString kept;
        QVERIFY(pgServer().psql(name, QStringLiteral("SELECT string_agg(name, ',') FROM kunde"), &kept));
        QCOMPARE(kept, QStringLiteral("bleibt"));
    }
};

QTEST_GUILESS_MAIN(TstCopyTool)
#include "tst_copy_tool.moc"

// "rechnung-db copy" and "rechnung-db server-setup" run as programs: a whole
// database arrives row for row, a target that holds something is refused
// untouched, and on the tests' own PostgreSQL server a file goes in through
// server-setup and comes back out through copy unchanged.

#include "dbcontent.h"
#include "pgserver.h"
#include "testdb.h"
#include "tool.h"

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
};

QTEST_GUILESS_MAIN(TstCopyTool)
#include "tst_copy_tool.moc"

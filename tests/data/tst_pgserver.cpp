// The tests' own PostgreSQL server: it answers a query, hands out databases
// of their own, and comes back after a stop that gave it no time to finish.

#include "pgserver.h"

#include <QTest>

class TstPgServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAQuery()
    {
        REQUIRE_PG_SERVER();
        QString out;
        QVERIFY2(pgServer().psql(QStringLiteral("postgres"), QStringLiteral("select 1"), &out),
                 qPrintable(pgServer().lastPsqlError()));
        QCOMPARE(out, QStringLiteral("1"));
        QVERIFY(pgServer().superuserUri().startsWith(QStringLiteral("postgresql://postgres@127.0.0.1:")));
    }

    void freshDatabasesAreEmptyAndDistinct()
    {
        REQUIRE_PG_SERVER();
        const QString a = pgServer().freshDatabase(QStringLiteral("Copy-Test"));
        const QString b = pgServer().freshDatabase(QStringLiteral("Copy-Test"));
        QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(pgServer().lastPsqlError()));
        QVERIFY(a != b);
        const QString name = a.section(QLatin1Char('/'), -1);
        QVERIFY(name.startsWith(QStringLiteral("copy_test_")));
        QString tables;
        QVERIFY2(pgServer().psql(name, QStringLiteral("select count(*) from information_schema.tables where table_schema = 'public'"), &tables),
                 qPrintable(pgServer().lastPsqlError()));
        QCOMPARE(tables, QStringLiteral("0"));
    }

    void comesBackAfterAnImmediateStop()
    {
        REQUIRE_PG_SERVER();
        const QString name = pgServer().freshDatabase(QStringLiteral("restart")).section(QLatin1Char('/'), -1);
        QVERIFY(pgServer().psql(name, QStringLiteral("create table t (n integer); insert into t values (7)")));
        pgServer().stopImmediate();
        QVERIFY(!pgServer().psql(name, QStringLiteral("select 1")));
        QVERIFY2(pgServer().start(), qPrintable(pgServer().failure()));
        QString out;
        QVERIFY2(pgServer().psql(name, QStringLiteral("select n from t"), &out), qPrintable(pgServer().lastPsqlError()));
        QCOMPARE(out, QStringLiteral("7"));
    }
};

QTEST_GUILESS_MAIN(TstPgServer)
#include "tst_pgserver.moc"

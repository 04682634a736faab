// A detail set reads the rows of a master value when a master row first asks
// for them: what it shows must be what a set holding the whole table shows,
// through moves, posts, another program's changes, Refresh and a new year.

#include "data/database.h"
#include "data/errors.h"
#include "data/sqlitedatabase.h"
#include "errorof.h"
#include "testdb.h"

#include <QtTest>

namespace {

using testdb::StandardData;

QStringList shown(RecordSet &lines)
{
    QStringList texts;
    for (int pos = 0; pos < lines.RecordCount(); ++pos)
        lines.readRowAt(pos, [&] { texts << lines.FieldByName(QStringLiteral("beschreibung"))->AsString(); });
    return texts;
}

QStringList split(const QString &list) { return list.isEmpty() ? QStringList() : list.split(QLatin1Char(',')); }

// How the engine finds the rows of a query: the plan is each engine's own.
QString planOf(const testdb::Fixture &db, const QString &query)
{
    const std::unique_ptr<Database> c = db.open();
    const bool file = db.engine() == testdb::Engine::Sqlite;
    if (!file)
        c->exec("ANALYZE rechnung2004");
    StatementHandle st = c->prepare((file ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + query.toUtf8(), Database::Reuse::Once);
    QStringList steps;
    while (st->step())
        steps << st->columnString(file ? 3 : 0);
    return steps.join(QLatin1Char('\n'));
}

// A row of the table of cases on one engine, the engine in the first column.
QTestData &row(testdb::Engine engine, const char *name)
{
    return QTest::newRow(testdb::rowName(engine, name).constData()) << engine;
}

// Another program holding the lines locked, so that reading them waits: a
// file is locked whole, a server locks the table against readers too.
QByteArray lockSql(testdb::Engine engine)
{
    return engine == testdb::Engine::Sqlite ? "BEGIN EXCLUSIVE" : "BEGIN; LOCK TABLE rechnung2004 IN ACCESS EXCLUSIVE MODE";
}

} // namespace

class TestDetailReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesFollowTheirInvoice_data();
    void linesFollowTheirInvoice();
    void readsOnlyTheRowsAskedFor_data() { testdb::addEngineRows(); }
    void readsOnlyTheRowsAskedFor();
};

void TestDetailReads::linesFollowTheirInvoice_data()
{
    QTest::addColumn<testdb::Engine>("engine");
    QTest::addColumn<QString>("setUp");
    // "customer Bruno", "invoice 6" (by number; "fail invoice 6": the lines
    // cannot be read), "last invoice", "other <SQL>"
    // (another program), "refresh", "renumber Erde 7" (a line posted under
    // another invoice), "new invoice 8", "new line Buchs", "year 2003",
    // "close invoices", "open invoices", "first", "lock"/"unlock" (another
    // program holds the file), "= a,b" (the lines shown), "file 7 = a,b"
    // (the lines stored under an invoice number).
    QTest::addColumn<QStringList>("steps");
    for (testdb::Engine engine : testdb::engines()) {
        row(engine, "a move reads a value not read before")
            << QString()
            << QStringList{"= Rosen,Erde", "other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, '6', 'Tanne')",
                           "invoice 6", "= Tanne", "customer Bruno", "= Lavendel", "customer Carla", "= ", "customer Anna", "= Rosen,Erde"};
        row(engine, "another program's line for a value read appears after Refresh")
            << QString()
            << QStringList{"invoice 6", "invoice 5",
                           "other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, '5', 'Tulpe')", "= Rosen,Erde",
                           "invoice 6", "invoice 5", "= Rosen,Erde", "refresh", "= Rosen,Erde,Tulpe", "invoice 6", "= ", "invoice 5",
                           "= Rosen,Erde,Tulpe"};
        row(engine, "a new line joins the view at its place")
            << QString()
            << QStringList{"other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung, pos) VALUES (10, '5', 'Vorn', 1.5)",
                           "refresh", "= Rosen,Vorn,Erde"};
        row(engine, "values let go by a Refresh are read again")
            << QString()
            << QStringList{"invoice 6", "invoice 5",
                           "other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, '6', 'Tanne')", "refresh",
                           "invoice 6", "= Tanne"};
        row(engine, "another program's changes and deletes after Refresh")
            << QString()
            << QStringList{"other UPDATE rechnung2004 SET beschreibung = 'Rose' WHERE id = 1; DELETE FROM rechnung2004 WHERE id = 2",
                           "= Rosen,Erde", "refresh", "= Rose"};
        row(engine, "a line moved by another program stays in view until the view is made anew")
            << QString()
            << QStringList{"other UPDATE rechnung2004 SET rechnungsnummer = '6' WHERE id = 2", "refresh", "= Rosen,Erde", "invoice 6",
                           "= Erde", "invoice 5", "= Rosen"};
        row(engine, "a line posted under an invoice not read yet")
            << QString()
            << QStringList{"renumber Erde 7", "= Rosen,Erde", "file 7 = Erde,Lavendel", "invoice 6", "invoice 5", "= Rosen",
                           "customer Bruno", "= Erde,Lavendel", "customer Anna", "= Rosen"};
        row(engine, "a line posted under an invoice read before")
            << QString()
            << QStringList{"customer Bruno", "customer Anna", "renumber Erde 7", "= Rosen,Erde", "customer Bruno", "= Erde,Lavendel",
                           "customer Anna", "= Rosen"};
        row(engine, "a moved line refreshed before its invoice is read")
            << QString()
            << QStringList{"renumber Erde 7", "refresh", "= Rosen,Erde", "customer Bruno", "= Erde,Lavendel", "customer Anna", "= Rosen"};
        row(engine, "a line moved and moved back")
            << QString()
            << QStringList{"renumber Erde 7", "renumber Erde 5", "= Rosen,Erde", "invoice 6", "invoice 5", "= Rosen,Erde", "customer Bruno",
                           "= Lavendel"};
        row(engine, "a new line under a new invoice")
            << QString()
            << QStringList{"new invoice 8", "= ", "new line Buchs", "= Buchs", "file 8 = Buchs", "invoice 5", "= Rosen,Erde", "invoice 8",
                           "= Buchs", "refresh", "= Buchs", "customer Bruno", "customer Anna", "invoice 8", "= Buchs"};
        row(engine, "an invoice without a number has the lines without one")
            << QStringLiteral("UPDATE rechnungsdaten2004 SET nr = NULL WHERE id = 2;"
                              "INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, NULL, 'Ohne'), (11, '', 'Leer');")
            << QStringList{"last invoice", "= Ohne", "new line Neu", "= Ohne,Neu", "invoice 5", "= Rosen,Erde", "last invoice", "= Ohne,Neu",
                           "refresh", "= Ohne,Neu"};
        row(engine, "a change of year reads the year's lines")
            << QStringLiteral("INSERT INTO rechnungsdaten2003 (id, nr, datum, kundennummer) VALUES (1, '5', '01.02.2003', '1');"
                              "INSERT INTO rechnung2003 (id, rechnungsnummer, beschreibung) VALUES (1, '5', 'Tulpe');")
            << QStringList{"= Rosen,Erde", "year 2003", "= Tulpe",
                           "other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, '5', 'Nelke')", "year 2004",
                           "= Rosen,Erde,Nelke", "year 2003", "= Tulpe"};
        row(engine, "a closed master leaves every line, kept as read")
            << QString()
            << QStringList{"invoice 6", "invoice 5", "renumber Erde 7",
                           "other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, '5', 'Tulpe')", "close invoices",
                           "first", "= Rosen,Erde,Lavendel", "open invoices", "= Rosen", "refresh", "= Rosen,Tulpe"};
        row(engine, "a read that fails shows no lines and is tried again")
            << QString()
            << QStringList{"other INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung) VALUES (10, '6', 'Tanne')", "lock",
                           "fail invoice 6", "= ", "unlock", "invoice 6", "= Tanne", "invoice 5", "= Rosen,Erde"};
        row(engine, "a move to an invoice read before reads nothing")
            << QString() << QStringList{"invoice 6", "invoice 5", "lock", "invoice 6", "= ", "invoice 5", "= Rosen,Erde", "unlock"};
    }
}

void TestDetailReads::linesFollowTheirInvoice()
{
    QFETCH_ENGINE();
    QFETCH(QString, setUp);
    QFETCH(QStringList, steps);
    testdb::Fixture db(engine, QString::fromUtf8(StandardData) + setUp);
    InvoiceData d;
    d.open(db.file(), 50);
    const std::unique_ptr<Database> connection = testdb::openOther(db.file());
    Database &other = *connection;
    RecordSet &lines = d.invoiceLines;
    auto fieldOf = [](RecordSet &rs, const char *name) { return rs.FieldByName(QString::fromLatin1(name)); };
    for (const QString &step : steps) {
        const QString arg = step.section(QLatin1Char(' '), 1);
        const QString last = step.section(QLatin1Char(' '), -1);
        if (step.startsWith(QLatin1String("= "))) {
            QCOMPARE(shown(lines), split(step.mid(2)));
        } else if (step.startsWith(QLatin1String("file "))) {
            const QString nr = step.section(QLatin1Char(' '), 1, 1);
            QCOMPARE(db.column(QStringLiteral("SELECT beschreibung FROM rechnung2004 WHERE rechnungsnummer = '%1' "
                                              "ORDER BY coalesce(pos, id), id")
                                   .arg(nr)),
                     split(step.section(QLatin1Char(' '), 3)));
        } else if (step.startsWith(QLatin1String("customer "))) {
            QVERIFY(d.customers.Locate(QStringLiteral("name"), arg));
        } else if (step.startsWith(QLatin1String("fail invoice "))) {
            const QString message = errorOf([&] { d.invoiceHeaders.Locate(QStringLiteral("nr"), last); });
            // A file is held by another program, a server database by another workstation.
            QVERIFY2(message.startsWith(QStringLiteral("Die Datenbank wird gerade von einem anderen ")) && message.contains(QStringLiteral(" benutzt")),
                     qPrintable(message));
        } else if (step.startsWith(QLatin1String("invoice "))) {
            QVERIFY2(d.invoiceHeaders.Locate(QStringLiteral("nr"), arg), qPrintable(step));
        } else if (step == QLatin1String("last invoice")) {
            d.invoiceHeaders.Last();
        } else if (step.startsWith(QLatin1String("other "))) {
            other.exec(arg.toUtf8());
        } else if (step == QLatin1String("refresh")) {
            lines.Refresh();
        } else if (step == QLatin1String("first")) {
            lines.First();
        } else if (step.startsWith(QLatin1String("renumber "))) {
            QVERIFY(lines.Locate(QStringLiteral("beschreibung"), step.section(QLatin1Char(' '), 1, 1)));
            lines.Edit();
            fieldOf(lines, "rechnungsnummer")->setAsString(last);
            lines.Post();
        } else if (step.startsWith(QLatin1String("new invoice "))) {
            d.invoiceHeaders.Append();
            fieldOf(d.invoiceHeaders, "nr")->setAsString(last);
            fieldOf(d.invoiceHeaders, "datum")->setAsString(QStringLiteral("01.03.2004"));
            d.invoiceHeaders.Post();
        } else if (step.startsWith(QLatin1String("new line "))) {
            lines.Append();
            fieldOf(lines, "beschreibung")->setAsString(last);
            lines.Post();
        } else if (step.startsWith(QLatin1String("year "))) {
            d.setYear(last.toInt());
        } else if (step == QLatin1String("close invoices")) {
            d.invoiceHeaders.Close();
        } else if (step == QLatin1String("open invoices")) {
            d.invoiceHeaders.Open();
        } else if (step == QLatin1String("lock")) {
            other.exec(lockSql(engine));
        } else if (step == QLatin1String("unlock")) {
            other.exec("COMMIT");
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

// What the line set holds is the lines of the invoices shown so far, not the
// year's; a Refresh lets the others go.
void TestDetailReads::readsOnlyTheRowsAskedFor()
{
    QFETCH_ENGINE();
    QString sql = QString::fromUtf8(StandardData);
    for (int i = 0; i < 200; ++i)
        sql += QStringLiteral("INSERT INTO rechnung2004 (rechnungsnummer, beschreibung) VALUES ('7', 'Zeile %1');").arg(i);
    // Many lines of an invoice nobody shows: finding the few asked for must not read them all.
    QStringList others;
    for (int i = 0; i < 3000; ++i)
        others << QStringLiteral("('8', 'Andere %1')").arg(i);
    sql += QStringLiteral("INSERT INTO rechnung2004 (rechnungsnummer, beschreibung) VALUES %1;").arg(others.join(QLatin1Char(',')));
    testdb::Fixture db(engine, sql);
    // The lines of an invoice are found through the index of their invoice number, on a server too
    // (the detail set reads by one value in id order).
    const QString plan = planOf(db, QStringLiteral("SELECT * FROM rechnung2004 WHERE rechnungsnummer = '5' ORDER BY id"));
    QVERIFY2(plan.contains(QStringLiteral("idx_rechnung2004_rechnungsnummer")), qPrintable(plan));
    InvoiceData d;
    d.open(db.file());
    const size_t anna = d.invoiceLines.heldBytes();
    QVERIFY(d.customers.Locate(QStringLiteral("name"), QStringLiteral("Bruno")));
    QCOMPARE(d.invoiceLines.RecordCount(), 201);
    const size_t both = d.invoiceLines.heldBytes();
    QVERIFY2(both > anna * 20, qPrintable(QStringLiteral("%1 bytes for invoice 5, %2 with 7").arg(anna).arg(both)));
    QVERIFY(d.customers.Locate(QStringLiteral("name"), QStringLiteral("Anna")));
    QCOMPARE(d.invoiceLines.RecordCount(), 2);
    d.invoiceLines.Refresh();
    QVERIFY2(d.invoiceLines.heldBytes() <= anna,
             qPrintable(QStringLiteral("%1 bytes after Refresh, %2 at the start").arg(d.invoiceLines.heldBytes()).arg(anna)));
    // Held again as often as refreshed: no more than once.
    for (int i = 0; i < 3; ++i)
        d.invoiceLines.Refresh();
    QVERIFY(d.invoiceLines.heldBytes() <= anna);
    QCOMPARE(shown(d.invoiceLines), (QStringList{QStringLiteral("Rosen"), QStringLiteral("Erde")}));
}

QTEST_GUILESS_MAIN(TestDetailReads)
#include "tst_detailreads.moc"

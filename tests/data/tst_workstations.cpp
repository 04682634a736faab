// Several workstations on one database: what one stores the other sees
// after a refresh, a change made meanwhile by the other is never
// overwritten silently, an invoice number is never stored twice in a year,
// and a server that goes away and comes back loses nothing. Every case runs
// on a file and on a server, and the simultaneous ones in two processes.

#include "errorof.h"
#include "testdb.h"

#include "data/database.h"
#include "data/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

using namespace schema;

QString text(const RecordSet &set, QLatin1StringView field) { return set.FieldByName(field)->AsString(); }

// A workstation: the program's data on its own connection.
std::unique_ptr<InvoiceData> workstation(const QString &location)
{
    auto data = std::make_unique<InvoiceData>();
    data->open(location);
    return data;
}

// Starts a new invoice of the current customer with the number `nr`, pending.
void typeNewHeader(InvoiceData &data, const QString &nr)
{
    data.invoiceHeaders.Append();
    data.invoiceHeaders.FieldByName(header::Number)->setAsString(nr);
    data.invoiceHeaders.FieldByName(header::Date)->setAsString(QStringLiteral("09.02.2004"));
    data.invoiceHeaders.FieldByName(header::Destination)->setAsString(QStringLiteral("Bozen"));
}

void typeNewAddress(InvoiceData &data, const QString &address)
{
    data.customers.Edit();
    data.customers.FieldByName(customer::Address)->setAsString(address);
}

// What the other process does: types its change, says "ready", stores it
// when the file `go` appears and says what came of it.
int runWorkstation(const QStringList &args)
{
    const QString action = args.value(0), location = args.value(1), value = args.value(2), go = args.value(3);
    try {
        auto data = workstation(location);
        if (action == QLatin1String("header"))
            typeNewHeader(*data, value);
        else
            typeNewAddress(*data, value);
        std::printf("ready\n");
        std::fflush(stdout);
        while (!QFile::exists(go))
            QThread::usleep(200);
        RecordSet &set = action == QLatin1String("header") ? data->invoiceHeaders : data->customers;
        try {
            set.Post();
            std::printf("stored\n");
        } catch (const AppError &e) {
            // The row stays as typed, ready to be stored once corrected.
            const bool kept = set.State() != DataSetState::Browse
                              && text(set, action == QLatin1String("header") ? header::Number : customer::Address) == value;
            std::printf("refused%s: %s\n", kept ? " kept" : "", e.message().toUtf8().constData());
        }
    } catch (const AppError &e) {
        std::printf("failed: %s\n", e.message().toUtf8().constData());
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestWorkstations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aStoredChangeIsSeenAfterARefresh_data() { testdb::addEngineRows(); }
    void aStoredChangeIsSeenAfterARefresh();
    void aChangeMadeMeanwhileIsNeverOverwritten_data() { testdb::addEngineRows(); }
    void aChangeMadeMeanwhileIsNeverOverwritten();
    void anInvoiceNumberIsNeverStoredTwice_data() { testdb::addEngineRows(); }
    void anInvoiceNumberIsNeverStoredTwice();
    void aYearMadeElsewhereIsFoundAndAYearCanBeAdded_data() { testdb::addEngineRows(); }
    void aYearMadeElsewhereIsFoundAndAYearCanBeAdded();
    void aStoreWaitsForAnotherWorkstationsLock_data() { testdb::addEngineRows(); }
    void aStoreWaitsForAnotherWorkstationsLock();
    void twoProcessesStoreAtTheSameMoment_data();
    void twoProcessesStoreAtTheSameMoment();
    void aServerStoppedDuringWorkLosesNothing();
};

void TestWorkstations::aStoredChangeIsSeenAfterARefresh()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(testdb::StandardData));
    auto office = workstation(db.file());
    auto counter = workstation(db.file());
    typeNewAddress(*office, QStringLiteral("Gartenweg 7"));
    office->customers.Post();
    typeNewHeader(*office, QStringLiteral("8"));
    office->invoiceHeaders.Post();

    auto numbers = [&] {
        QStringList list;
        for (counter->invoiceHeaders.First(); !counter->invoiceHeaders.Eof(); counter->invoiceHeaders.Next())
            list << text(counter->invoiceHeaders, header::Number);
        return list.join(QLatin1Char('|'));
    };
    QCOMPARE(text(counter->customers, customer::Address), QStringLiteral("Weg 1"));
    // A set's Refresh brings the rows it holds up to date ...
    counter->customers.Refresh();
    QCOMPARE(text(counter->customers, customer::Address), QStringLiteral("Gartenweg 7"));
    QCOMPARE(numbers(), QStringLiteral("5|6"));
    // ... and reading everything again also shows what was added, on the same customer and invoice.
    counter->invoiceHeaders.Last();
    counter->reload();
    QCOMPARE(text(counter->customers, customer::Name), QStringLiteral("Anna"));
    QCOMPARE(text(counter->invoiceHeaders, header::Number), QStringLiteral("6"));
    QCOMPARE(numbers(), QStringLiteral("5|6|8"));
}

void TestWorkstations::aChangeMadeMeanwhileIsNeverOverwritten()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(testdb::StandardData));
    auto office = workstation(db.file());
    auto counter = workstation(db.file());
    typeNewAddress(*office, QStringLiteral("Gartenweg 7"));
    typeNewAddress(*counter, QStringLiteral("Via Roma 3"));
    office->customers.Post();

    QString question;
    try {
        counter->customers.Post();
        QFAIL("the second change was stored over the first");
    } catch (const ConflictError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("von einem anderen Programm geändert")), qPrintable(e.message()));
        question = e.question();
    }
    QVERIFY(!question.isEmpty());
    QCOMPARE(counter->customers.State(), DataSetState::Edit);
    QCOMPARE(text(counter->customers, customer::Address), QStringLiteral("Via Roma 3"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT adresse FROM kunde WHERE id = 1")), QStringLiteral("Gartenweg 7"));
}

void TestWorkstations::anInvoiceNumberIsNeverStoredTwice()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(testdb::StandardData));
    auto office = workstation(db.file());
    auto counter = workstation(db.file());
    typeNewHeader(*office, QStringLiteral("8"));
    typeNewHeader(*counter, QStringLiteral(" 8"));
    office->invoiceHeaders.Post();
    const QString refusal = errorOf<ConversionError>([&] { counter->invoiceHeaders.Post(); });
    QVERIFY2(refusal.contains(QLatin1String("Rechnung Nr. 8")) && refusal.contains(QLatin1String("2004")), qPrintable(refusal));
    QCOMPARE(counter->invoiceHeaders.State(), DataSetState::Insert);
    QCOMPARE(text(counter->invoiceHeaders, header::Destination), QStringLiteral("Bozen"));
    // Another number goes through, and so does a change of an invoice that keeps its number.
    counter->invoiceHeaders.FieldByName(header::Number)->setAsString(QStringLiteral("9"));
    counter->invoiceHeaders.Post();
    counter->invoiceHeaders.Edit();
    counter->invoiceHeaders.FieldByName(header::Destination)->setAsString(QStringLiteral("Meran"));
    counter->invoiceHeaders.Post();
    QCOMPARE(db.column(QStringLiteral("SELECT nr FROM rechnungsdaten2004 ORDER BY id")).join(QLatin1Char('|')),
             QStringLiteral("5|6|7|8|9"));
    // Changing an invoice's number to one that is taken is refused as well.
    counter->invoiceHeaders.Edit();
    counter->invoiceHeaders.FieldByName(header::Number)->setAsString(QStringLiteral("5"));
    QVERIFY(errorOf<ConversionError>([&] { counter->invoiceHeaders.Post(); }).contains(QLatin1String("Nr. 5")));
}

void TestWorkstations::aYearMadeElsewhereIsFoundAndAYearCanBeAdded()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(testdb::StandardData));
    auto office = workstation(db.file());
    auto counter = workstation(db.file());
    office->addYear(2005);
    QCOMPARE(office->year(), 2005);
    typeNewHeader(*office, QStringLiteral("1"));
    office->invoiceHeaders.Post();
    office->invoiceLines.Append();
    office->invoiceLines.FieldByName(line::Description)->setAsString(QStringLiteral("Rosen"));
    office->invoiceLines.Post();

    QCOMPARE(counter->newestYear(), 2004);
    counter->readYears();
    QCOMPARE(counter->newestYear(), 2005);
    counter->setYear(2005);
    QCOMPARE(text(counter->invoiceHeaders, header::Number), QStringLiteral("1"));
    QCOMPARE(text(counter->invoiceLines, line::Description), QStringLiteral("Rosen"));
    // The last number is read from the newest year.
    counter->lastInvoiceNumber.setSQL(counter->lastNumberStatement());
    counter->lastInvoiceNumber.Open();
    QCOMPARE(text(counter->lastInvoiceNumber, header::Number), QStringLiteral("1"));
}

// While another workstation holds the write lock, a store waits (the
// window shows the wait cursor through the busy hook) and, when the wait is
// too long, is refused with the row kept as typed; once the lock is free
// the same store goes through.
void TestWorkstations::aStoreWaitsForAnotherWorkstationsLock()
{
    QFETCH_ENGINE();
    testdb::Fixture db(engine, QString::fromUtf8(testdb::StandardData));
    std::vector<bool> waits;
    Database::setBusyHook([&](bool waiting) { waits.push_back(waiting); });
    const auto unhook = qScopeGuard([] { Database::setBusyHook(nullptr); });
    InvoiceData office;
    office.open(db.file(), 400);
    typeNewHeader(office, QStringLiteral("8"));
    const std::unique_ptr<Database> other = db.open();
    {
        Transaction holding(*other, true);
        const QString refusal = errorOf<AppError>([&] { office.invoiceHeaders.Post(); });
        QVERIFY2(refusal.contains(QLatin1String("gesperrt")), qPrintable(refusal));
    }
    QCOMPARE(waits, (std::vector<bool>{true, false}));
    QCOMPARE(office.invoiceHeaders.State(), DataSetState::Insert);
    office.invoiceHeaders.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM rechnungsdaten2004 WHERE nr = '8'")), QStringLiteral("1"));
}

void TestWorkstations::twoProcessesStoreAtTheSameMoment_data()
{
    QTest::addColumn<testdb::Engine>("engine");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("refusal");
    for (testdb::Engine e : testdb::engines()) {
        QTest::newRow(testdb::rowName(e, "same invoice number")) << e << QStringLiteral("header") << QStringLiteral("Rechnung Nr. 8");
        QTest::newRow(testdb::rowName(e, "same customer")) << e << QStringLiteral("customer")
                                                           << QStringLiteral("von einem anderen Programm geändert");
    }
}

// Two programs let go at once: one stores, the other is refused and keeps
// what was typed, whichever comes first.
void TestWorkstations::twoProcessesStoreAtTheSameMoment()
{
    QFETCH_ENGINE();
    QFETCH(QString, action);
    QFETCH(QString, refusal);
    testdb::Fixture db(engine, QString::fromUtf8(testdb::StandardData));
    const QString go = QDir(db.dir()).filePath(QStringLiteral("go"));
    QProcess first, second;
    const QStringList values = action == QLatin1String("header") ? QStringList{QStringLiteral("8"), QStringLiteral("8")}
                                                                  : QStringList{QStringLiteral("Gartenweg 7"), QStringLiteral("Via Roma 3")};
    QProcess *processes[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        processes[i]->start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--workstation"), action, db.file(), values[i], go});
        QVERIFY(processes[i]->waitForStarted());
    }
    for (QProcess *p : processes) {
        QVERIFY(p->waitForReadyRead(30000));
        QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
    }
    QFile(go).open(QIODevice::WriteOnly);
    QStringList outcomes;
    for (QProcess *p : processes) {
        QVERIFY(p->waitForFinished(30000));
        outcomes << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    outcomes.sort();
    QCOMPARE(outcomes.size(), 2);
    QVERIFY2(outcomes[0].startsWith(QLatin1String("refused kept: ")) && outcomes[0].contains(refusal), qPrintable(outcomes[0]));
    QCOMPARE(outcomes[1], QStringLiteral("stored"));
    if (action == QLatin1String("header"))
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM rechnungsdaten2004 WHERE nr = '8'")), QStringLiteral("1"));
    else
        QVERIFY(values.contains(db.scalar(QStringLiteral("SELECT adresse FROM kunde WHERE id = 1"))));
}

// The server goes down hard while a change waits to be stored: the store
// fails with a message saying so, the change stays as typed, and once the
// server is back the same store goes through without reopening anything.
void TestWorkstations::aServerStoppedDuringWorkLosesNothing()
{
    REQUIRE_PG_SERVER();
    testdb::Fixture db(testdb::Engine::PostgreSql, QString::fromUtf8(testdb::StandardData));
    auto office = workstation(db.file());
    typeNewAddress(*office, QStringLiteral("Gartenweg 7"));
    pgServer().stopImmediate();
    const QString lost = errorOf<AppError>([&] { office->customers.Post(); });
    QVERIFY(pgServer().start());
    QVERIFY2(lost.startsWith(QLatin1String("Die Verbindung zum Datenbank-Server ist unterbrochen")), qPrintable(lost));
    QCOMPARE(office->customers.State(), DataSetState::Edit);
    QCOMPARE(text(office->customers, customer::Address), QStringLiteral("Gartenweg 7"));

    office->customers.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT adresse FROM kunde WHERE id = 1")), QStringLiteral("Gartenweg 7"));
    // The other sets go on as well: a new invoice after the restart.
    typeNewHeader(*office, QStringLiteral("8"));
    office->invoiceHeaders.Post();
    office->customers.Refresh();
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM rechnungsdaten2004")), QStringLiteral("4"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--workstation"))
        return runWorkstation(args.mid(2));
    TestWorkstations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workstations.moc"

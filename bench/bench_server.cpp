// The program on a PostgreSQL server over the loopback: the million-line
// snapshot through the engine against a bare libpq loop over the same
// query (text results, as the engine reads them), start-up to the idle main
// window on the demo database and on the large one, and a customer move.
// The server is a scratch one of the benchmark's own, as in the tests.
//
// The bare loop is the yardstick, so this file alone of the benchmarks
// speaks libpq itself.

#include "app/program.h"
#include "data/database.h"
#include "data/errors.h"
#include "data/pgdatabase.h"
#include "data/recordset.h"
#include "tests/common/pgserver.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <libpq-fe.h>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

QString g_largeUri;
QString g_demoUri;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// 10,000 customers, 100,000 invoices of 2004 and 1,000,000 lines, made on
// the server itself: the same shape the file benchmarks generate.
bool makeLargeDatabase(const QString &uri)
{
    QFile schema(QStringLiteral(RECHNUNG_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    try {
        std::unique_ptr<Database> db = openDatabase(uri);
        db->exec(schema.readAll());
        db->exec("INSERT INTO kunde (id, name, adresse, kundennr) SELECT g, 'Gärtnerei Kunde ' || g, 'Weg ' || g || ', 39012 Meran', g "
                 "FROM generate_series(1, 10000) g");
        db->exec("INSERT INTO rechnungsdaten2004 (id, nr, datum, kundennummer, bezahlung) SELECT g, g, "
                 "to_char(date '2004-01-01' + (g % 365), 'DD.MM.YYYY'), 1 + (g * 7919) % 10000, '30 Tage' "
                 "FROM generate_series(1, 100000) g");
        db->exec("INSERT INTO rechnung2004 (id, rechnungsnummer, beschreibung, anzahl, einzelpreis, summe) "
                 "SELECT g, 1 + (g - 1) / 10, 'Rosen Sorte ' || (g % 500), 1 + g % 9, (g % 40) || ',50', '' "
                 "FROM generate_series(1, 1000000) g");
        db->exec("ANALYZE");
        return true;
    } catch (const AppError &e) {
        std::fprintf(stderr, "large database: %s\n", e.what());
        return false;
    }
}

// The demo database, made by the tool and copied to the server by it.
bool makeDemoDatabase(const QString &uri, const QString &folder)
{
    const QString file = folder + QStringLiteral("/demo.mdb");
    if (QProcess::execute(QStringLiteral(RECHNUNG_DB_TOOL), {QStringLiteral("demo"), file}) != 0)
        return false;
    return QProcess::execute(QStringLiteral(RECHNUNG_DB_TOOL), {QStringLiteral("copy"), file, uri}) == 0;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The yardstick: the query with libpq alone, every value looked at once.
void BM_ServerBareLineRead(benchmark::State &state)
{
    PGconn *conn = PQconnectdb(g_largeUri.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        PGresult *r = PQexecParams(conn, "SELECT * FROM rechnung2004", 0, nullptr, nullptr, nullptr, nullptr, 0);
        rows = PQntuples(r);
        const int fields = PQnfields(r);
        int64_t idSum = 0;
        size_t bytes = 0;
        for (int row = 0; row < rows; ++row) {
            idSum += std::strtoll(PQgetvalue(r, row, 0), nullptr, 10);
            for (int c = 1; c < fields; ++c) {
                benchmark::DoNotOptimize(PQgetvalue(r, row, c));
                bytes += size_t(PQgetlength(r, row, c));
            }
        }
        benchmark::DoNotOptimize(idSum);
        benchmark::DoNotOptimize(bytes);
        PQclear(r);
    }
    state.counters["rows"] = rows;
    PQfinish(conn);
}
BENCHMARK(BM_ServerBareLineRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The same query into the line set's snapshot through the engine.
void BM_ServerOpenLineSet(benchmark::State &state)
{
    try {
        PgDatabase conn;
        conn.open(g_largeUri);
        RecordSet rs(QStringLiteral("rechnungstabelle"), conn);
        rs.setTableName(QStringLiteral("rechnung2004"));
        int rows = 0;
        for (auto _ : state) {
            rs.Open();
            rows = rs.RecordCount();
            state.PauseTiming();
            rs.Close();
            state.ResumeTiming();
        }
        state.counters["rows"] = rows;
    } catch (const AppError &e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_ServerOpenLineSet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void startup(benchmark::State &state, const QString &uri)
{
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto program = std::make_unique<Program>();
        try {
            program->create(uri);
        } catch (const AppError &e) {
            state.SkipWithError(e.what());
            return;
        }
        program->mainWindow->show();
        settle();
        state.SetIterationTime(secondsSince(t0));
        state.PauseTiming();
        program.reset();
        settle();
        state.ResumeTiming();
    }
}

void BM_ServerStartupDemo(benchmark::State &state) { startup(state, g_demoUri); }
BENCHMARK(BM_ServerStartupDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ServerStartupLarge(benchmark::State &state) { startup(state, g_largeUri); }
BENCHMARK(BM_ServerStartupLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A step in the customer list once each customer's invoices have been seen:
// what scrolling back and forth costs, with no trip to the server.
void BM_ServerMoveCustomer(benchmark::State &state)
{
    try {
        InvoiceData d;
        d.open(g_largeUri);
        constexpr int Customers = 200;
        // Every customer of the stretch visited once, as the user scrolling did.
        for (int i = 0; i < Customers && !d.customers.Eof(); ++i)
            d.customers.Next();
        d.customers.First();
        std::vector<double> moves;
        int step = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if ((step++ / Customers) % 2 == 0)
                d.customers.Next();
            else
                d.customers.Prior();
            moves.push_back(secondsSince(t0));
        }
        std::sort(moves.begin(), moves.end());
        if (!moves.empty()) {
            state.counters["median_us"] = moves[moves.size() / 2] * 1e6;
            state.counters["p99_us"] = moves[size_t(double(moves.size()) * 0.99)] * 1e6;
        }
    } catch (const AppError &e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_ServerMoveCustomer)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareApplication(app);
    PgServer &server = pgServer();
    if (!server.running()) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.failure()));
        return 1;
    }
    QTemporaryDir folder;
    g_largeUri = server.freshDatabase(QStringLiteral("large"));
    g_demoUri = server.freshDatabase(QStringLiteral("demo"));
    if (!makeLargeDatabase(g_largeUri) || !makeDemoDatabase(g_demoUri, folder.path())) {
        std::fprintf(stderr, "could not make the benchmark databases\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "commandline.h"
#include "commands.h"
#include "output.h"

#include "data/amount.h"
#include "data/databasecopy.h"
#include "data/engine.h"
#include "data/errors.h"
#include "data/newdatabase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString DefaultName = QStringLiteral("rechnung");

// What the address names: the server, the role the workstations log in as
// and its database.
struct Target
{
    QString host;
    int port = -1;
    QString query;
    QString role;
    QString database;
};

// Names without quotes or case to get wrong: PostgreSQL folds unquoted names
// to lower case, and a workstation's address must name the same role.
void requirePlainName(const QString &name, const QString &what)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw Failure{QStringLiteral("Der Name '%1' für %2 geht nicht: erlaubt sind Kleinbuchstaben (a-z), Ziffern und _, "
                                        "am Anfang keine Ziffer")
                             .arg(shown(name), what)};
}

Target parseTarget(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!isServerLocation(uri) || !url.isValid())
        throw UsageError{QStringLiteral("'%1' ist keine Adresse einer Datenbank auf einem Server "
                                        "(postgresql://BENUTZER@SERVER/DATENBANK)")
                             .arg(shownLocation(uri))};
    if (!url.password().isEmpty())
        throw Failure{QStringLiteral("Das Passwort gehört nicht in die Adresse: server-setup fragt danach")};
    Target t;
    t.host = url.host();
    t.port = url.port();
    t.query = url.query();
    t.role = url.userName().isEmpty() ? DefaultName : url.userName();
    t.database = url.path().mid(1).isEmpty() ? DefaultName : url.path().mid(1);
    requirePlainName(t.role, QStringLiteral("den Benutzer"));
    requirePlainName(t.database, QStringLiteral("die Datenbank"));
    return t;
}

// A connection as the user who runs the tool, with no user in the address:
// on the server PC ("localhost") over the local socket, where PostgreSQL
// knows the system user (sudo -u postgres) without a password.
QString adminLocation(const Target &t, const QString &database)
{
    QString location = QStringLiteral("postgresql://");
    const bool local = t.host.isEmpty() || t.host == QLatin1String("localhost");
    if (!local)
        location += t.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + t.host + QLatin1Char(']') : t.host;
    if (!local && t.port >= 0)
        location += QLatin1Char(':') + QString::number(t.port);
    location += QLatin1Char('/') + database;
    QStringList query;
    if (!t.query.isEmpty())
        query << t.query;
    if (local && t.port >= 0)
        query << QStringLiteral("port=%1").arg(t.port);
    if (!query.isEmpty())
        location += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return location;
}

QString systemUser()
{
    const QString fromEnvironment = qEnvironmentVariable("PGUSER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString text(Database &db, const QByteArray &sql, const QString &parameter = QString())
{
    StatementHandle st = db.prepare(sql, Database::Reuse::Once);
    if (!parameter.isNull())
        st->bindText(1, parameter);
    return st->step() ? st->columnString(0) : QString();
}

bool exists(Database &db, const QByteArray &sql, const QString &name)
{
    StatementHandle st = db.prepare(sql, Database::Reuse::Once);
    st->bindText(1, name);
    return st->step();
}

std::unique_ptr<Database> connectAsAdmin(const Target &t, const QString &database, const QString &uri)
{
    try {
        return openDatabase(adminLocation(t, database));
    } catch (const AppError &e) {
        QString reason = e.message();
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        throw Failure{QStringLiteral("Keine Verbindung zum Datenbank-Server als Benutzer '%1': %2. server-setup wird auf "
                                     "dem Server selbst von einem PostgreSQL-Superuser aufgerufen, zum Beispiel: "
                                     "sudo -u postgres rechnung-db server-setup %3")
                          .arg(shown(systemUser()), shown(reason), shownLocation(uri))};
    }
}

// The terminal as it was before the password was asked for: a Ctrl+C while
// it is asked must not leave the user's shell without echo.
termios g_terminal{};

extern "C" void restoreTerminalAndDie(int sig)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// One line from the terminal without showing it, or from whatever feeds
// standard input (a script, a pipe).
QString readSecretLine(const QString &prompt, bool terminal)
{
    termios &saved = g_terminal;
    using Handler = void (*)(int);
    Handler before[3] = {};
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    if (terminal) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        for (int i = 0; i < 3; ++i)
            before[i] = std::signal(signals[i], restoreTerminalAndDie);
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    QByteArray line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line += char(c);
    const bool ended = c == EOF && line.isEmpty();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        for (int i = 0; i < 3; ++i)
            std::signal(signals[i], before[i]);
        std::fputc('\n', stderr);
    }
    if (ended)
        throw Failure{QStringLiteral("Es wurde kein Passwort eingegeben; es wurde nichts angelegt")};
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QString askPassword(const QString &role)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    const QString password = readSecretLine(QStringLiteral("Passwort für den neuen Benutzer '%1': ").arg(role), terminal);
    if (password.isEmpty())
        throw Failure{QStringLiteral("Ein leeres Passwort ist nicht erlaubt; es wurde nichts angelegt")};
    if (terminal && readSecretLine(QStringLiteral("Passwort wiederholen: "), terminal) != password)
        throw Failure{QStringLiteral("Die beiden Passwörter stimmen nicht überein; es wurde nichts angelegt")};
    return password;
}

// CREATE ROLE takes no parameters: the name and password go to the server
// as bound values and the server quotes them into the statement itself.
void createRole(Database &admin, const QString &role, const QString &password)
{
    StatementHandle values = admin.prepare("SELECT set_config('rechnung.neue_rolle', ?1, false), "
                                           "set_config('rechnung.passwort', ?2, false)",
                                           Database::Reuse::Once);
    values->bindText(1, role);
    values->bindText(2, password);
    values->run();
    admin.exec("DO $$BEGIN EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L', current_setting('rechnung.neue_rolle'), "
               "current_setting('rechnung.passwort')); END$$",
               QStringLiteral("Der Benutzer '%1' konnte nicht angelegt werden").arg(role));
    admin.exec("SELECT set_config('rechnung.passwort', '', false)");
}

QStringList programTables(Database &db)
{
    QStringList tables;
    for (const QString &t : db.tableNames())
        if (!databasecopy::isEngineTable(t))
            tables << t;
    return tables;
}

} // namespace

// Run once on the server PC: the role the workstations log in as, its
// database, and the program's tables in it, empty or from a file.
int runServerSetup(CommandLine &commandLine)
{
    commandLine.setDescription(QStringLiteral(
        "Richtet auf dem Server-PC die Datenbank für mehrere Arbeitsplätze ein; aufzurufen von einem "
        "PostgreSQL-Superuser, zum Beispiel mit sudo -u postgres rechnung-db server-setup "
        "postgresql://rechnung@localhost/rechnung --from rechungen.mdb. Legt den Benutzer aus der ADRESSE an "
        "(Standard: rechnung; das Passwort wird zweimal abgefragt, oder eine Zeile von der Standardeingabe "
        "gelesen), dazu die Datenbank mit ihm als Besitzer (UTF8), und darin die Tabellen des Programms: leer wie "
        "rechnung-db create, oder mit --from die ganze Datenbankdatei. Ein vorhandener Benutzer wird verwendet, "
        "eine vorhandene Datenbank nur, wenn sie leer ist. Zum Schluss zeigt es die zwei Zeilen, die in "
        "postgresql.conf und pg_hba.conf zu ändern sind, damit die anderen Arbeitsplätze sich verbinden können; "
        "geändert werden diese Dateien nicht."));
    commandLine.addArgument(QStringLiteral("ADRESSE"), QStringLiteral("postgresql://BENUTZER@SERVER/DATENBANK"));
    commandLine.addValueOption(QStringLiteral("from"), QStringLiteral("DATEI"),
                               QStringLiteral("kopiert diese Datenbankdatei in die neue Datenbank"), QStringLiteral("die Datei"));
    if (!commandLine.parse())
        return ExitOk;
    const QString uri = commandLine.file();
    const Target target = parseTarget(uri);
    const std::optional<QString> from = commandLine.value(QStringLiteral("from"));
    std::unique_ptr<Database> source;
    if (from) {
        const QFileInfo info(*from);
        if (!info.exists())
            throw Failure{QStringLiteral("Die Datei %1 wurde nicht gefunden; es wurde nichts angelegt").arg(shown(*from))};
        if (info.isDir())
            throw Failure{QStringLiteral("%1 ist ein Ordner und keine Datenbankdatei").arg(shown(*from))};
        source = openForReading(*from);
    }

    std::unique_ptr<Database> admin = connectAsAdmin(target, QStringLiteral("postgres"), uri);
    const QString admins = text(*admin, "SELECT CAST(current_user AS TEXT)");
    if (!exists(*admin, "SELECT 1 FROM pg_roles WHERE rolname = ?1 AND rolsuper", admins))
        throw Failure{QStringLiteral("Der Benutzer '%1' ist auf dem Datenbank-Server kein Superuser und darf weder Benutzer "
                                     "noch Datenbanken anlegen. server-setup wird von einem PostgreSQL-Superuser "
                                     "aufgerufen, zum Beispiel: sudo -u postgres rechnung-db server-setup %2")
                          .arg(shown(admins), shownLocation(uri))};

    const bool roleExists = exists(*admin, "SELECT 1 FROM pg_roles WHERE rolname = ?1", target.role);
    const bool databaseExists = exists(*admin, "SELECT 1 FROM pg_database WHERE datname = ?1", target.database);
    if (databaseExists) {
        // Whatever is there stays: only an empty database of the role is taken.
        const QString owner = text(*admin, "SELECT CAST(pg_get_userbyid(datdba) AS TEXT) FROM pg_database WHERE datname = ?1",
                                   target.database);
        if (owner != target.role)
            throw Failure{QStringLiteral("Die Datenbank '%1' gibt es auf dem Server schon, sie gehört aber dem Benutzer '%2' "
                                         "und nicht '%3'; es wurde nichts verändert")
                              .arg(target.database, owner, target.role)};
        std::unique_ptr<Database> existing;
        try {
            existing = openDatabase(adminLocation(target, target.database));
        } catch (const AppError &e) {
            QString reason = e.message();
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            throw Failure{QStringLiteral("Die Datenbank '%1' gibt es auf dem Server schon, und sie wird nicht verwendet: %2. "
                                         "Es wurde nichts verändert")
                              .arg(target.database, shown(reason))};
        }
        const QStringList tables = programTables(*existing);
        if (!tables.isEmpty())
            throw Failure{QStringLiteral("Die Datenbank '%1' gibt es auf dem Server schon, und sie enthält Daten (%2 Tabellen, "
                                         "darunter '%3'); es wurde nichts verändert. Zum Sichern ihrer Daten: "
                                         "rechnung-db copy %4 DATEI")
                              .arg(target.database)
                              .arg(tables.size())
                              .arg(tables.first(), shownLocation(uri))};
    }

    if (!roleExists) {
        const QString password = askPassword(target.role);
        createRole(*admin, target.role, password);
        printLine(stdout, QStringLiteral("Benutzer '%1' angelegt.").arg(target.role));
    } else {
        printLine(stdout, QStringLiteral("Den Benutzer '%1' gibt es schon; sein Passwort bleibt, wie es ist.").arg(target.role));
    }
    if (!databaseExists) {
        // Names checked above; CREATE DATABASE takes no parameters.
        admin->exec("CREATE DATABASE " + admin->quoteIdentifier(target.database.toUtf8()) + " OWNER "
                        + admin->quoteIdentifier(target.role.toUtf8()) + " ENCODING 'UTF8' TEMPLATE template0",
                    QStringLiteral("Die Datenbank '%1' konnte nicht angelegt werden").arg(target.database));
        printLine(stdout, QStringLiteral("Datenbank '%1' angelegt, Besitzer '%2'.").arg(target.database, target.role));
    }

    // The tables belong to the role, as if it had made them itself.
    std::unique_ptr<Database> db = connectAsAdmin(target, target.database, uri);
    const QString filling = QStringLiteral("Die Tabellen in der Datenbank '%1' konnten nicht angelegt werden; Benutzer und "
                                           "Datenbank bleiben leer bestehen, ein erneuter Aufruf macht dort weiter")
                                .arg(target.database);
    withContext(filling, [&] {
        db->exec("SET ROLE " + db->quoteIdentifier(target.role.toUtf8()));
        if (source) {
            const databasecopy::Copied copied = databasecopy::copy(*source, *db);
            printLine(stdout, QStringLiteral("%1 kopiert: %2 Tabellen, %3 Zeilen.").arg(shown(*from)).arg(copied.tables).arg(copied.rows));
        } else {
            Transaction transaction(*db, true);
            // As "rechnung-db create" makes a file, with the server PC's separators.
            newdb::createSchema(*db, Separators::fromSystem());
            transaction.commit();
            printLine(stdout, QStringLiteral("Leere Tabellen des Programms angelegt."));
        }
    });

    const QString configFile = text(*admin, "SELECT current_setting('config_file')");
    const QString hbaFile = text(*admin, "SELECT current_setting('hba_file')");
    const QStringList advice{
        QString(),
        QStringLiteral("Damit sich die anderen Arbeitsplätze verbinden können, sind auf dem Server noch zwei Zeilen zu ändern "
                       "(server-setup ändert sie nicht selbst):"),
        QString(),
        QStringLiteral("In %1:").arg(configFile),
        QStringLiteral("    listen_addresses = '*'"),
        QStringLiteral("  (oder statt '*' die Adresse dieses Servers im Büronetz, etwa '192.168.1.10')"),
        QString(),
        QStringLiteral("In %1 als neue Zeile:").arg(hbaFile),
        QStringLiteral("    host  %1  %2  192.168.1.0/24  scram-sha-256").arg(target.database, target.role),
        QStringLiteral("  192.168.1.0/24 steht für das Netz des Büros: Dort gehört das Netz hin, in dem die Arbeitsplätze "
                       "ihre Adressen haben (bei Adressen 192.168.1.x ist es 192.168.1.0/24). Nur von dort darf sich der "
                       "Benutzer '%1' mit seinem Passwort anmelden.")
            .arg(target.role),
        QString(),
        QStringLiteral("Danach den Datenbank-Server neu starten, zum Beispiel mit: sudo systemctl restart postgresql"),
        QStringLiteral("Auf jedem Arbeitsplatz: Rechnung postgresql://%1@SERVER/%2").arg(target.role, target.database),
    };
    for (const QString &line : advice)
        printLine(stdout, line);
    return ExitOk;
}

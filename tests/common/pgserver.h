#pragma once

// A PostgreSQL server of the test's own: a fresh cluster in a scratch folder,
// listening on a free port of 127.0.0.1 and on a socket inside that folder,
// every local connection trusted. It starts the first time a test asks for it
// and is stopped and removed when the test program ends, however it ends: a
// watcher process stops it should the program die without running its exit
// code (an abort, a kill by ctest's timeout).
//
// PostgreSQL refuses to run as root, and CI runs tests as root: the server
// then runs as the system user postgres, who gets the scratch folder.
//
//     REQUIRE_PG_SERVER();
//     const QString uri = pgServer().freshDatabase(QStringLiteral("copy"));

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

class PgServer
{
public:
    PgServer() { m_binDir = findBinDir(); }
    ~PgServer() { shutDown(); }
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // Whether PostgreSQL's programs are installed on this machine.
    bool available() const { return !m_binDir.isEmpty(); }
    // Why the server is not running ("" while it runs).
    QString failure() const { return m_failure; }
    bool running() const { return m_running; }
    int port() const { return m_port; }
    // The folder of the server's socket, for a connection that is not over TCP.
    QString socketDir() const { return m_dir ? m_dir->filePath(QStringLiteral("sock")) : QString(); }
    QString binary(const QString &name) const { return m_binDir + QLatin1Char('/') + name; }

    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(m_port).arg(database);
    }
    QString superuserUri() const { return uri(QStringLiteral("postgres")); }

    // A database no other test has used, empty, owned by the superuser.
    QString freshDatabase(const QString &prefix)
    {
        QString name;
        for (QChar c : prefix.toLower())
            name += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
        name += QStringLiteral("_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
        if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
            return QString();
        return uri(name);
    }

    // Runs SQL as the superuser through psql; false (and the reason in
    // failure()) when psql reports an error. `out` gets what the query printed
    // unaligned, without headers.
    bool psql(const QString &database, const QString &sql, QString *out = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
        p.setProcessEnvironment(env);
        p.start(binary(QStringLiteral("psql")),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                 QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), database,
                 QStringLiteral("-c"), sql});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_lastPsqlError = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
            return false;
        }
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return true;
    }
    QString lastPsqlError() const { return m_lastPsqlError; }

    // Starts the server: the first time on a new cluster, later (after
    // stopImmediate) on the same one and the same port.
    bool start()
    {
        if (m_running)
            return true;
        if (!available()) {
            m_failure = QStringLiteral("PostgreSQL is not installed (no initdb under /usr/lib/postgresql/*/bin)");
            return false;
        }
        if (!m_dir && !makeCluster())
            return false;
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                    .arg(m_port)
                                    .arg(socketDir());
        if (!run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                  QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), m_dir->filePath(QStringLiteral("server.log")),
                  QStringLiteral("-o"), options})) {
            QFile log(m_dir->filePath(QStringLiteral("server.log")));
            if (log.open(QIODevice::ReadOnly))
                m_failure += QStringLiteral("\n") + QString::fromUtf8(log.readAll());
            return false;
        }
        m_running = true;
        m_failure.clear();
        return true;
    }

    // As a power cut does to the server: it stops without finishing its work.
    void stopImmediate() { stop(QStringLiteral("immediate")); }
    void stopFast() { stop(QStringLiteral("fast")); }

private:
    static QString findBinDir()
    {
        QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The newest installed version first: 16 after 9.6.
        std::sort(versions.begin(), versions.end(),
                  [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
        for (const QString &v : versions) {
            const QString bin = root.filePath(v + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
                return bin;
        }
        return QString();
    }

    static bool asRoot() { return ::geteuid() == 0; }

    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }

    static int freePort()
    {
        // Bound to port 0, the system picks one that is free now.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        if (probe < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(probe);
        return port;
    }

    // Runs one of PostgreSQL's programs as the user the server runs as.
    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(m_dir->path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (asRoot()) {
            p.setProgram(QStringLiteral("runuser"));
            p.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), binary(program)} + args);
        } else {
            p.setProgram(binary(program));
            p.setArguments(args);
        }
        p.start();
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_failure = program + QStringLiteral(" ") + args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
                        + QString::fromUtf8(p.readAll()) + p.errorString();
            return false;
        }
        return true;
    }

    bool handOver(const QString &path)
    {
        if (!asRoot())
            return true;
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            m_failure = QStringLiteral("running as root, but there is no system user postgres to run the server");
            return false;
        }
        if (::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_failure = QStringLiteral("cannot hand %1 to the user postgres").arg(path);
            return false;
        }
        return true;
    }

    bool makeCluster()
    {
        // Short, for the socket's path (at most 107 bytes).
        auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/pgtest-XXXXXX"));
        if (!dir->isValid()) {
            m_failure = QStringLiteral("no scratch folder for the server");
            return false;
        }
        m_dir = std::move(dir);
        QDir(m_dir->path()).mkdir(QStringLiteral("sock"));
        if (!handOver(m_dir->path()) || !handOver(socketDir()))
            return false;
        m_port = freePort();
        if (m_port == 0) {
            m_failure = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        watchOverProcess();
        return run(QStringLiteral("initdb"),
                   {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                    QStringLiteral("--no-locale"), QStringLiteral("--no-sync")});
    }

    // Should this process end without its exit code, a process of its own
    // stops the server and removes the folder once this one is gone.
    void watchOverProcess()
    {
        const QString ctl = (asRoot() ? QStringLiteral("runuser -u postgres -- ") : QString()) + binary(QStringLiteral("pg_ctl"));
        const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                              "if [ -d '%2' ]; then %3 stop -m immediate -D '%2' >/dev/null 2>&1; rm -rf '%4'; fi")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(dataDir(), ctl, m_dir->path());
        QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), script}, m_dir->path());
    }

    void stop(const QString &mode)
    {
        if (!m_running)
            return;
        run(QStringLiteral("pg_ctl"), {QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-m"), mode, QStringLiteral("-D"), dataDir()});
        m_running = false;
    }

    void shutDown()
    {
        stopFast();
        m_dir.reset(); // removes the cluster
    }

    QString m_binDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_failure;
    QString m_lastPsqlError;
    int m_port = 0;
    int m_databases = 0;
    bool m_running = false;
};

// The test program's server, started on first use.
inline PgServer &pgServer()
{
    static PgServer server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (server.available())
            server.start();
    }
    return server;
}

// A test that needs the server: skipped where PostgreSQL is not installed,
// except on CI, where it always is and its absence is a fault.
#define REQUIRE_PG_SERVER()                                                                            \
    do {                                                                                               \
        PgServer &requiredServer = pgServer();                                                         \
        if (!requiredServer.available()) {                                                             \
            if (qEnvironmentVariableIsSet("CI"))                                                       \
                QFAIL("PostgreSQL is not installed, but CI must run the server tests");                \
            QSKIP("PostgreSQL is not installed");                                                      \
        }                                                                                              \
        if (!requiredServer.running() && !requiredServer.start())                                     \
            QFAIL(qPrintable(QStringLiteral("the test server did not start: ") + requiredServer.failure())); \
    } while (false)

// The start dialog's "Mit Datenbank-Server verbinden ...": the URI it makes,
// the trial connection, where a password goes (libpq's password file or this
// run's environment, never the program's settings), and a URI taken through
// the start as a file path is, but never as one.

#include "app/location.h"
#include "app/program.h"
#include "app/startdialog.h"
#include "data/engine.h"
#include "dialogs/serverconnectdialog.h"
#include "errorof.h"
#include "framework/messages.h"
#include "framework/settings.h"
#include "uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using uitest::Boxes;

namespace {

// Refused at once by any machine: no test waits for a network.
const QString Unreachable = QStringLiteral("postgresql://anna@127.0.0.1:1/rechnung");

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void fill(ServerConnectDialog &d, const QString &server, const QString &database, const QString &user, const QString &password)
{
    d.serverEdit->setText(server);
    d.databaseEdit->setText(database);
    d.userEdit->setText(user);
    d.passwordEdit->setText(password);
}

} // namespace

class TestServerConnect : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_passwordBefore;
    bool m_hadPassword = false;

    QString pgpassFile() const { return m_dir.filePath(QStringLiteral("pgpass")); }
    QString iniFile() const { return ProgramSettings().fileName(); }

private Q_SLOTS:
    void initTestCase()
    {
        prepareApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // No test touches the password file of whoever runs them.
        qputenv("PGPASSFILE", QFile::encodeName(pgpassFile()));
    }

    void init()
    {
        ProgramSettings().clear();
        QFile::remove(pgpassFile());
        qunsetenv("PGPASSWORD");
    }

    void cleanup()
    {
        ServerConnectDialog::setProbe({});
        ServerConnectDialog::setHook({});
        StartDialog::setHook({});
        qunsetenv("PGPASSWORD");
    }

    void buildsTheUri_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("uri");
        QTest::newRow("usual port left out") << "server" << 5432 << "rechnung" << "anna" << "postgresql://anna@server/rechnung";
        QTest::newRow("other port") << "db.gaertnerei.it" << 5433 << "rechnung" << "anna" << "postgresql://anna@db.gaertnerei.it:5433/rechnung";
        QTest::newRow("user with @ and :") << "server" << 5432 << "rechnung" << "a@b:c" << "postgresql://a%40b%3Ac@server/rechnung";
        QTest::newRow("database with umlaut and blank")
            << "server" << 5432 << "Gärtnerei 2" << "anna" << "postgresql://anna@server/G%C3%A4rtnerei%202";
        QTest::newRow("database with slash and question mark") << "server" << 5432 << "a/b?c" << "anna" << "postgresql://anna@server/a%2Fb%3Fc";
        QTest::newRow("IPv6 address") << "::1" << 5432 << "rechnung" << "anna" << "postgresql://anna@[::1]/rechnung";
        QTest::newRow("socket folder") << "/var/run/postgresql" << 5432 << "rechnung" << "anna"
                                       << "postgresql://anna@%2Fvar%2Frun%2Fpostgresql/rechnung";
        QTest::newRow("blanks around") << " server " << 5432 << " rechnung " << "anna" << "postgresql://anna@server/rechnung";
    }
    void buildsTheUri()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, uri);
        const QString built = serverUri(ServerAddress{host, port, database, user});
        QCOMPARE(built, uri);
        QVERIFY(isServerLocation(built));
        // Offered again as it was typed, blanks aside; a socket folder is not offered.
        const std::optional<ServerAddress> back = serverAddressOf(built);
        QCOMPARE(back.has_value(), !host.startsWith(QLatin1Char('/')));
        if (back) {
            QCOMPARE(back->host, host.trimmed());
            QCOMPARE(back->port, port);
            QCOMPARE(back->database, database.trimmed());
            QCOMPARE(back->user, user);
        }
    }

    void offersOnlyWhatItCouldHaveMade_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("a file") << "/home/anna/rechungen.mdb";
        QTest::newRow("with a password") << "postgresql://anna:geheim@server/rechnung";
        QTest::newRow("with parameters") << "postgresql://anna@server/rechnung?sslmode=require";
        QTest::newRow("several hosts") << "postgresql://anna@a:5432,b:5432/rechnung";
        QTest::newRow("no host") << "postgresql:///rechnung";
    }
    void offersOnlyWhatItCouldHaveMade()
    {
        QFETCH(QString, uri);
        QVERIFY(!serverAddressOf(uri));
    }

    void showsNoPassword_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none in it") << "postgresql://anna@server/rechnung" << "postgresql://anna@server/rechnung";
        QTest::newRow("in the user part") << "postgresql://anna:geheim@server/rechnung" << "postgresql://anna@server/rechnung";
        QTest::newRow("with an @ of its own") << "postgres://anna:ge@heim@server:5433/rechnung" << "postgres://anna@server:5433/rechnung";
        QTest::newRow("no database part") << "postgresql://anna:geheim@server" << "postgresql://anna@server";
        QTest::newRow("as a parameter") << "postgresql://server/rechnung?sslmode=require&password=geheim&connect_timeout=5"
                                        << "postgresql://server/rechnung?sslmode=require&connect_timeout=5";
        QTest::newRow("the only parameter") << "postgresql://server/rechnung?password=geheim" << "postgresql://server/rechnung";
        QTest::newRow("parameter name encoded") << "postgresql://server/rechnung?pass%77ord=geheim" << "postgresql://server/rechnung";
        QTest::newRow("upper-case scheme") << "POSTGRESQL://anna:x@server/rechnung" << "POSTGRESQL://anna@server/rechnung";
    }
    void showsNoPassword()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        QCOMPARE(shownLocation(location), shown);
        QCOMPARE(keptLocation(location), shown);
    }

    void aFileIsShownWithItsFullPath()
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const QString shown = shownLocation(QStringLiteral("sub/rechungen.mdb"));
        const QString kept = keptLocation(QStringLiteral("sub/rechungen.mdb"));
        QDir::setCurrent(before);
        QCOMPARE(kept, m_dir.filePath(QStringLiteral("sub/rechungen.mdb")));
        QCOMPARE(shown, QDir::toNativeSeparators(kept));
    }

    void dialogAsksForTheConnection()
    {
        ServerConnectDialog d;
        QCOMPARE(d.objectName(), QStringLiteral("serverConnectDialog"));
        for (const char *name : {"serverEdit", "portSpin", "databaseEdit", "userEdit", "passwordEdit", "rememberPasswordCheck",
                                 "testConnectionButton", "okButton", "cancelButton"})
            QVERIFY2(d.findChild<QWidget *>(QString::fromLatin1(name)), name);
        QCOMPARE(d.windowTitle(), QStringLiteral("Mit Datenbank-Server verbinden"));
        QCOMPARE(d.portSpin->value(), 5432);
        QCOMPARE(d.databaseEdit->text(), QStringLiteral("rechnung"));
        QVERIFY(d.serverEdit->text().isEmpty());
        QCOMPARE(d.passwordEdit->echoMode(), QLineEdit::Password);
        d.setAddress(ServerAddress{QStringLiteral("::1"), 5433, QStringLiteral("b:uch"), QStringLiteral("anna")});
        QCOMPARE(d.uri(), QStringLiteral("postgresql://anna@[::1]:5433/b%3Auch"));
        QCOMPARE(d.portSpin->value(), 5433);
        QCOMPARE(d.rememberPasswordCheck->text(), QStringLiteral("Kennwort merken"));
        QVERIFY(!d.rememberPasswordCheck->isChecked());
        QCOMPARE(d.testConnectionButton->text(), QStringLiteral("Verbindung testen"));
        QVERIFY(d.okButton->isDefault());
        for (QLineEdit *e : {d.serverEdit, d.databaseEdit, d.userEdit, d.passwordEdit})
            QVERIFY2(!e->accessibleName().isEmpty(), qPrintable(e->objectName()));

        StartDialog start{QString()};
        QCOMPARE(start.connectServerButton->text(), QStringLiteral("Mit Datenbank-Server verbinden ..."));
        QCOMPARE(start.connectServerButton->objectName(), QStringLiteral("connectServerButton"));
    }

    void incompleteFieldsAreSaid_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::newRow("no server") << "  " << "rechnung" << "anna" << "Bitte den Server angeben.";
        QTest::newRow("no database") << "server" << "" << "anna" << "Bitte die Datenbank angeben.";
        QTest::newRow("no user") << "server" << "rechnung" << "" << "Bitte den Benutzer angeben.";
    }
    void incompleteFieldsAreSaid()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, message);
        int probed = 0;
        ServerConnectDialog::setProbe([&](const QString &) { ++probed; });
        ServerConnectDialog d;
        fill(d, server, database, user, QStringLiteral("geheim"));
        d.rememberPasswordCheck->setChecked(true);
        Boxes boxes;
        QVERIFY(!d.testConnection());
        d.okButton->click();
        QCOMPARE(probed, 0);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.kinds, (QList<BoxRequest::Kind>{BoxRequest::Error, BoxRequest::Error}));
        QVERIFY2(boxes.asked.value(0).endsWith(QLatin1Char('|') + message), qPrintable(boxes.asked.value(0)));
        QVERIFY(!QFile::exists(pgpassFile()));
        QVERIFY(!qEnvironmentVariableIsSet("PGPASSWORD"));
    }

    void trialConnectionSaysWhetherItWorks_data()
    {
        QTest::addColumn<QString>("failure"); // what the server's engine says, "" for a connection
        QTest::newRow("connected") << "";
        QTest::newRow("password wrong") << "Benutzer oder Kennwort sind falsch";
    }
    void trialConnectionSaysWhetherItWorks()
    {
        QFETCH(QString, failure);
        qputenv("PGPASSWORD", "vorher");
        QString probedUri;
        QByteArray passwordSeen;
        ServerConnectDialog::setProbe([&](const QString &uri) {
            probedUri = uri;
            passwordSeen = qgetenv("PGPASSWORD");
            if (!failure.isEmpty())
                throw EngineError(failure);
        });
        {
            ServerConnectDialog d;
            fill(d, QStringLiteral("server"), QStringLiteral("rechnung"), QStringLiteral("anna"), QStringLiteral("geheim"));
            Boxes boxes;
            QCOMPARE(d.testConnection(), failure.isEmpty());
            QCOMPARE(probedUri, QStringLiteral("postgresql://anna@server/rechnung"));
            QCOMPARE(passwordSeen, QByteArray("geheim"));
            if (failure.isEmpty()) {
                QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Plain});
                QVERIFY2(boxes.asked.value(0).endsWith(
                             QStringLiteral("|Die Verbindung zur Datenbank 'postgresql://anna@server/rechnung' funktioniert.")),
                         qPrintable(boxes.asked.value(0)));
            } else {
                QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
                QVERIFY2(boxes.asked.value(0).endsWith(QLatin1Char('|') + withFullStop(failure)), qPrintable(boxes.asked.value(0)));
            }
            // A trial never remembers the password.
            QVERIFY(!QFile::exists(pgpassFile()));
        }
        // Cancelled: the environment is as it was.
        QCOMPARE(qgetenv("PGPASSWORD"), QByteArray("vorher"));
    }

    void trialShowsTheEnginesOwnMessage()
    {
        // The real engine: whatever it says about a server that is not there
        // is what the box says.
        const QString engineSays = errorOf([] { openDatabase(Unreachable); });
        QVERIFY(!engineSays.isEmpty());
        ServerConnectDialog d;
        fill(d, QStringLiteral("127.0.0.1"), QStringLiteral("rechnung"), QStringLiteral("anna"), QString());
        d.portSpin->setValue(1);
        QCOMPARE(d.uri(), Unreachable);
        Boxes boxes;
        QVERIFY(!d.testConnection());
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
        QVERIFY2(boxes.asked.value(0).endsWith(QLatin1Char('|') + withFullStop(engineSays)), qPrintable(boxes.asked.value(0)));
    }

    void okHandsThePasswordOver_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("pgpass"); // the file afterwards; "<missing>" when none
        QTest::addColumn<QByteArray>("environment");
        QTest::newRow("for this run") << false << "ge:heim" << QByteArray("<missing>") << QByteArray("ge:heim");
        QTest::newRow("remembered") << true << "ge:heim" << QByteArray("server:5433:rechnung:anna:ge\\:heim\n") << QByteArray("ge:heim");
        QTest::newRow("no password typed") << true << "" << QByteArray("<missing>") << QByteArray();
    }
    void okHandsThePasswordOver()
    {
        QFETCH(bool, remember);
        QFETCH(QString, password);
        QFETCH(QByteArray, pgpass);
        QFETCH(QByteArray, environment);
        Boxes boxes;
        ServerConnectDialog d;
        fill(d, QStringLiteral("server"), QStringLiteral("rechnung"), QStringLiteral("anna"), password);
        d.portSpin->setValue(5433);
        d.rememberPasswordCheck->setChecked(remember);
        d.okButton->click();
        QVERIFY2(boxes.asked.isEmpty(), qPrintable(boxes.asked.join(QLatin1Char('\n'))));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.uri(), QStringLiteral("postgresql://anna@server:5433/rechnung"));
        QCOMPARE(bytesOf(pgpassFile()), pgpass);
        if (QFile::exists(pgpassFile())) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(pgpassFile()).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
        QCOMPARE(qgetenv("PGPASSWORD"), environment);
        QCOMPARE(qEnvironmentVariableIsSet("PGPASSWORD"), !environment.isEmpty());
        // The program's own settings never hold it.
        QVERIFY(password.isEmpty() || !bytesOf(iniFile()).contains(password.toUtf8()));
    }

    void aPasswordThatCannotBeRememberedKeepsTheDialog()
    {
        // Where the password file should be is a folder: said, and nothing typed is lost.
        QVERIFY(QDir().mkpath(pgpassFile()));
        ServerConnectDialog d;
        fill(d, QStringLiteral("server"), QStringLiteral("rechnung"), QStringLiteral("anna"), QStringLiteral("geheim"));
        d.rememberPasswordCheck->setChecked(true);
        Boxes boxes;
        d.okButton->click();
        QDir(pgpassFile()).removeRecursively();
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
        QVERIFY2(boxes.asked.value(0).contains(QStringLiteral("Das Kennwort kann nicht in '")), qPrintable(boxes.asked.value(0)));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.passwordEdit->text(), QStringLiteral("geheim"));
        QVERIFY(d.rememberPasswordCheck->isChecked());
        QVERIFY(!qEnvironmentVariableIsSet("PGPASSWORD"));
    }

    void startDialogOpensTheServer()
    {
        // The start dialog's new way: the URI is opened as a file would be;
        // a server that cannot be reached is said and the dialog comes again.
        QStringList steps{QStringLiteral("server"), QStringLiteral("quit")};
        int asked = 0;
        StartDialog::setHook([&](const QString &) {
            ++asked;
            return steps.takeFirst() == QLatin1String("server") ? StartDialog::ConnectServer : StartDialog::Quit;
        });
        QStringList proposals;
        ServerConnectDialog::setHook([&](const QString &proposal) {
            proposals << proposal;
            return std::optional<QString>(Unreachable);
        });
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        Boxes boxes;
        QVERIFY(!openChosenDatabase());
        QDir::setCurrent(before);
        QCOMPARE(asked, 2);
        // Nothing used before: nothing offered.
        QCOMPARE(proposals, QStringList{QString()});
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
        QVERIFY2(boxes.asked.value(0).contains(QStringLiteral("Bitte eine andere Datenbank öffnen oder eine neue anlegen.")),
                 qPrintable(boxes.asked.value(0)));
        // Never taken for a path: nothing made in the working directory.
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void aRememberedServerIsNeverGone()
    {
        ProgramSettings().setValue(QStringLiteral("datenbank/zuletzt"), Unreachable);
        QStringList reasons;
        StartDialog::setHook([&](const QString &reason) {
            reasons << reason;
            return reasons.size() == 1 ? StartDialog::ConnectServer : StartDialog::Quit;
        });
        QStringList proposals;
        ServerConnectDialog::setHook([&](const QString &proposal) -> std::optional<QString> {
            proposals << proposal;
            return std::nullopt;
        });
        Boxes boxes;
        QVERIFY(!openChosenDatabase());
        // Tried, not declared missing as a file would be.
        QCOMPARE(reasons, (QStringList{QString(), QString()}));
        // The server dialog starts from it.
        QCOMPARE(proposals, QStringList{Unreachable});
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
        QVERIFY(!boxes.asked.value(0).contains(QLatin1String("nicht mehr vorhanden")));
    }

    void commandLineTakesAUri()
    {
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        Boxes boxes;
        const int status = runProgram(*qobject_cast<QApplication *>(QCoreApplication::instance()), {Unreachable});
        QDir::setCurrent(before);
        // Not a usage error: the server's refusal, as any start-up failure.
        QCOMPARE(status, 1);
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::StartupError});
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestServerConnect)
#include "tst_serverconnect.moc"

// The password file libpq reads: the line a remembered password becomes,
// where it goes among the lines already there, and the file's mode.

#include "errorof.h"

#include "data/pgpass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const pgpass::Entry Anna{QStringLiteral("server"), 5432, QStringLiteral("rechnung"), QStringLiteral("anna"),
                         QStringLiteral("geheim")};

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

mode_t modeOf(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestPgpass : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "rechnung" << "rechnung";
        QTest::newRow("colon") << "a:b" << "a\\:b";
        QTest::newRow("backslash") << "a\\b" << "a\\\\b";
        QTest::newRow("both at the ends") << ":x\\" << "\\:x\\\\";
        QTest::newRow("star stays") << "*" << "*";
        QTest::newRow("umlaut") << "Gärtner" << "Gärtner";
    }
    void escapes()
    {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(pgpass::escaped(field), written);
    }

    void placesTheLine_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray line = "server:5432:rechnung:anna:geheim\n";
        QTest::newRow("empty file") << QByteArray() << "geheim" << line;
        QTest::newRow("other lines kept, ours at the end")
            << QByteArray("# mine\nother:5432:db:bob:pw\n") << "geheim" << QByteArray("# mine\nother:5432:db:bob:pw\n") + line;
        QTest::newRow("last line without newline")
            << QByteArray("other:5432:db:bob:pw") << "geheim" << QByteArray("other:5432:db:bob:pw\n") + line;
        QTest::newRow("same connection replaced in place")
            << QByteArray("a:1:b:c:d\nserver:5432:rechnung:anna:alt\r\nz:1:y:x:w\n") << "geheim"
            << QByteArray("a:1:b:c:d\n") + line + "z:1:y:x:w\n";
        QTest::newRow("a later copy of the same connection goes")
            << QByteArray("server:5432:rechnung:anna:alt\nx:1:y:z:w\nserver:5432:rechnung:anna:älter\n") << "geheim"
            << line + "x:1:y:z:w\n";
        QTest::newRow("before a star line that would answer first")
            << QByteArray("*:*:*:anna:alle\nserver:5432:rechnung:anna:alt\n") << "geheim" << line + "*:*:*:anna:alle\n";
        QTest::newRow("an escaped star is no wildcard")
            << QByteArray("\\*:5432:rechnung:anna:x\n") << "geheim" << QByteArray("\\*:5432:rechnung:anna:x\n") + line;
        QTest::newRow("another port is another connection")
            << QByteArray("server:5433:rechnung:anna:x\n") << "geheim" << QByteArray("server:5433:rechnung:anna:x\n") + line;
        QTest::newRow("another user is another connection")
            << QByteArray("server:5432:rechnung:annab:x\n") << "geheim" << QByteArray("server:5432:rechnung:annab:x\n") + line;
        QTest::newRow("a comment naming the connection stays")
            << QByteArray("#server:5432:rechnung:anna:x\n") << "geheim" << QByteArray("#server:5432:rechnung:anna:x\n") + line;
        QTest::newRow("a line without password is passed over")
            << QByteArray("server:5432:rechnung:anna\n") << "geheim" << QByteArray("server:5432:rechnung:anna\n") + line;
        QTest::newRow("password with colon and backslash")
            << QByteArray() << "a:b\\c" << QByteArray("server:5432:rechnung:anna:a\\:b\\\\c\n");
        QTest::newRow("empty lines kept") << QByteArray("\n\n") << "geheim" << QByteArray("\n\n") + line;
    }
    void placesTheLine()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QString, password);
        QFETCH(QByteArray, expected);
        pgpass::Entry entry = Anna;
        entry.password = password;
        QCOMPARE(pgpass::withEntry(existing, entry), expected);
    }

    void matchesEscapedFields()
    {
        // A host and user with ':' in them: the old line is found through its escapes.
        const pgpass::Entry entry{QStringLiteral("fe80::1"), 5432, QStringLiteral("rech:nung"), QStringLiteral("a\\b"),
                                  QStringLiteral("neu")};
        const QByteArray line = "fe80\\:\\:1:5432:rech\\:nung:a\\\\b:neu\n";
        QCOMPARE(pgpass::withEntry("x:1:y:z:w\nfe80\\:\\:1:5432:rech\\:nung:a\\\\b:alt\n", entry), "x:1:y:z:w\n" + line);
    }

    void refusesALineBreak_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("user");
        QTest::newRow("in the password") << "ge\nheim" << "anna";
        QTest::newRow("carriage return in the user") << "geheim" << "an\rna";
    }
    void refusesALineBreak()
    {
        QFETCH(QString, password);
        QFETCH(QString, user);
        pgpass::Entry entry = Anna;
        entry.password = password;
        entry.user = user;
        QVERIFY(errorOf<EngineError>([&] { pgpass::withEntry("a:1:b:c:d\n", entry); }).contains(QLatin1String("Zeilenumbruch")));
    }

    void storesOwnerOnly_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("modeBefore");
        QTest::newRow("new file") << false << 0;
        QTest::newRow("file open to everyone") << true << 0644;
        QTest::newRow("file already the owner's") << true << 0600;
    }
    void storesOwnerOnly()
    {
        QFETCH(bool, exists);
        QFETCH(int, modeBefore);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sub/.pgpass"));
        const QByteArray before = "# Zugänge\nother:5432:db:bob:pw\n";
        if (exists) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
            f.close();
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(modeBefore)), 0);
        }
        pgpass::store(Anna, file);
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(bytesOf(file), (exists ? before : QByteArray()) + "server:5432:rechnung:anna:geheim\n");
        // Again with another password: the one line changes, nothing else.
        pgpass::Entry changed = Anna;
        changed.password = QStringLiteral("neu");
        pgpass::store(changed, file);
        QCOMPARE(bytesOf(file), (exists ? before : QByteArray()) + "server:5432:rechnung:anna:neu\n");
        QCOMPARE(modeOf(file), mode_t(0600));
    }

    void failureLeavesTheFile()
    {
        // A folder it cannot write a new file into: the file stays as it was.
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral(".pgpass"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("other:5432:db:bob:pw\n");
        f.close();
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString message = errorOf<EngineError>([&] { pgpass::store(Anna, file); });
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(message.startsWith(QStringLiteral("Das Kennwort kann nicht in '")), qPrintable(message));
        QCOMPARE(bytesOf(file), QByteArray("other:5432:db:bob:pw\n"));
    }

    void refusesWhatIsNoFile()
    {
        // A folder where the file should be: said so, and the folder is untouched.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral(".pgpass"));
        QVERIFY(QDir().mkpath(file + QStringLiteral("/drin")));
        const QString message = errorOf<EngineError>([&] { pgpass::store(Anna, file); });
        QVERIFY2(message.startsWith(QStringLiteral("Das Kennwort kann nicht in '")), qPrintable(message));
        QVERIFY(QFileInfo(file + QStringLiteral("/drin")).isDir());
    }

    void fileLibpqReads_data()
    {
        QTest::addColumn<QByteArray>("pgpassfile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named by PGPASSFILE") << QByteArray("/srv/zugang/pgpass") << "/srv/zugang/pgpass";
        QTest::newRow("in the home folder") << QByteArray() << QDir::homePath() + "/.pgpass";
    }
    void fileLibpqReads()
    {
        QFETCH(QByteArray, pgpassfile);
        QFETCH(QString, expected);
        const QByteArray before = qgetenv("PGPASSFILE");
        const bool had = qEnvironmentVariableIsSet("PGPASSFILE");
        if (pgpassfile.isEmpty())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", pgpassfile);
        const QString name = pgpass::fileName();
        if (had)
            qputenv("PGPASSFILE", before);
        else
            qunsetenv("PGPASSFILE");
        QCOMPARE(name, expected);
    }
};

QTEST_GUILESS_MAIN(TestPgpass)
#include "tst_pgpass.moc"

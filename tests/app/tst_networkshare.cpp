// A database file on a network share is refused with the way to a server,
// unless the program is started with --allow-network-file. No test machine
// has a share: tmpfs (/dev/shm) is declared one for the test.

#include "app/mainwindow.h"
#include "app/program.h"
#include "app/startdialog.h"
#include "data/networkfile.h"
#include "framework/messages.h"
#include "framework/settings.h"
#include "testdb.h"
#include "uitest.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using uitest::Boxes;

namespace {

constexpr quint32 TmpfsMagic = 0x01021994;
const QString ShareName = QStringLiteral("TMPFS-TEST");

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestNetworkShare : public QObject
{
    Q_OBJECT

private:
    testdb::Fixture m_local{QString::fromUtf8(testdb::StandardData)};
    std::unique_ptr<QTemporaryDir> m_share;
    QString m_shared; // a copy of the local database "on the share"

    QApplication &app() { return *qobject_cast<QApplication *>(QCoreApplication::instance()); }

    // The refusal's text, as the program words it for the shared file.
    static void checkRefusal(const QString &box, const QString &file)
    {
        for (const QString &part : {QStringLiteral("Die Datenbank '%1' liegt auf einem Netzlaufwerk (TMPFS-TEST)").arg(file),
                                    QStringLiteral("Datenbank-Server"), QStringLiteral("„Mehrere Arbeitsplätze“"),
                                    QStringLiteral("--allow-network-file")})
            QVERIFY2(box.contains(part), qPrintable(box + QStringLiteral("\n-- lacks: ") + part));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
            QSKIP("no /dev/shm on this machine");
        prepareApplication(app());
    }

    void init()
    {
        m_share = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/rechnung-share-XXXXXX"));
        QVERIFY(m_share->isValid());
        m_shared = m_share->filePath(QStringLiteral("rechungen.mdb"));
        QVERIFY(QFile::copy(m_local.file(), m_shared));
        networkfile::declareNetworkType(TmpfsMagic, ShareName);
        ProgramSettings().clear();
    }

    void cleanup()
    {
        networkfile::declareNetworkType(0);
        StartDialog::setHook({});
        setSaveFileHook({});
        m_share.reset();
    }

    void refusalNamesTheWayOut_data()
    {
        QTest::addColumn<bool>("onShare");
        QTest::addColumn<int>("networkFiles");
        QTest::addColumn<bool>("refused");
        QTest::newRow("share") << true << int(NetworkFiles::Refused) << true;
        QTest::newRow("share, allowed") << true << int(NetworkFiles::Allowed) << false;
        QTest::newRow("local disk") << false << int(NetworkFiles::Refused) << false;
        QTest::newRow("server") << false << int(NetworkFiles::Refused) << false;
    }
    void refusalNamesTheWayOut()
    {
        QFETCH(bool, onShare);
        QFETCH(int, networkFiles);
        QFETCH(bool, refused);
        const QString location = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("server")
                                     ? QStringLiteral("postgresql://anna@server/rechnung")
                                     : (onShare ? m_shared : m_local.file());
        const QString refusal = networkFileRefusal(location, NetworkFiles(networkFiles));
        QCOMPARE(!refusal.isEmpty(), refused);
        if (refused)
            checkRefusal(refusal, m_shared);
    }

    void programRefusesTheSharedFile()
    {
        const QByteArray before = bytesOf(m_shared);
        Program program;
        QString message;
        try {
            program.create(m_shared);
        } catch (const EngineError &e) {
            message = e.message();
        }
        checkRefusal(message, m_shared);
        QVERIFY(!program.mainWindow);
        // Not a byte written, no journal left beside it.
        QCOMPARE(bytesOf(m_shared), before);
        QCOMPARE(QDir(m_share->path()).entryList(QDir::Files), QStringList{QStringLiteral("rechungen.mdb")});
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "SHARED" stands for the shared file
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opened");
        QTest::newRow("file on a share") << QStringList{"SHARED"} << 1 << false;
        QTest::newRow("allowed") << QStringList{"--allow-network-file", "SHARED"} << 0 << true;
        QTest::newRow("allowed, named after the file") << QStringList{"SHARED", "--allow-network-file"} << 0 << true;
        QTest::newRow("two files") << QStringList{"--allow-network-file", "SHARED", "SHARED"} << 2 << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(bool, opened);
        arguments.replaceInStrings(QStringLiteral("SHARED"), m_shared);

        Boxes boxes;
        QString openedOn;
        // Runs once the windows wait for the user: notes what they show and
        // ends the run. Dropped with `context` when no run started its loop.
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<MainWindow *>(w); window && window->isVisible())
                    openedOn = window->data().connection.fileName();
            QCoreApplication::exit(0);
        });
        QCOMPARE(runProgram(app(), arguments), status);

        QCOMPARE(openedOn, opened ? m_shared : QString());
        if (status == 1) {
            QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::StartupError});
            checkRefusal(boxes.asked.value(0), m_shared);
        } else {
            QVERIFY2(!boxes.kinds.contains(BoxRequest::StartupError), qPrintable(boxes.asked.join(QLatin1Char('\n'))));
        }
    }

    void chooseOffersAnotherDatabase()
    {
        // The database used last lies on the share now: said why, and the start
        // dialog offers the way on; a local file then opens.
        ProgramSettings().setValue(QStringLiteral("datenbank/zuletzt"), m_shared);
        Boxes boxes;
        int asked = 0;
        StartDialog::setHook([&](const QString &) {
            ++asked;
            return StartDialog::OpenExisting;
        });
        setOpenFileHook([&](const QString &) -> std::optional<QString> { return m_local.file(); });
        const std::unique_ptr<Program> program = openChosenDatabase();
        setOpenFileHook({});
        QVERIFY(program);
        QCOMPARE(program->mainWindow->data().connection.fileName(), m_local.file());
        QCOMPARE(asked, 1);
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
        checkRefusal(boxes.asked.value(0), m_shared);
        QVERIFY(boxes.asked.value(0).contains(QStringLiteral("Bitte eine andere Datenbank öffnen oder eine neue anlegen.")));
    }

    void chooseAllowsTheSharedFileWhenAsked()
    {
        ProgramSettings().setValue(QStringLiteral("datenbank/zuletzt"), m_shared);
        Boxes boxes;
        StartDialog::setHook([](const QString &) { return StartDialog::Quit; });
        const std::unique_ptr<Program> program = openChosenDatabase(NetworkFiles::Allowed);
        QVERIFY(program);
        QCOMPARE(program->mainWindow->data().connection.fileName(), m_shared);
        QVERIFY2(boxes.asked.isEmpty(), qPrintable(boxes.asked.join(QLatin1Char('\n'))));
    }

    void newDatabaseIsNotMadeOnTheShare()
    {
        const QString target = m_share->filePath(QStringLiteral("neu.mdb"));
        Boxes boxes;
        QStringList steps{QStringLiteral("new"), QStringLiteral("quit")};
        StartDialog::setHook([&](const QString &) {
            return steps.takeFirst() == QLatin1String("new") ? StartDialog::CreateNew : StartDialog::Quit;
        });
        setSaveFileHook([&](const QString &) -> std::optional<QString> { return target; });
        QVERIFY(!openChosenDatabase());
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(boxes.kinds, QList<BoxRequest::Kind>{BoxRequest::Error});
        checkRefusal(boxes.asked.value(0), target);
    }
};

QTEST_MAIN(TestNetworkShare)
#include "tst_networkshare.moc"

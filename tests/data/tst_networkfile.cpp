// Which file system a database lies on. No test machine has a share, so a
// file in /dev/shm (tmpfs) stands in for one: the test declares tmpfs's
// number a network file system.

#include "data/networkfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr quint32 TmpfsMagic = 0x01021994;
const QString SharedMemory = QStringLiteral("/dev/shm");

} // namespace

class TestNetworkFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { networkfile::declareNetworkType(0); }

    void tellsTheFileSystem_data()
    {
        QTest::addColumn<bool>("onShm");      // the file lies in /dev/shm, else in the build's temporary folder
        QTest::addColumn<bool>("declared");   // tmpfs counts as a network file system
        QTest::addColumn<QString>("path");    // below the folder; "" for the folder itself
        QTest::addColumn<bool>("made");       // the path is made as a file first
        QTest::addColumn<QString>("expected");

        QTest::newRow("share, existing file") << true << true << "rechungen.mdb" << true << "TMPFS-TEST";
        QTest::newRow("share, file not made yet") << true << true << "neu/tiefer/rechungen.mdb" << false << "TMPFS-TEST";
        QTest::newRow("share, the folder itself") << true << true << "" << false << "TMPFS-TEST";
        QTest::newRow("share, relative path") << true << true << "./x/../rechungen.mdb" << true << "TMPFS-TEST";
        QTest::newRow("tmpfs undeclared is local") << true << false << "rechungen.mdb" << true << "";
        QTest::newRow("local disk, declared tmpfs") << false << true << "rechungen.mdb" << true << "";
        QTest::newRow("local disk") << false << false << "rechungen.mdb" << true << "";
    }
    void tellsTheFileSystem()
    {
        QFETCH(bool, onShm);
        QFETCH(bool, declared);
        QFETCH(QString, path);
        QFETCH(bool, made);
        QFETCH(QString, expected);

        if (onShm && !QFileInfo(SharedMemory).isDir())
            QSKIP("no /dev/shm on this machine");
        QTemporaryDir dir(onShm ? SharedMemory + QStringLiteral("/netfile-XXXXXX") : QDir::tempPath() + QStringLiteral("/netfile-XXXXXX"));
        QVERIFY(dir.isValid());
        // The build's own folder must not be tmpfs, or the local rows say nothing.
        if (!onShm && declared && QFileInfo(dir.path()).canonicalFilePath().startsWith(SharedMemory))
            QSKIP("the temporary folder is on tmpfs");
        if (declared)
            networkfile::declareNetworkType(TmpfsMagic, QStringLiteral("TMPFS-TEST"));
        const QString file = path.isEmpty() ? dir.path() : QDir::cleanPath(dir.filePath(path));
        if (made) {
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (path.startsWith(QLatin1String("./"))) {
            const QString before = QDir::currentPath();
            QDir::setCurrent(dir.path());
            const QString found = networkfile::networkFileSystem(path);
            QDir::setCurrent(before);
            QCOMPARE(found, expected);
        } else {
            QCOMPARE(networkfile::networkFileSystem(file), expected);
        }
    }

    void clearingTheDeclarationEndsIt()
    {
        if (!QFileInfo(SharedMemory).isDir())
            QSKIP("no /dev/shm on this machine");
        networkfile::declareNetworkType(TmpfsMagic, QStringLiteral("TMPFS-TEST"));
        QCOMPARE(networkfile::networkFileSystem(SharedMemory), QStringLiteral("TMPFS-TEST"));
        networkfile::declareNetworkType(0);
        QCOMPARE(networkfile::networkFileSystem(SharedMemory), QString());
    }

    void aLinkIsJudgedByWhereItLeads()
    {
        // A link on the local disk to a file on the share is a file on the share.
        if (!QFileInfo(SharedMemory).isDir())
            QSKIP("no /dev/shm on this machine");
        QTemporaryDir share(SharedMemory + QStringLiteral("/netfile-XXXXXX"));
        QTemporaryDir local;
        const QString target = share.filePath(QStringLiteral("rechungen.mdb"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString link = local.filePath(QStringLiteral("rechungen.mdb"));
        QVERIFY(QFile::link(target, link));
        networkfile::declareNetworkType(TmpfsMagic, QStringLiteral("TMPFS-TEST"));
        QCOMPARE(networkfile::networkFileSystem(link), QStringLiteral("TMPFS-TEST"));
    }
};

QTEST_GUILESS_MAIN(TestNetworkFile)
#include "tst_networkfile.moc"

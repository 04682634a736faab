#include "networkfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#if defined(Q_OS_LINUX)
#include <sys/vfs.h>
#endif

namespace networkfile {

namespace {

struct Kind
{
    quint32 magic;
    const char *name;
};

// The numbers of linux/magic.h, written out so that an older header lacking
// one still builds. FUSE counts as well: sshfs, gvfs's SMB mounts and
// rclone come through it, and a local FUSE disk can be opened with
// --allow-network-file.
constexpr std::array<Kind, 12> NetworkKinds{{
    {0x6969, "NFS"},
    {0x517B, "SMB"},
    {0xFF534D42, "CIFS"},
    {0xFE534D42, "SMB2"},
    {0x65735546, "FUSE"},
    {0x5346414F, "AFS"},
    {0x6B414653, "AFS"},
    {0x73757245, "CODA"},
    {0x564C, "NCP"},
    {0x01021997, "9P"},
    {0x00C36400, "CEPH"},
    // Shared by several machines on one disk: the same danger as a share.
    {0x7461636F, "OCFS2"},
}};

struct Declared
{
    quint32 magic = 0;
    QString name;
};

Declared &declared()
{
    static Declared d;
    return d;
}

// The path itself, or the nearest existing folder above it.
QString existingPath(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QString();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

QString networkFileSystem(const QString &path)
{
#if defined(Q_OS_LINUX)
    const QString existing = existingPath(path);
    if (existing.isEmpty())
        return QString();
    struct statfs fs {};
    if (::statfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return QString();
    // f_type is signed on some architectures: the kernel's numbers are 32 bits.
    const auto magic = quint32(fs.f_type);
    for (const Kind &kind : NetworkKinds)
        if (kind.magic == magic)
            return QString::fromLatin1(kind.name);
    if (declared().magic != 0 && declared().magic == magic)
        return declared().name;
#else
    Q_UNUSED(path);
#endif
    return QString();
}

void declareNetworkType(quint32 magic, const QString &name)
{
    declared() = Declared{magic, name};
}

} // namespace networkfile

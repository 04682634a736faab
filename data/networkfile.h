#pragma once

#include <QString>

// SQLite's locks only hold on a disk of this PC: over a network share two
// programs may both believe they have the file to themselves and damage it.
// The program asks the kernel which file system a database lies on before it
// opens it.
namespace networkfile {

// The name of the network file system `path` lies on ("NFS", "SMB", ...), or
// "" for one of this PC. A path that does not exist yet is judged by the
// nearest folder above it that does; one that cannot be looked at counts as local.
QString networkFileSystem(const QString &path);

// Tests have no share to hand: while set, the file system with the kernel's
// number `magic` counts as the network file system `name` as well. 0 clears it.
void declareNetworkType(quint32 magic, const QString &name = QString());

} // namespace networkfile

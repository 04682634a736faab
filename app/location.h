#pragma once

#include <QString>

// Where the data lives is a file path or a server's connection URI
// ("postgresql://anna@server/rechnung"). A path is made absolute before it is
// shown or kept; a URI is never taken for a path, and a password written
// into it is neither shown nor kept.

// For the user's eyes: a file's absolute path in the system's notation, a
// URI without its password.
QString shownLocation(const QString &location);

// For the settings, to be opened again from any folder: a file's absolute
// path, a URI without its password.
QString keptLocation(const QString &location);


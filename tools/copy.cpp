#include "commandline.h"
#include "commands.h"
#include "output.h"

#include "data/databasecopy.h"
#include "data/engine.h"
#include "data/newdatabase.h"

#include <QFileInfo>

namespace {

std::unique_ptr<Database> openSource(const QString &source)
{
    if (!isServerLocation(source)) {
        const QFileInfo info(source);
        if (!info.exists())
            throw Failure{QStringLiteral("Die Datei %1 wurde nicht gefunden").arg(shown(source))};
        if (info.isDir())
            throw Failure{QStringLiteral("%1 ist ein Ordner und keine Datenbankdatei").arg(shown(source))};
    }
    return openForReading(source);
}

} // namespace

// A whole database into a new file or an empty server database, or from a
// server into a file: from one consistent moment of the source, in one go.
int runCopy(CommandLine &commandLine)
{
    commandLine.setDescription(QStringLiteral(
        "Kopiert die ganze Datenbank QUELLE nach ZIEL, jede Tabelle und jede Zeile mit ihren Nummern, als einen in "
        "sich stimmigen Stand, auch während andere Arbeitsplätze schreiben. QUELLE und ZIEL sind je eine "
        "Datenbankdatei oder die Adresse einer Datenbank auf einem Datenbank-Server "
        "(postgresql://BENUTZER@SERVER/DATENBANK). Eine Zieldatei darf es noch nicht geben; eine Datenbank auf dem "
        "Server muss leer sein. Bricht die Kopie ab, bleibt das Ziel, wie es war."));
    commandLine.addArgument(QStringLiteral("QUELLE"), QStringLiteral("die Datenbankdatei oder die Adresse auf dem Server"));
    commandLine.addArgument(QStringLiteral("ZIEL"), QStringLiteral("die neue Datei oder die leere Datenbank auf dem Server"));
    if (!commandLine.parse())
        return ExitOk;
    const QString source = commandLine.file();
    const QString target = commandLine.target();

    std::unique_ptr<Database> from = openSource(source);
    databasecopy::Copied copied;
    if (isServerLocation(target)) {
        std::unique_ptr<Database> to = openDatabase(target);
        copied = databasecopy::copy(*from, *to);
    } else {
        // Built under a name of its own and renamed when complete, as every
        // new file is: an interrupted copy leaves no file that looks finished.
        newdb::NewDatabase made(target);
        copied = databasecopy::copy(*from, made.connection());
        made.finish();
    }
    printLine(stdout, QStringLiteral("Datenbank %1 nach %2 kopiert: %3 Tabellen, %4 Zeilen.")
                          .arg(shownLocation(source), shownLocation(target))
                          .arg(copied.tables)
                          .arg(copied.rows));
    return ExitOk;
}

#pragma once

#include "app/mainwindow.h"

#include <memory>

class QApplication;

// Whether a database file on a network share may be opened (the command
// line's --allow-network-file).
enum class NetworkFiles { Refused, Allowed };

// The reason a database file is not opened because it lies on a network
// share, "" when it may be opened: a server's URI, a file of this PC, or any
// file under NetworkFiles::Allowed.
QString networkFileRefusal(const QString &location, NetworkFiles networkFiles);

// Every window of the program, created in start-up order and destroyed in
// the reverse order, the main window (which owns the data) last.
struct Program
{
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AboutBox> about;
    std::unique_ptr<InvoiceReport> invoiceReport;
    std::unique_ptr<DeliveryNoteReport> deliveryNoteReport;
    std::unique_ptr<InvoiceEditor> invoiceEditor;
    std::unique_ptr<CustomerDialog> customerDialog;
    std::unique_ptr<CustomerSearch> customerSearch;
    std::unique_ptr<DeliveryNoteEditor> deliveryNoteEditor;

    Program();
    ~Program();
    // Opens the data (a file, or a server's URI) and creates the windows;
    // throws AppError when the data cannot be opened, a file on a network
    // share among them unless it is allowed.
    void create(const QString &databaseFile = DatabaseFileName, NetworkFiles networkFiles = NetworkFiles::Refused);
};

// Application-wide settings that do not depend on the data: fonts, the
// user's number separators and their watcher, the window icon.
void prepareApplication(QApplication &app);

// The separators of the user's regional settings: what a new file names as
// its own, and what a file that names none is read with. Read from the
// system by prepareApplication and again on every locale change. Tests put
// theirs in place of the system's, so that none depends on the machine's locale.
Separators userSeparators();
void setUserSeparators(const Separators &separators);

// `Rechnung --choose`, as the desktop menu starts the program, up to the
// moment the windows exist: the database used last, or the one the user opens
// or makes in the start dialog, or the server it connects to. A database that
// cannot be opened is said why and the dialog offered again, so this start
// never ends in a start-up error. nullptr when the user ends the program there.
std::unique_ptr<Program> openChosenDatabase(NetworkFiles networkFiles = NetworkFiles::Refused);

enum class AccessOffer { NotAccess, Declined, Imported, Failed };
// An Access file in place of the database: asks whether to bring it over
// and does so, keeping the Access file as NAME.access.mdb beside it and
// showing the report. Failed: the error box has been shown and the Access
// file is back under its own name.
AccessOffer offerAccessImport(const QString &file);

// Start-up to shutdown: returns the exit status (1 after a start-up error,
// 2 after a command line it does not understand).
// `Rechnung [FILE | URI]`: FILE, or the server database the URI names
// ("postgresql://server/rechnung"), instead of "rechungen.mdb" in the
// working directory.
// `Rechnung --choose`: the database used last, or the start dialog.
// `--allow-network-file` before either opens a file on a network share.
int runProgram(QApplication &app);
// The same with the arguments after the program's name.
int runProgram(QApplication &app, const QStringList &arguments);

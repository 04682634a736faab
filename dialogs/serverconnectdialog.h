#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Where a database server is, as the user names it.
struct ServerAddress
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
};

// The connection URI libpq reads ("postgresql://anna@server/rechnung"): user,
// host and database percent-encoded, the port only when it is not the usual
// one, and never a password.
QString serverUri(const ServerAddress &address);
// The parts of such a URI, to offer them again; nothing for one the dialog
// could not have made (several hosts, parameters, a password).
std::optional<ServerAddress> serverAddressOf(const QString &uri);

// The start dialog's "Mit Datenbank-Server verbinden ...": server, port,
// database, user and password, a trial connection, and on "OK" the URI the
// program opens. A password is handed to libpq for this run; with
// "Kennwort merken" it also goes into libpq's own password file. The
// program's settings never see it.
class ServerConnectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServerConnectDialog(QWidget *parent = nullptr);
    // A password handed over for a trial and then given up goes again.
    ~ServerConnectDialog() override;

    // Shows the dialog, filled in from `proposal` (the server used last)
    // when it is a URI the dialog makes, and waits: the URI to open, nothing
    // on "Abbrechen".
    static std::optional<QString> ask(const QString &proposal = QString(), QWidget *parent = nullptr);
    // While set, no dialog opens and the hook answers. UI tests use it.
    using Hook = std::function<std::optional<QString>(const QString &proposal)>;
    static void setHook(Hook hook);
    // What "Verbindung testen" does with the URI: open the database and close
    // it again; throws EngineError with the engine's message. Tests put a
    // server of their own in its place; an empty one restores the engine.
    using Probe = std::function<void(const QString &uri)>;
    static void setProbe(Probe probe);

    ServerAddress address() const;
    void setAddress(const ServerAddress &address);
    QString uri() const;

    // "Verbindung testen": the engine's message in the error box, or that the
    // connection works. True when it does.
    bool testConnection();
    // "OK": the fields checked, the password handed over (and remembered when
    // asked), then the dialog closes; on a failure the box says why and the
    // dialog stays with everything typed.
    void accept() override;

    QLineEdit *serverEdit = nullptr;
    QSpinBox *portSpin = nullptr;
    QLineEdit *databaseEdit = nullptr;
    QLineEdit *userEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QCheckBox *rememberPasswordCheck = nullptr;
    QPushButton *testConnectionButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    // A missing field is said and gets the focus; false then.
    bool fieldsComplete();
    // libpq reads the typed password from the environment of this process;
    // an empty field leaves what the environment had before.
    void handOverPassword();
    void restorePassword();

    QByteArray m_passwordBefore;
    bool m_hadPasswordBefore = false;
    bool m_accepted = false;
};

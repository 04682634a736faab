#include "dialogs/serverconnectdialog.h"

#include "data/engine.h"
#include "data/pgpass.h"
#include "framework/apptitle.h"
#include "framework/messages.h"
#include "framework/widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int UsualPort = 5432;
const char PasswordVariable[] = "PGPASSWORD";

ServerConnectDialog::Hook &hook()
{
    static ServerConnectDialog::Hook h;
    return h;
}

ServerConnectDialog::Probe &probe()
{
    static ServerConnectDialog::Probe p;
    return p;
}

// A connection may take as long as the network's time-out: the same wait
// cursor as for another program's lock says the program has not hung.
class Waiting
{
public:
    Waiting()
    {
        if (Database::busyHook())
            Database::busyHook()(true);
    }
    ~Waiting()
    {
        if (Database::busyHook())
            Database::busyHook()(false);
    }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;
};

QString encoded(const QString &part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

} // namespace

QString serverUri(const ServerAddress &address)
{
    const QString host = address.host.trimmed();
    // An IPv6 address keeps its colons inside brackets, as URIs write it.
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : encoded(host);
    QString uri = QStringLiteral("postgresql://");
    if (!address.user.isEmpty())
        uri += encoded(address.user) + QLatin1Char('@');
    uri += hostPart;
    if (address.port != UsualPort)
        uri += QLatin1Char(':') + QString::number(address.port);
    uri += QLatin1Char('/') + encoded(address.database.trimmed());
    return uri;
}

std::optional<ServerAddress> serverAddressOf(const QString &uri)
{
    if (!isServerLocation(uri))
        return std::nullopt;
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment() || url.host().isEmpty())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return ServerAddress{url.host(QUrl::FullyDecoded), url.port(UsualPort), path.mid(1), url.userName(QUrl::FullyDecoded)};
}

ServerConnectDialog::ServerConnectDialog(QWidget *parent)
    : QDialog(parent), m_passwordBefore(qgetenv(PasswordVariable)), m_hadPasswordBefore(qEnvironmentVariableIsSet(PasswordVariable))
{
    setObjectName(QStringLiteral("serverConnectDialog"));
    setWindowTitle(QStringLiteral("Mit Datenbank-Server verbinden"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    const auto edit = [&](const char *name, const QString &label, const QString &accessible, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        e->setMinimumWidth(240);
        form->addRow(label, e);
        return e;
    };
    serverEdit = edit("serverEdit", QStringLiteral("&Server:"), QStringLiteral("Server"), QString());
    portSpin = new QSpinBox(this);
    portSpin->setObjectName(QStringLiteral("portSpin"));
    portSpin->setAccessibleName(QStringLiteral("Port"));
    portSpin->setRange(1, 65535);
    portSpin->setValue(UsualPort);
    form->addRow(QStringLiteral("&Port:"), portSpin);
    databaseEdit = edit("databaseEdit", QStringLiteral("&Datenbank:"), QStringLiteral("Datenbank"), QStringLiteral("rechnung"));
    userEdit = edit("userEdit", QStringLiteral("&Benutzer:"), QStringLiteral("Benutzer"), QString());
    passwordEdit = edit("passwordEdit", QStringLiteral("&Kennwort:"), QStringLiteral("Kennwort"), QString());
    passwordEdit->setEchoMode(QLineEdit::Password);
    rememberPasswordCheck = new QCheckBox(QStringLiteral("Kennwort merken"), this);
    rememberPasswordCheck->setObjectName(QStringLiteral("rememberPasswordCheck"));
    rememberPasswordCheck->setToolTip(QStringLiteral("Das Kennwort wird in der Kennwort-Datei des Datenbank-Servers "
                                                     "gespeichert (%1), nur für Sie lesbar.")
                                          .arg(QDir::toNativeSeparators(pgpass::fileName())));
    form->addRow(QString(), rememberPasswordCheck);

    auto *buttons = new QHBoxLayout;
    layout->addSpacing(8);
    layout->addLayout(buttons);
    const auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    testConnectionButton = button("testConnectionButton", QStringLiteral("Verbindung testen"));
    testConnectionButton->setAutoDefault(false);
    buttons->addStretch();
    okButton = button("okButton", QStringLiteral("OK"));
    okButton->setDefault(true);
    cancelButton = button("cancelButton", QStringLiteral("Abbrechen"));
    cancelButton->setAutoDefault(false);
    connect(testConnectionButton, &QPushButton::clicked, this, [this] { testConnection(); });
    connect(okButton, &QPushButton::clicked, this, &ServerConnectDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    serverEdit->setFocus();
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ServerConnectDialog::~ServerConnectDialog()
{
    if (!m_accepted)
        restorePassword();
}

std::optional<QString> ServerConnectDialog::ask(const QString &proposal, QWidget *parent)
{
    if (hook())
        return hook()(proposal);
    ServerConnectDialog dialog(parent);
    if (const std::optional<ServerAddress> last = serverAddressOf(proposal)) {
        dialog.setAddress(*last);
        // What is missing is the password, if anything.
        dialog.passwordEdit->setFocus();
    }
    centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.uri();
}

void ServerConnectDialog::setHook(Hook h) { hook() = std::move(h); }

void ServerConnectDialog::setProbe(Probe p) { probe() = std::move(p); }

ServerAddress ServerConnectDialog::address() const
{
    return ServerAddress{serverEdit->text().trimmed(), portSpin->value(), databaseEdit->text().trimmed(), userEdit->text().trimmed()};
}

void ServerConnectDialog::setAddress(const ServerAddress &a)
{
    serverEdit->setText(a.host);
    portSpin->setValue(a.port);
    databaseEdit->setText(a.database);
    userEdit->setText(a.user);
}

QString ServerConnectDialog::uri() const { return serverUri(address()); }

bool ServerConnectDialog::fieldsComplete()
{
    const struct
    {
        QLineEdit *edit;
        const char *message;
    } required[] = {{serverEdit, "Bitte den Server angeben."},
                    {databaseEdit, "Bitte die Datenbank angeben."},
                    {userEdit, "Bitte den Benutzer angeben."}};
    for (const auto &r : required) {
        if (r.edit->text().trimmed().isEmpty()) {
            showErrorBox(QString::fromUtf8(r.message));
            r.edit->setFocus();
            return false;
        }
    }
    return true;
}

void ServerConnectDialog::handOverPassword()
{
    if (passwordEdit->text().isEmpty())
        restorePassword();
    else
        qputenv(PasswordVariable, passwordEdit->text().toUtf8());
}

void ServerConnectDialog::restorePassword()
{
    if (m_hadPasswordBefore)
        qputenv(PasswordVariable, m_passwordBefore);
    else
        qunsetenv(PasswordVariable);
}

bool ServerConnectDialog::testConnection()
{
    if (!fieldsComplete())
        return false;
    const QString location = uri();
    handOverPassword();
    const bool connected = guarded([&] {
        Waiting waiting;
        if (probe())
            probe()(location);
        else
            openDatabase(location)->close();
    });
    if (connected)
        showMessage(QStringLiteral("Die Verbindung zur Datenbank '%1' funktioniert.").arg(location));
    return connected;
}

void ServerConnectDialog::accept()
{
    if (!fieldsComplete())
        return;
    const ServerAddress a = address();
    const bool stored = guarded([&] {
        if (rememberPasswordCheck->isChecked() && !passwordEdit->text().isEmpty())
            // libpq looks a socket folder's password up under "localhost".
            pgpass::store(pgpass::Entry{a.host.startsWith(QLatin1Char('/')) ? QStringLiteral("localhost") : a.host, a.port,
                                        a.database, a.user, passwordEdit->text()});
    });
    if (!stored)
        return;
    handOverPassword();
    m_accepted = true;
    QDialog::accept();
}

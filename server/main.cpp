// scrivel-server: the sync server of ScrivelBar. Configured by a file (--config) and by the
// environment (SCRIVEL_SERVER_*), logs one JSON line per request to standard error, and stops
// gracefully on SIGTERM or SIGINT (running requests finish first).
#include "ServerConfig.h"
#include "Storage.h"
#include "SyncServer.h"
#include "base/AppInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <thread>

#include <pthread.h>

namespace {

const char *const kHelp = R"(Usage: scrivel-server [--config FILE] [COMMAND]

Without a command the server runs until SIGTERM or SIGINT.

Commands:
  user add EMAIL      create an account (for sign-in with a token instead of Google)
  token EMAIL         print a new session token for that account, for headless devices
                      and scripts (scrivel sync with SCRIVEL_TOKEN set)

Options:
  --config FILE       read key = value settings from FILE (the environment still wins)
  --init              print a commented starter configuration file
  --version           print the version
  -h, --help          show this help

Environment (each key of the configuration file also works as SCRIVEL_SERVER_<KEY>):
  SCRIVEL_SERVER_LISTEN    address:port to listen on (default 127.0.0.1:8787)
  SCRIVEL_SERVER_DATA      data folder (default ~/.local/share/scrivel-server)
  SCRIVEL_SERVER_DATABASE  "sqlite" (default, a file in the data folder) or a
                           postgresql://user:password@host:port/dbname address

Exit status: 0 done, 1 failure, 2 bad usage.
)";

void log(const char *level, const QString &message)
{
    const QJsonObject line { { QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
                             { QStringLiteral("level"), QString::fromLatin1(level) },
                             { QStringLiteral("message"), message } };
    std::fprintf(stderr, "%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
}

int usage(const QString &message)
{
    std::fprintf(stderr, "scrivel-server: %s (see scrivel-server --help)\n", message.toUtf8().constData());
    return 2;
}

int failure(const QString &message)
{
    std::fprintf(stderr, "scrivel-server: %s\n", message.toUtf8().constData());
    return 1;
}

QString normalEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool plausibleEmail(const QString &email)
{
    const qsizetype at = email.indexOf(u'@');
    return at > 0 && at < email.size() - 1 && email.size() <= 254 && !email.contains(u' ');
}

} // namespace

int main(int argc, char *argv[])
{
    // Signals are taken by one waiting thread; every other thread (Qt's, the HTTP workers)
    // inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scrivel-server"));
    QCoreApplication::setApplicationVersion(AppInfo::version());

    QStringList args = app.arguments().mid(1);
    QString configFile;
    QStringList command;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == u"-h" || arg == u"--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == u"--version") {
            std::printf("scrivel-server %s\n", AppInfo::version().toUtf8().constData());
            return 0;
        }
        if (arg == u"--init") {
            std::fputs(ServerConfig::starterFile().toUtf8().constData(), stdout);
            return 0;
        }
        if (arg == u"--config") {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("--config needs a file"));
            configFile = args.at(++i);
        } else if (arg.startsWith(QStringLiteral("--config="))) {
            configFile = arg.mid(9);
        } else if (arg.startsWith(u'-')) {
            return usage(QStringLiteral("unknown option ") + arg);
        } else {
            command << arg;
        }
    }

    auto config = ServerConfig::load(configFile, QProcessEnvironment::systemEnvironment());
    if (!config)
        return failure(config.error());

    if (!command.isEmpty() && command.first() != u"serve") {
        const bool add = command.size() == 3 && command.at(0) == u"user" && command.at(1) == u"add";
        const bool token = command.size() == 2 && command.at(0) == u"token";
        if (!add && !token)
            return usage(QStringLiteral("unknown command ") + command.join(u' '));
        const QString email = normalEmail(command.last());
        if (!plausibleEmail(email))
            return usage(QStringLiteral("'%1' is not an e-mail address").arg(command.last()));
        auto storage = Storage::open(*config);
        if (!storage)
            return failure(storage.error());
        if (add) {
            auto account = (*storage)->createAccount(email);
            if (!account)
                return failure(account.error().message);
            std::printf("%s\n", account->id.toUtf8().constData());
            return 0;
        }
        auto account = (*storage)->accountByEmail(email);
        if (!account)
            return failure(account.error().message);
        if (!*account)
            return failure(QStringLiteral("no account %1 (create it with: scrivel-server user add %1)").arg(email));
        const double expires = double(QDateTime::currentMSecsSinceEpoch()) + config->sessionDays * 86400000.0;
        auto session = (*storage)->createSession((*account)->id, QStringLiteral("scrivel-server token"), expires);
        if (!session)
            return failure(session.error().message);
        std::printf("%s\n", session->toUtf8().constData());
        return 0;
    }

    auto storage = Storage::open(*config);
    if (!storage)
        return failure(storage.error());
    const QString engine = (*storage)->engineName();
    SyncServer server(*config, std::move(*storage));
    auto port = server.bind();
    if (!port)
        return failure(port.error());
    log("info", QStringLiteral("scrivel-server %1 listening on %2 (%3, data in %4)")
                    .arg(AppInfo::version(), server.address(), engine, config->dataDir));

    std::thread waiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        log("info", QStringLiteral("stopping on signal %1: finishing running requests").arg(signal));
        server.stop();
    });
    waiter.detach();
    server.serve();
    log("info", QStringLiteral("stopped"));
    return 0;
}

#include "ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

namespace {

enum class Type { Text, Listen, Integer, Size, Flag };

struct Key
{
    const char *name;
    Type type;
    const char *help;
    std::function<void *(ServerConfig &)> field;
};

template<typename T> std::function<void *(ServerConfig &)> at(T ServerConfig::*member)
{
    return [member](ServerConfig &c) -> void * { return &(c.*member); };
}

// The one table of keys: parsing, the starter file and the environment names all come from it.
const std::vector<Key> &keys()
{
    static const std::vector<Key> table = {
        { "listen", Type::Listen, "Address and port to listen on (put a TLS proxy in front for the internet).", nullptr },
        { "data", Type::Text, "Folder for the SQLite database, media files and feedback (default: ~/.local/share/scrivel-server).", at(&ServerConfig::dataDir) },
        { "database", Type::Text, "\"sqlite\" (a file in the data folder) or postgresql://user:password@host:5432/dbname", at(&ServerConfig::database) },
        { "public_url", Type::Text, "Address users reach, for share and dashboard links (default: http:// + listen).", at(&ServerConfig::publicUrl) },
        { "threads", Type::Integer, "Worker threads (each holds one database connection and one open client connection).", at(&ServerConfig::threads) },
        { "signup", Type::Flag, "Whether Google sign-in may create new accounts (true/false).", at(&ServerConfig::signup) },
        { "google_client_id", Type::Text, "OAuth client of a Google Cloud project (desktop app type); empty: no Google sign-in.", at(&ServerConfig::googleClientId) },
        { "google_client_secret", Type::Text, "That client's secret (prefer the environment for it).", at(&ServerConfig::googleClientSecret) },
        { "google_token_endpoint", Type::Text, "Where codes are exchanged.", at(&ServerConfig::googleTokenEndpoint) },
        { "google_userinfo_endpoint", Type::Text, "Asked for the e-mail when the ID token lacks it.", at(&ServerConfig::googleUserinfoEndpoint) },
        { "google_issuer", Type::Text, "The issuer an ID token must name.", at(&ServerConfig::googleIssuer) },
        { "terms_url", Type::Text, "Terms users accept at sign-up (default: this server's /terms page).", at(&ServerConfig::termsUrl) },
        { "terms_version", Type::Text, "Version label of those terms.", at(&ServerConfig::termsVersion) },
        { "telemetry", Type::Text, "Usage telemetry of the apps: off, optional (the user chooses) or required.", at(&ServerConfig::telemetry) },
        { "beta", Type::Flag, "Accounts take part in the beta.", at(&ServerConfig::beta) },
        { "session_days", Type::Integer, "Days a session token stays valid.", at(&ServerConfig::sessionDays) },
        { "media_quota", Type::Size, "Media storage per account (K, M, G suffixes).", at(&ServerConfig::mediaQuota) },
        { "media_max_file", Type::Size, "Largest media file.", at(&ServerConfig::mediaMaxFile) },
        { "notes_quota", Type::Size, "Note text per account.", at(&ServerConfig::notesQuota) },
        { "max_json_body", Type::Size, "Largest JSON request (a sync push).", at(&ServerConfig::maxJsonBody) },
        { "max_feedback_body", Type::Size, "Largest feedback form with its picture and diagnostics.", at(&ServerConfig::maxFeedbackBody) },
        { "max_telemetry_body", Type::Size, "Largest telemetry upload.", at(&ServerConfig::maxTelemetryBody) },
        { "rate_limit", Type::Integer, "Requests a minute per account (and per address without one).", at(&ServerConfig::rateLimit) },
        { "sync_page_size", Type::Integer, "Notes per sync answer before the client is told there is more.", at(&ServerConfig::syncPageSize) },
    };
    return table;
}

QString defaultValue(const Key &key)
{
    ServerConfig defaults;
    if (key.type == Type::Listen)
        return defaults.listenHost + u':' + QString::number(defaults.listenPort);
    void *field = key.field(defaults);
    switch (key.type) {
    case Type::Text:
        return *static_cast<QString *>(field);
    case Type::Integer:
        return QString::number(*static_cast<int *>(field));
    case Type::Size: {
        const qint64 bytes = *static_cast<qint64 *>(field);
        if (bytes % (1024LL * 1024 * 1024) == 0)
            return QString::number(bytes / (1024LL * 1024 * 1024)) + u'G';
        if (bytes % (1024LL * 1024) == 0)
            return QString::number(bytes / (1024LL * 1024)) + u'M';
        return QString::number(bytes);
    }
    case Type::Flag:
        return *static_cast<bool *>(field) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Listen:
        break;
    }
    return {};
}

QString environmentName(const Key &key)
{
    return QStringLiteral("SCRIVEL_SERVER_") + QString::fromLatin1(key.name).toUpper();
}

std::expected<void, QString> apply(ServerConfig &config, const Key &key, const QString &raw,
                                   const QString &where)
{
    const QString value = raw.trimmed();
    const auto bad = [&](const QString &why) {
        return std::unexpected(QStringLiteral("%1: %2 %3").arg(where, QString::fromLatin1(key.name), why));
    };
    switch (key.type) {
    case Type::Listen: {
        const qsizetype colon = value.lastIndexOf(u':');
        bool ok = false;
        const uint port = colon > 0 ? value.mid(colon + 1).toUInt(&ok) : 0;
        if (!ok || port > 65535)
            return bad(QStringLiteral("must be address:port"));
        QString host = value.left(colon);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        config.listenHost = host;
        config.listenPort = quint16(port);
        return {};
    }
    case Type::Text:
        *static_cast<QString *>(key.field(config)) = value;
        return {};
    case Type::Integer: {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok || number < 1)
            return bad(QStringLiteral("must be a positive number"));
        *static_cast<int *>(key.field(config)) = number;
        return {};
    }
    case Type::Size: {
        const qint64 bytes = parseSize(value);
        if (bytes < 0)
            return bad(QStringLiteral("must be a size such as 512, 64K, 10M or 1G"));
        *static_cast<qint64 *>(key.field(config)) = bytes;
        return {};
    }
    case Type::Flag: {
        const QString lower = value.toLower();
        if (lower == u"true" || lower == u"yes" || lower == u"on" || lower == u"1")
            *static_cast<bool *>(key.field(config)) = true;
        else if (lower == u"false" || lower == u"no" || lower == u"off" || lower == u"0")
            *static_cast<bool *>(key.field(config)) = false;
        else
            return bad(QStringLiteral("must be true or false"));
        return {};
    }
    }
    return {};
}

const Key *findKey(const QString &name)
{
    for (const Key &key : keys())
        if (name == QLatin1String(key.name))
            return &key;
    return nullptr;
}

} // namespace

qint64 parseSize(const QString &text)
{
    QString value = text.trimmed().toUpper();
    if (value.endsWith(u'B'))
        value.chop(1);
    qint64 unit = 1;
    if (value.endsWith(u'K'))
        unit = 1024;
    else if (value.endsWith(u'M'))
        unit = 1024LL * 1024;
    else if (value.endsWith(u'G'))
        unit = 1024LL * 1024 * 1024;
    if (unit > 1)
        value.chop(1);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < 0 || number > (qint64(1) << 50) / unit)
        return -1;
    return number * unit;
}

std::expected<ServerConfig, QString> ServerConfig::load(const QString &file,
                                                        const QProcessEnvironment &environment)
{
    ServerConfig config;
    if (!file.isEmpty()) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::unexpected(QStringLiteral("cannot read %1: %2").arg(file, input.errorString()));
        int number = 0;
        for (const QString &rawLine : QString::fromUtf8(input.readAll()).split(u'\n')) {
            ++number;
            const QString line = rawLine.trimmed();
            if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
                continue;
            const QString where = QStringLiteral("%1:%2").arg(file).arg(number);
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 1)
                return std::unexpected(where + QStringLiteral(": expected key = value"));
            const QString name = line.left(equals).trimmed();
            const Key *key = findKey(name);
            if (!key)
                return std::unexpected(where + QStringLiteral(": unknown key ") + name);
            if (auto applied = apply(config, *key, line.mid(equals + 1), where); !applied)
                return std::unexpected(applied.error());
        }
    }
    for (const Key &key : keys()) {
        const QString name = environmentName(key);
        if (environment.contains(name))
            if (auto applied = apply(config, key, environment.value(name), name); !applied)
                return std::unexpected(applied.error());
    }
    if (config.dataDir.isEmpty())
        config.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/scrivel-server");
    config.dataDir = QDir(config.dataDir).absolutePath();
    if (config.telemetry != u"off" && config.telemetry != u"optional" && config.telemetry != u"required")
        return std::unexpected(QStringLiteral("telemetry must be off, optional or required"));
    if (config.database != u"sqlite" && !config.isPostgres())
        return std::unexpected(QStringLiteral("database must be \"sqlite\" or a postgresql:// address"));
    if (!config.publicUrl.isEmpty()) {
        const QUrl url(config.publicUrl, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            return std::unexpected(QStringLiteral("public_url must be an http or https address"));
    }
    return config;
}

QString ServerConfig::publicBase() const
{
    QString base = publicUrl;
    if (base.isEmpty()) {
        const QString host = listenHost.contains(u':') ? u'[' + listenHost + u']' : listenHost;
        base = QStringLiteral("http://%1:%2").arg(host).arg(listenPort);
    }
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString ServerConfig::starterFile()
{
    QString text = QStringLiteral(
        "# scrivel-server configuration. Start it with: scrivel-server --config FILE\n"
        "# Every key may also come from the environment as SCRIVEL_SERVER_<KEY> (upper case);\n"
        "# the environment wins over this file. Remove the '#' of a line to change it.\n");
    for (const Key &key : keys()) {
        text += QStringLiteral("\n# %1\n# (environment: %2)\n#%3 = %4\n")
                    .arg(QString::fromUtf8(key.help), environmentName(key),
                         QString::fromLatin1(key.name), defaultValue(key));
    }
    return text;
}

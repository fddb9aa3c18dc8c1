#include "store/dbsettings.h"

#include <QSettings>

namespace DbSettings {

namespace {
QVariant settingValue(const QString& key)
{
    const QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
    return settings.value(key);
}

QString stringSetting(const QString& key, const QString& fallback)
{
    const QString v = settingValue(key).toString();
    return v.isEmpty() ? fallback : v;
}

int portSetting(const QString& key, int fallback)
{
    bool ok = false;
    const int v = settingValue(key).toInt(&ok);
    return ok && v > 0 && v < 65536 ? v : fallback;
}
} // namespace

int localPort()
{
    bool ok = false;
    const int env = qEnvironmentVariableIntValue(EnvLocalPort, &ok);
    if (ok && env > 0 && env < 65536)
        return env;
    return portSetting(KeyLocalPort, LocalPortDefault);
}

QString localPassword()
{
    return stringSetting(KeyLocalPassword, LocalPasswordDefault);
}

QString cloudHost(const QString& buildLabel)
{
    if (buildLabel == QLatin1String("norva-production-01"))
        return stringSetting(KeyCloudHostProduction, CloudHostProductionDefault);
    return stringSetting(KeyCloudHostOther, CloudHostOtherDefault);
}

int cloudPort()
{
    return portSetting(KeyCloudPort, CloudPortDefault);
}

QString cloudSchema()
{
    return stringSetting(KeyCloudSchema, CloudSchemaDefault);
}

QString cloudUser(const QString& login)
{
    return stringSetting(KeyCloudUser, login);
}

QString cloudPassword(const QString& credential)
{
    return stringSetting(KeyCloudPassword, credential);
}

QUrl connectivityTestUrl()
{
    return QUrl(stringSetting(KeyConnectivityTestUrl, ConnectivityTestUrlDefault));
}

QString fileKeyText()
{
    return stringSetting(KeyFileKeyText, FileKeyTextDefault);
}

} // namespace DbSettings

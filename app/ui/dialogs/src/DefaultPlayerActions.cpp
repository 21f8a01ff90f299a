#include <uidialogs/DefaultPlayerActions.h>

#include <appcore/DefaultCdPlayer.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace {
DefaultPlayerPaths Paths()
{
    const QString dir = QCoreApplication::applicationDirPath();
    DefaultPlayerPaths p = DefaultPlayerPathsFromEnvironment((dir + QStringLiteral("/Trovast")).toStdString());
    const QString icon = dir + QStringLiteral("/../share/icons/hicolor/256x256/apps/trovast.png");
    if (QFileInfo::exists(icon)) p.icon = QFileInfo(icon).canonicalFilePath().toStdString();
    return p;
}
}  // namespace

int RegisterDefaultPlayer(const CSettings& settings) { return CDefaultCdPlayer(settings, Paths()).Register(); }
int RestorePreviousPlayer(const CSettings& settings) { return CDefaultCdPlayer(settings, Paths()).Restore(); }

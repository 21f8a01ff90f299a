// Writes the program's icon in the hicolor sizes: <dir>/<N>x<N>/apps/trovast.png.
#include "AppIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

// Renders the icon once per size and stops at the first folder or file that fails, leaving earlier
// sizes on disk; exits 2 on wrong usage, 1 on failure.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: trovast-make-icons DIR\n");
        return 2;
    }
    // Must be set before QGuiApplication, which loads its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // One arg(size) fills both %2 places: 48 gives DIR/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(dir) || !DrawTrovastIcon(size).save(dir + "/trovast.png")) {
            std::fprintf(stderr, "trovast-make-icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}

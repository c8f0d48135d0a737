// Writes the program's icons for the desktop from the mark itself: PNG pictures at the sizes icon
// themes hold and an SVG, laid out as a hicolor theme under the given folder. Run by the build.
#include "ui/main/mark.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace tovanel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovanel_icons FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor"));
    const QString name = QStringLiteral("org.tovanel.Tovanel");
    for (const int side : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(side));
        const QImage picture = Mark::image(QSize(side, side), Mark::full());
        if (!QDir().mkpath(folder) || !picture.save(folder + u'/' + name + QStringLiteral(".png"), "PNG")) {
            std::fprintf(
                stderr, "tovanel_icons: cannot write the %d pixel icon in %s\n", side, qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = root.filePath(QStringLiteral("scalable/apps"));
    QFile svg(scalable + u'/' + name + QStringLiteral(".svg"));
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly) || svg.write(Mark::svg()) < 0) {
        std::fprintf(stderr, "tovanel_icons: cannot write the scalable icon in %s\n", qPrintable(scalable));
        return 1;
    }
    return 0;
}

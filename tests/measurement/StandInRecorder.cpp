// A stand-in for the sweep recorder, so that discovery and recording can be
// driven without sound hardware. It takes the recorder's command lines:
//   -l                                   prints "report.txt" beside itself
//   OUTFILE RATE 20 21000 45 OUT:DEV IN:DEV
//                                        writes a short impulse to OUTFILE in
//                                        the working directory and prints
//                                        "console-OUTFILE.txt" beside itself,
//                                        or a plain peak line without one.
// Every call appends its own file name and its arguments to "calls.txt"
// beside itself.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

QString besideMe(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void printFile(const QString &name, FILE *to)
{
    QFile file(besideMe(name));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);

    QFile calls(besideMe(QStringLiteral("calls.txt")));
    if (calls.open(QIODevice::Append)) {
        QTextStream(&calls) << QFileInfo(QCoreApplication::applicationFilePath()).fileName() << ' '
                            << arguments.join(QLatin1Char(' ')) << '\n';
        calls.close();
    }

    if (arguments == QStringList{QStringLiteral("-l")}) {
        printFile(QStringLiteral("report.txt"), stdout);
        return 0;
    }
    if (arguments.size() != 7) {
        std::fprintf(stderr, "usage: rec_imp -l | OUTFILE RATE 20 21000 45 OUTCH:OUTDEV INCH:INDEV\n");
        return 2;
    }

    QFile impulse(arguments.at(0));
    if (!impulse.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(0)));
        return 1;
    }
    float samples[16] = {};
    samples[4] = 1.0f;
    impulse.write(reinterpret_cast<const char *>(samples), sizeof samples);
    impulse.close();

    std::printf("Recording %s at %s Hz\n", qPrintable(arguments.at(0)), qPrintable(arguments.at(1)));
    const QString console = QStringLiteral("console-") + arguments.at(0) + QStringLiteral(".txt");
    if (QFile::exists(besideMe(console)))
        printFile(console, stdout);
    else
        std::printf("Peak Mic level ( -6.02 dB)\n");
    return 0;
}

#include "player/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

namespace player
{

std::string discSourceOf(const QString &argument)
{
    const QString cdda = QStringLiteral("cdda://");
    if (argument.startsWith(cdda, Qt::CaseInsensitive)) {
        const QString rest = argument.mid(cdda.size());
        const QString host = rest.section(QLatin1Char('/'), 0, 0);
        if (!host.isEmpty())
            return QStringLiteral("/dev/%1").arg(host).toStdString();
        return rest.toStdString(); // cdda:///dev/sr0
    }
    if (argument.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive))
        return QUrl(argument).toLocalFile().toStdString();
    return argument.toStdString();
}

CommandLine readCommandLine(const QStringList &arguments)
{
    CommandLine line;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays audio CDs and disc images."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("path"),
        QStringLiteral("The drive (/dev/sr1, cdda://sr1/) or disc image (.cue, .toc, .nrg) to "
                       "play this time instead of the settings file's Drive."),
        QStringLiteral("[path]"));
    if (!parser.parse(arguments)) {
        line.exit = true;
        line.exitCode = 2;
        line.err = QStringLiteral("vinora: ") + parser.errorText() + QLatin1Char('\n') +
                   QStringLiteral("Try 'vinora --help'.\n");
        return line;
    }
    if (parser.isSet(help)) {
        line.exit = true;
        // Qt names the program as it was started, often by a whole path; the help says vinora.
        line.out = parser.helpText();
        const QString started = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
        if (line.out.startsWith(started))
            line.out.replace(0, started.size(), QStringLiteral("Usage: vinora"));
        return line;
    }
    if (parser.isSet(version)) {
        line.exit = true;
        line.out = QStringLiteral("Vinora %1\n").arg(QStringLiteral(VINORA_VERSION));
        return line;
    }
    const QStringList paths = parser.positionalArguments();
    if (paths.size() == 1)
        line.disc.source = discSourceOf(paths.front());
    else if (paths.size() > 1)
        line.disc.usable = false;
    return line;
}

} // namespace player

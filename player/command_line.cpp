#include "player/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace player
{

namespace
{

// The options Qt 6's application objects take out of the command line (QCoreApplication,
// QGuiApplication, QApplication, the xcb platform), with whether the next argument is a value.
// xcb's own (-display, -name, -visual, -geometry, -title, -icon, -nograb, -dograb) are taken on
// every platform: elsewhere Qt passes them over and they mean nothing.
struct QtOption {
    const char *name;
    bool value;
};
constexpr QtOption kQtOptions[] = {
    // QCoreApplication
    {"qmljsdebugger", true},
    // QGuiApplication
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowtitle", true},
    {"qwindowicon", true},
    {"reverse", false},
    {"session", true},
    {"testability", false},
    // QApplication
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    // xcb
    {"display", true},
    {"name", true},
    {"visual", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"nograb", false},
    {"dograb", false},
};

const QtOption *qtOption(const QString &name)
{
    for (const QtOption &option : kQtOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// gvfs's folder of a mounted audio CD, $XDG_RUNTIME_DIR/gvfs/cdda:host=sr0 (or a file in it):
// the drive's device name; empty for any other path.
QString gvfsAudioCdDrive(const QString &path)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    const QString mount = QStringLiteral("cdda:host=");
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const bool inGvfs =
            parts[i - 1] == QLatin1String("gvfs") || parts[i - 1] == QLatin1String(".gvfs");
        if (inGvfs && parts[i].startsWith(mount) && parts[i].size() > mount.size())
            return QUrl::fromPercentEncoding(parts[i].mid(mount.size()).toUtf8());
    }
    return {};
}

} // namespace

SplitArguments splitQtOptions(const QStringList &arguments)
{
    SplitArguments split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument.size() < 2) {
            split.own << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            split.own << arguments.mid(i);
            break;
        }
        const QString word = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = word.section(QLatin1Char('='), 0, 0);
        const QtOption *option = qtOption(name);
        const bool joined = word.contains(QLatin1Char('='));
        if (!option) {
            split.own << argument;
            continue;
        }
        if (joined && !option->value) {
            split.error =
                QStringLiteral("'%1' takes no value").arg(argument.section(QLatin1Char('='), 0, 0));
            break;
        }
        split.qt << QLatin1Char('-') + name;
        if (!option->value)
            continue;
        if (joined) {
            split.qt << word.section(QLatin1Char('='), 1);
        } else if (i + 1 == arguments.size()) {
            split.error = QStringLiteral("Missing value after '%1'").arg(argument);
            break;
        } else {
            split.qt << arguments[++i];
        }
        if (name == QLatin1String("platform"))
            split.platform = split.qt.back().toLocal8Bit();
        else if (name == QLatin1String("display"))
            split.display = split.qt.back().toLocal8Bit();
    }
    return split;
}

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
    QString path = argument;
    if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        QUrl url(argument);
        // This machine by name: a path of its own, not a share on a host called localhost.
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        path = url.toLocalFile();
    }
    if (const QString drive = gvfsAudioCdDrive(path); !drive.isEmpty())
        return QStringLiteral("/dev/%1").arg(drive).toStdString();
    return path.toStdString();
}

CommandLine readCommandLine(const QStringList &arguments)
{
    CommandLine line;
    const SplitArguments split = splitQtOptions(arguments);
    line.qtOptions = split.qt;
    line.platform = split.platform;
    line.display = split.display;
    const auto refuse = [&line](const QString &error) {
        line.exit = true;
        line.exitCode = 2;
        line.err = QStringLiteral("vinora: %1.\nTry 'vinora --help'.\n").arg(error);
    };
    if (!split.error.isEmpty()) {
        refuse(split.error);
        return line;
    }

    QCommandLineParser parser;
    // -reverse is one word, as Qt spells its options, not -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Plays audio CDs and disc images.\n"
                       "Qt's own options (-platform, -style, -reverse, -display, ...) are taken "
                       "too."));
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
    if (!parser.parse(split.own)) {
        // Qt's texts end in a full stop.
        refuse(parser.errorText().chopped(parser.errorText().endsWith(QLatin1Char('.')) ? 1 : 0));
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

// The settings file as the program reads it (player/settings.h): every key, its default, the
// words of the switches and the one line said about a value read otherwise than as written; and
// every example settings line of the README and the manual page, read as its text says.

#include "player/settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using player::Settings;

namespace
{

enum class Key { Left, Top, Ontop, Drive, Deemphasis, Online, Server, CoverArt };

// What `settings` holds for `key`: a number in decimal, a switch as on or off, a text as it is.
QString valueOf(const Settings &settings, Key key)
{
    const auto onOff = [](bool on) {
        return on ? QStringLiteral("on") : QStringLiteral("off");
    };
    switch (key) {
    case Key::Left:
        return QString::number(settings.form.left);
    case Key::Top:
        return QString::number(settings.form.top);
    case Key::Ontop:
        return onOff(settings.form.onTop);
    case Key::Drive:
        return QString::fromStdString(settings.device.drive);
    case Key::Deemphasis:
        return onOff(settings.device.deemphasis);
    case Key::Online:
        return onOff(settings.lookup.online);
    case Key::Server:
        return settings.lookup.server;
    case Key::CoverArt:
        return settings.lookup.coverArt;
    }
    return {};
}

struct Read {
    Settings settings;
    QStringList notes;
};

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

// `text` as the settings file at `path`, read by the program's reader.
Read readText(const QString &path, const QByteArray &text)
{
    writeText(path, text);
    Read read;
    read.settings = player::readSettingsFile(path.toStdString(),
                                             [&](const QString &line) { read.notes << line; });
    return read;
}

// An example settings file in a document: its lines as the program would see them, and the
// document's text around it.
struct Example {
    QString where; // "README.md:<line>"
    QStringList lines;
    QString beside;
};

bool opensSection(const QString &line)
{
    static const QRegularExpression section(QStringLiteral("^\\[[^\\]]+\\]$"));
    return section.match(line.trimmed()).hasMatch();
}

constexpr qsizetype kBeside = 12; // lines of text on either side that an example's text is in

QString linesAround(const QStringList &text, qsizetype first, qsizetype last)
{
    const qsizetype from = std::max<qsizetype>(0, first - kBeside);
    const qsizetype to = std::min(text.size(), last + kBeside);
    return text.mid(from, to - from).join(QLatin1Char(' ')).simplified();
}

QStringList documentLines(const char *path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", path);
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The README's settings examples: indented code blocks whose first line opens a section.
std::vector<Example> readmeExamples()
{
    const QStringList text = documentLines(VINORA_README);
    std::vector<Example> examples;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].startsWith(QLatin1String("    ")) || !opensSection(text[i]) ||
            (i > 0 && !text[i - 1].trimmed().isEmpty()))
            continue;
        Example example;
        example.where = QStringLiteral("README.md:%1").arg(i + 1);
        const qsizetype first = i;
        for (; i < text.size() && text[i].startsWith(QLatin1String("    ")); ++i)
            example.lines << text[i].mid(4);
        example.beside = linesAround(text, first, i);
        examples.push_back(example);
    }
    return examples;
}

// The escapes a manual page's example may use, as man shows them; nothing else is taken.
QString asManShowsIt(QString line, bool &understood)
{
    line.replace(QLatin1String("\\-"), QLatin1String("-"));
    line.replace(QLatin1String("\\(ti"), QLatin1String("~"));
    line.replace(QLatin1String("\\&"), QString());
    understood = !line.contains(QLatin1Char('\\'));
    return line;
}

// The manual page's settings examples: .EX blocks whose first line opens a section.
std::vector<Example> manualExamples()
{
    const QStringList text = documentLines(VINORA_MANUAL);
    std::vector<Example> examples;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1String(".EX") || i + 1 >= text.size() || !opensSection(text[i + 1]))
            continue;
        Example example;
        example.where = QStringLiteral("vinora.1.in:%1").arg(i + 2);
        const qsizetype first = i;
        for (++i; i < text.size() && text[i] != QLatin1String(".EE"); ++i) {
            bool understood = false;
            example.lines << asManShowsIt(text[i], understood);
            if (!understood)
                example.lines
                    << QStringLiteral("(an escape the test does not read: %1)").arg(text[i]);
        }
        example.beside = linesAround(text, first, i);
        examples.push_back(example);
    }
    return examples;
}

// What each documented example line means, and the words of the text beside it that say so.
struct Meaning {
    const char *line;
    Key key;
    const char *value;
    const char *saying;
};

const Meaning kMeanings[] = {
    {"Drive=/dev/sr1", Key::Drive, "/dev/sr1", "To use another drive"},
    {"Drive=/home/me/rips/album.cue", Key::Drive, "/home/me/rips/album.cue",
     "a disc image standing in for a drive"},
    {"Deemphasis=off", Key::Deemphasis, "off", "turn it off"},
    {"Online=0", Key::Online, "off", "no lookups go out at all"},
    {"Server=https://musicbrainz.org", Key::Server, "https://musicbrainz.org",
     "The web service and the cover archive are these by default"},
    {"CoverArt=https://coverartarchive.org", Key::CoverArt, "https://coverartarchive.org",
     "The web service and the cover archive are these by default"},
    {"Drive=/home/me/rips/album.cue", Key::Drive, "/home/me/rips/album.cue",
     "plays a disc image instead of the drive"},
    {"Deemphasis=off", Key::Deemphasis, "off", "plays the tracks it flags as they are"},
    {"Online=off", Key::Online, "off", "looks no names up"},
};

} // namespace

Q_DECLARE_METATYPE(Key)

class SettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void noFileIsTheDefaults();
    void keys_data();
    void keys();
    void readsUnderTheLock();
    void documentedExamples();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

void SettingsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_path = m_folder->filePath(QStringLiteral("vinor1qx.INI"));
}

void SettingsTest::noFileIsTheDefaults()
{
    QStringList notes;
    const Settings read =
        player::readSettingsFile(m_path.toStdString(), [&](const QString &line) { notes << line; });
    QCOMPARE(read, Settings{});
    QCOMPARE(valueOf(read, Key::Left), QStringLiteral("100"));
    QCOMPARE(valueOf(read, Key::Ontop), QStringLiteral("on"));
    QCOMPARE(valueOf(read, Key::Deemphasis), QStringLiteral("on"));
    QCOMPARE(valueOf(read, Key::Online), QStringLiteral("on"));
    QCOMPARE(valueOf(read, Key::Server), QStringLiteral("https://musicbrainz.org"));
    QCOMPARE(valueOf(read, Key::CoverArt), QStringLiteral("https://coverartarchive.org"));
    QVERIFY(valueOf(read, Key::Drive).isEmpty());
    QCOMPARE(notes, QStringList());
    QVERIFY(!QFile::exists(m_path)); // a read makes nothing
}

// One row per way a key can be written; a new key gets its rows here.
void SettingsTest::keys_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Key>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("note"); // the one line said, %1 the file; empty for none
    const auto row = [](const char *name, const char *file, Key key, const QString &value,
                        const char *note = "") {
        QTest::newRow(name) << QByteArray(file) << key << value << QString::fromUtf8(note);
    };
    const QString on = QStringLiteral("on");
    const QString off = QStringLiteral("off");

    row("Left", "[Form]\nLeft=300\n", Key::Left, QStringLiteral("300"));
    row("Top in $ hexadecimal", "[Form]\nTop= -$10\n", Key::Top, QStringLiteral("-16"));
    row("Left not a number", "[Form]\nLeft=12px\n", Key::Left, QStringLiteral("100"));
    row("Ontop 0", "[Form]\nOntop=0\n", Key::Ontop, off);
    row("Ontop 0x1F", "[Form]\nOntop=0x1F\n", Key::Ontop, on);
    row("Ontop not a number", "[Form]\nOntop=no\n", Key::Ontop, on);

    row("Drive", "[Device]\nDrive=/dev/sr1\n", Key::Drive, QStringLiteral("/dev/sr1"));
    row("Drive in quotes", "[Device]\nDrive=\"/my discs/a.cue\"\n", Key::Drive,
        QStringLiteral("/my discs/a.cue"));
    row("Drive from home", "[Device]\nDrive='~/a.cue'\n", Key::Drive,
        QDir::homePath() + QStringLiteral("/a.cue"));
    row("Drive empty", "[Device]\nDrive=\n", Key::Drive, QString());

    row("Deemphasis auto", "[Playback]\nDeemphasis=AUTO\n", Key::Deemphasis, on);
    row("Deemphasis empty", "[Playback]\nDeemphasis=\n", Key::Deemphasis, on);
    row("Deemphasis on", "[Playback]\nDeemphasis=on\n", Key::Deemphasis, on);
    row("Deemphasis off", "[Playback]\nDeemphasis=Off\n", Key::Deemphasis, off);
    row("Deemphasis 0", "[Playback]\nDeemphasis=0\n", Key::Deemphasis, off);
    row("Deemphasis false", "[Playback]\nDeemphasis= false \n", Key::Deemphasis, off);
    row("Deemphasis unknown", "[Playback]\nDeemphasis=sometimes\n", Key::Deemphasis, on,
        "vinora: %1: [Playback] Deemphasis=\"sometimes\" is not auto, on or off; de-emphasis "
        "is auto");
    row("Deemphasis off with a comment", "[Playback]\nDeemphasis=off ; flagged by mistake\n",
        Key::Deemphasis, on,
        "vinora: %1: [Playback] Deemphasis=\"off ; flagged by mistake\" is not auto, on or "
        "off; de-emphasis is auto");

    row("Online absent", "[Lookup]\nServer=http://127.0.0.1:5000\n", Key::Online, on);
    row("Online empty", "[Lookup]\nOnline=\n", Key::Online, on);
    row("Online yes", "[Lookup]\nOnline=Yes\n", Key::Online, on);
    row("Online true", "[Lookup]\nOnline=true\n", Key::Online, on);
    row("Online no", "[Lookup]\nOnline=NO\n", Key::Online, off);
    row("Online in quotes", "[Lookup]\nOnline=\"0\"\n", Key::Online, off,
        "vinora: %1: [Lookup] Online=\"\"0\"\" is not on or off; lookups are off");
    row("Online unknown", "[Lookup]\nOnline=disabled\n", Key::Online, off,
        "vinora: %1: [Lookup] Online=\"disabled\" is not on or off; lookups are off");
    row("Online twice", "[Lookup]\nOnline=off\nOnline=on\n", Key::Online, off);
    row("Online in a section named otherwise", "[LOOKUP]\nonline=0\n", Key::Online, off);

    row("Server with a slash", "[Lookup]\nServer=http://127.0.0.1:5000/\n", Key::Server,
        QStringLiteral("http://127.0.0.1:5000"));
    row("Server empty", "[Lookup]\nServer=\n", Key::Server,
        QStringLiteral("https://musicbrainz.org"));
    row("CoverArt", "[Lookup]\nCoverArt=http://127.0.0.1:5001\n", Key::CoverArt,
        QStringLiteral("http://127.0.0.1:5001"));
}

void SettingsTest::keys()
{
    QFETCH(QByteArray, file);
    QFETCH(Key, key);
    QFETCH(QString, value);
    QFETCH(QString, note);
    const Read read = readText(m_path, file);
    QCOMPARE(valueOf(read.settings, key), value);
    QCOMPARE(read.notes, note.isEmpty() ? QStringList() : QStringList{note.arg(m_path)});
}

// A close writes its keys under the exclusive lock: a read meanwhile waits for it, and sees
// every key as the close left them, none half written.
void SettingsTest::readsUnderTheLock()
{
    writeText(m_path, "[Device]\nDrive=/dev/sr1\n[Lookup]\nOnline=1\n");
    const std::string lockPath = platform::TIniFileLock::lockPath(m_path.toStdString());
    const int writer = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(writer >= 0);
    QCOMPARE(::flock(writer, LOCK_EX), 0);
    auto read = std::async(std::launch::async,
                           [&] { return player::readSettingsFile(m_path.toStdString(), {}); });
    const bool waited =
        read.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
    writeText(m_path, "[Device]\nDrive=/dev/sr2\n[Lookup]\nOnline=0\n");
    ::flock(writer, LOCK_UN);
    ::close(writer);
    const Settings seen = read.get();
    QVERIFY(waited);
    QCOMPARE(valueOf(seen, Key::Drive), QStringLiteral("/dev/sr2"));
    QCOMPARE(valueOf(seen, Key::Online), QStringLiteral("off"));
}

// Every example settings line of the README and the manual page, each example read whole as a
// settings file: it means what the text beside it says, and nothing in it is said to be unknown.
void SettingsTest::documentedExamples()
{
    std::vector<Example> examples = readmeExamples();
    const std::vector<Example> manual = manualExamples();
    QVERIFY(!examples.empty());
    QVERIFY(!manual.empty());
    examples.insert(examples.end(), manual.begin(), manual.end());

    std::vector<bool> used(std::size(kMeanings), false);
    for (const Example &example : examples) {
        const Read read = readText(m_path, example.lines.join(QLatin1Char('\n')).toUtf8());
        QVERIFY2(read.notes.isEmpty(), qPrintable(example.where + QLatin1String(": ") +
                                                  read.notes.join(QLatin1Char(' '))));
        for (const QString &line : example.lines) {
            if (opensSection(line))
                continue;
            bool known = false;
            for (std::size_t k = 0; k < std::size(kMeanings); ++k) {
                const Meaning &meaning = kMeanings[k];
                if (line != QLatin1String(meaning.line) ||
                    !example.beside.contains(QLatin1String(meaning.saying)))
                    continue;
                known = used[k] = true;
                QVERIFY2(valueOf(read.settings, meaning.key) == QLatin1String(meaning.value),
                         qPrintable(example.where + QLatin1String(": ") + line +
                                    QLatin1String(" reads as ") +
                                    valueOf(read.settings, meaning.key)));
            }
            QVERIFY2(known, qPrintable(example.where + QLatin1String(": ") + line +
                                       QLatin1String(" is an example this test does not know, "
                                                     "or the text beside it says otherwise")));
        }
    }
    for (std::size_t k = 0; k < std::size(kMeanings); ++k)
        QVERIFY2(used[k], kMeanings[k].line); // no document shows it beside its text any more
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"

// The names helper's command line: what the player writes reads back as it was, for discs of
// every kind, and a command line that is not the player's reads as nothing.

#include "discnames/helper_call.h"

#include <QTest>

using discnames::HelperCall;
using namespace std::chrono_literals;

// Lets HelperCall travel through a QTest data table; addColumn and QFETCH need its metatype. The
// macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(HelperCall)

namespace
{

HelperCall call(std::vector<cdaudio::TocTrack> tracks, std::int32_t leadout)
{
    HelperCall made;
    made.toc.tracks = std::move(tracks);
    made.toc.leadout = leadout;
    made.settings = discnames::lookupSettingsFrom(true, QStringLiteral("http://127.0.0.1:8080"),
                                                  QStringLiteral("https://covers.example/x"));
    // The space is deliberate input: the path must come back as one argument, not split in two.
    made.cacheFolder = QStringLiteral("/home/a user/.cache/vinora");
    made.bound = 1500ms;
    return made;
}

} // namespace

class HelperCallTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsBackAsWritten_data();
    void readsBackAsWritten();
    void notThePlayersReadsAsNothing_data();
    void notThePlayersReadsAsNothing();
};

void HelperCallTest::readsBackAsWritten_data()
{
    QTest::addColumn<HelperCall>("written");
    QTest::newRow("audio") << call({{1, 0, 7500, true, false}, {2, 7500, 900, true, true}}, 8400);
    // A disc with a gap before its data track: audio ends at 7500 + 1000 = 8500, the data track
    // starts at 19900, and 19900 + 600 gives the leadout 20500. Starts must therefore be carried
    // as written, not summed from the lengths.
    QTest::newRow("enhanced_cd") << call(
        {{1, 0, 7500, true, false}, {2, 7500, 1000, true, false}, {3, 19900, 600, false, false}},
        20500);
    QTest::newRow("numbered_from_5") << call({{5, 150, 30000, true, false}}, 30150);
}

void HelperCallTest::readsBackAsWritten()
{
    QFETCH(HelperCall, written);
    // helperArguments needs no namespace here because its argument's type lives in discnames.
    const std::optional<HelperCall> read = discnames::helperCallFrom(helperArguments(written));
    // QVERIFY returns from the test on failure, so the dereference below is reached with a value
    // present.
    QVERIFY(read.has_value());
    QVERIFY(*read == written);
}

void HelperCallTest::notThePlayersReadsAsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The base of the rows below: a bad row is this list with one thing added, removed or emptied,
    // so a refusal points at that one change.
    const QStringList good = helperArguments(call({{1, 0, 7500, true, false}}, 7500));
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("the_player_s") << good; // the row that reads, beside those that do not
    QStringList noTrack = good;
    // Takes off the last two arguments, the word and value of the single track. This relies on
    // tracks being written last.
    noTrack.erase(noTrack.end() - 2, noTrack.end());
    QTest::newRow("no_track") << noTrack;
    QTest::newRow("value_missing") << (QStringList(good) << QStringLiteral("--track"));
    QTest::newRow("unknown_word") << (QStringList(good)
                                      << QStringLiteral("--proxy") << QStringLiteral("http://x"));
    QTest::newRow("track_short") << (QStringList(good)
                                     << QStringLiteral("--track") << QStringLiteral("2,7500,900"));
    QTest::newRow("track_not_a_number")
        << (QStringList(good) << QStringLiteral("--track") << QStringLiteral("2,x,900,1,0"));
    QTest::newRow("audio_flag_2") << (QStringList(good) << QStringLiteral("--track")
                                                        << QStringLiteral("2,7500,900,2,0"));
    QTest::newRow("bound_zero") << (QStringList(good)
                                    << QStringLiteral("--bound-ms") << QStringLiteral("0"));
    QStringList noCache = good;
    // Position 1 is the value of the first word, the cache folder. A new order in helperArguments
    // would make this row empty something else.
    noCache[1].clear();
    QTest::newRow("empty_cache") << noCache;
}

void HelperCallTest::notThePlayersReadsAsNothing()
{
    QFETCH(QStringList, arguments);
    // The expected result hangs on the row's tag, so renaming that row here or in the table alone
    // breaks the test.
    const bool thePlayers = QByteArray(QTest::currentDataTag()) == "the_player_s";
    QCOMPARE(discnames::helperCallFrom(arguments).has_value(), thePlayers);
}

QTEST_GUILESS_MAIN(HelperCallTest)
#include "tst_helper_call.moc"

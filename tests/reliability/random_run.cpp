#include "random_run.h"

#include "window_actions.h"
#include "window_checks.h"

#include "player/form_harness.h"
#include "player/player_rules.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace reliability
{

using namespace std::chrono_literals;
using player::TForm1;

namespace
{

constexpr std::uint64_t kCiSeed = 20250611;
constexpr std::size_t kLoggedActions = 20;
constexpr auto kStallLimit = 120s;

// The last actions of a run; the watchdog reads them from its own thread.
class ActionLog
{
public:
    void add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
        if (m_lines.size() > kLoggedActions)
            m_lines.pop_front();
        ++m_progress;
    }
    std::string text() const
    {
        std::lock_guard lock(m_mutex);
        std::string out;
        for (const std::string &line : m_lines)
            out += "  " + line + "\n";
        return out;
    }
    std::uint64_t progress() const
    {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::uint64_t m_progress = 0;
};

// Aborts the process, naming the seed and the last actions, when a step never returns.
class Watchdog
{
public:
    Watchdog(const ActionLog &log, std::uint64_t seed)
        : m_thread([this, &log, seed] {
              std::unique_lock lock(m_mutex);
              std::uint64_t seen = log.progress();
              auto since = std::chrono::steady_clock::now();
              while (!m_done) {
                  m_wake.wait_for(lock, 1s);
                  if (const std::uint64_t now = log.progress(); now != seen) {
                      seen = now;
                      since = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - since > kStallLimit) {
                      std::fprintf(stderr,
                                   "randomized run: no step finished for %lld s; seed %llu, last "
                                   "actions:\n%s",
                                   static_cast<long long>(kStallLimit.count()),
                                   static_cast<unsigned long long>(seed), log.text().c_str());
                      std::abort();
                  }
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread; // last: starts once the rest exists
};

// One poll interval on the device, then the tick, if the timer runs, through its connection.
std::string tick(TForm1 &form, DeviceSide &side)
{
    if (std::string stalled = side.pass(form, player::kPollInterval); !stalled.empty())
        return stalled;
    if (form.Timer1->isActive())
        QMetaObject::invokeMethod(form.Timer1, "timeout", Qt::DirectConnection);
    return {};
}

// What the run saw, for its closing line.
struct Coverage {
    std::map<QString, int> trackLines; // after steps that ticked: the status word, "No CD"...
    void sawTick(const QString &line)
    {
        const int space = line.lastIndexOf(QLatin1Char(' '));
        ++trackLines[line.startsWith(QLatin1String("Track ")) ? line.mid(space) : line];
    }
    std::string text() const
    {
        std::string out;
        for (const auto &[line, count] : trackLines)
            out += " \"" + line.toStdString() + "\" " + std::to_string(count);
        return out;
    }
};

struct Step {
    std::string did;
    QString broken;      // an exception that escaped, a device that stalled
    bool ticked = false; // the step ended with a tick of the poll
};

// One step of a run: a user action, a tick, a wait of several ticks, a device event or a new
// settings file.
Step takeStep(TForm1 &form, DeviceSide &side, Random &random, Coverage &coverage)
{
    Step step;
    try {
        const int kind = pick(random, 0, 99);
        if (kind < 50) {
            // Stuck in the no-disc display, a user soon tries Reset.
            if (!form.ResetButton->isHidden() && chance(random, 30)) {
                form.ResetButton->click();
                step.did = "Reset";
            } else {
                step.did = userAction(form, random);
            }
        } else if (kind < 85) {
            const int ticks = kind < 80 ? 1 : pick(random, 2, 40);
            step.did = ticks == 1 ? "tick" : "wait " + std::to_string(ticks) + " ticks";
            bool ran = false;
            for (int i = 0; i < ticks && step.broken.isEmpty(); ++i) {
                step.ticked = form.Timer1->isActive();
                ran = ran || step.ticked;
                step.broken = QString::fromStdString(tick(form, side));
            }
            if (ran)
                coverage.sawTick(form.Label1->text());
        } else if (kind < 93) {
            step.did = side.event(form, random);
        } else {
            step.did = rewriteSettings(random);
        }
    } catch (const std::exception &e) {
        step.broken = QStringLiteral("an exception escaped: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        step.broken = QStringLiteral("an exception escaped");
    }
    // A Reset's start-up reads the drive on the control's thread: the step ends with it, so
    // that every run of a seed takes the same steps.
    if (step.broken.isEmpty() && !formtest::waitForStartup(form))
        step.broken = QStringLiteral("a start-up did not end");
    return step;
}

// The texts of `boxes` with how often each came, most often first.
QString boxCounts(const QStringList &boxes)
{
    std::map<QString, int> counts;
    for (const QString &text : boxes)
        ++counts[text];
    std::vector<std::pair<int, QString>> order;
    for (const auto &[text, count] : counts)
        order.emplace_back(-count, text);
    std::sort(order.begin(), order.end());
    QString out;
    for (const auto &[count, text] : order)
        out += QStringLiteral(" \"%1\" %2").arg(text).arg(-count);
    return out.isEmpty() ? QStringLiteral(" none") : out;
}

RunResult failure(std::uint64_t seed, int step, const QString &what, const TForm1 *form,
                  const ActionLog &log)
{
    RunResult result;
    result.steps = step;
    result.failure =
        QStringLiteral("seed %1 (rerun with VINORA_SEED=%1), step %2: %3\nwindow: %4\nlast "
                       "actions:\n%5")
            .arg(seed)
            .arg(step)
            .arg(what, form ? describeWindow(*form) : QStringLiteral("(none)"),
                 QString::fromStdString(log.text()));
    return result;
}

} // namespace

std::uint64_t runSeed()
{
    if (const char *seed = std::getenv("VINORA_SEED"); seed && *seed)
        return std::strtoull(seed, nullptr, 10);
    if (std::getenv("CI"))
        return kCiSeed;
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count() &
                                      0xFFFFFFFF);
}

int pick(Random &random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool chance(Random &random, int percent)
{
    return pick(random, 0, 99) < percent;
}

int pickTrackCount(Random &random, int most, std::initializer_list<int> avoid)
{
    for (;;) {
        const int size = pick(random, 0, 9);
        // Each range ends at `most` at the latest, so a small `most` stays a valid range.
        const auto upTo = [most](int n) {
            return std::min(n, std::max(most, 1));
        };
        const int count = size < 7   ? pick(random, 1, upTo(12))
                          : size < 9 ? pick(random, upTo(13), upTo(40))
                                     : pick(random, upTo(41), upTo(most));
        if (std::find(avoid.begin(), avoid.end(), count) == avoid.end())
            return count;
    }
}

RunLimits runLimits(int steps)
{
    RunLimits limits;
    limits.steps = steps;
    if (const char *text = std::getenv("VINORA_STEPS"); text && std::atoi(text) > 0)
        limits.steps = std::atoi(text);
    return limits;
}

RunResult runRandomWindow(DeviceSide &side, std::uint64_t seed, RunLimits limits)
{
    RunResult result;
    const bool trace = std::getenv("VINORA_TRACE") != nullptr;
    ActionLog log;
    Watchdog watchdog(log, seed);
    Random random(seed);
    Coverage coverage;
    WindowHistory history;
    std::hash<std::string> hash;

    formtest::FormHarness harness;
    formtest::removeSettings(); // every run starts from the same file: none
    TForm1 &form = harness.start(side.factory());
    const auto began = std::chrono::steady_clock::now();

    for (int step = 0; step <= limits.steps; ++step) {
        Step done{"start: the window opens its device", {}};
        if (step > 0) {
            if (std::chrono::steady_clock::now() - began > limits.wallClock)
                break;
            done = takeStep(form, side, random, coverage);
        }
        const std::string &did = done.did;
        log.add("step " + std::to_string(step) + ": " + did);
        if (trace)
            std::fprintf(stderr, "step %d: %s\n", step, did.c_str());
        // Posted events only: timers never fire, so no tick comes but the run's own.
        QCoreApplication::sendPostedEvents();

        QString broken = done.broken;
        if (broken.isEmpty())
            broken = QString::fromStdString(side.settle(form));
        if (broken.isEmpty() && done.ticked)
            broken = checkAfterTick(form);
        if (broken.isEmpty())
            broken = checkWindow(form, history);
        if (broken.isEmpty())
            broken = checkBoxes(harness.boxes, history);
        if (!broken.isEmpty())
            return failure(seed, step, broken, &form, log);
        result.digest =
            result.digest * 1099511628211u ^ hash(did + describeWindow(form).toStdString());
        result.steps = step;
    }

    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    result.summary =
        QStringLiteral("seed %1: %2 steps in %3 s; after steps that ticked:%4; error boxes:%5; "
                       "%6 warnings; %7; digest %8")
            .arg(seed)
            .arg(result.steps)
            .arg(seconds, 0, 'f', 1)
            .arg(QString::fromStdString(coverage.text()))
            .arg(boxCounts(harness.boxes.errors))
            .arg(harness.boxes.warnings.size())
            .arg(QString::fromStdString(side.summary()))
            .arg(result.digest, 16, 16, QLatin1Char('0'));
    if (result.steps >= 500 && coverage.trackLines[QStringLiteral(" Playing")] == 0)
        result.failure =
            failure(seed, result.steps, QStringLiteral("no tick of the run saw the disc playing"),
                    &form, log)
                .failure;
    return result;
}

void runRandomTest(const std::function<std::unique_ptr<DeviceSide>(std::uint64_t seed)> &makeSide,
                   int steps)
{
    const std::uint64_t seed = runSeed();
    qInfo("seed %llu (VINORA_SEED repeats a run)", static_cast<unsigned long long>(seed));
    const std::unique_ptr<DeviceSide> side = makeSide(seed);
    const RunResult run = runRandomWindow(*side, seed, runLimits(steps));
    if (!run.failure.isEmpty())
        QFAIL(qPrintable(run.failure));
    qInfo("%s", qPrintable(run.summary));
}

} // namespace reliability

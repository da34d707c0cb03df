// vinora-names: looks one disc's names up for the player, in a process of its own, so that the
// player carries no network code and never parses what the network sends. The player starts
// it (discnames/name_lookup.h) with the disc's TOC and the lookup's settings on the command
// line (discnames/helper_call.h) and an empty environment; it writes what it finds into the
// names cache, says "names" and "cover" on stdout as each is stored (or, when the cache cannot
// keep the answer, "answer N" and the answer's N bytes), and ends. Failures go to
// stderr in one line; the exit status is 0 whatever the service answered, 2 for a command line
// that is not the player's.

#include "discnames/helper_call.h"
#include "nameshelper/sandbox.h"
#include "nameshelper/user_lock.h"
#include "nameshelper/web_lookup.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Gone with the player, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 0;
    QCoreApplication app(argc, argv);
    const std::optional<discnames::HelperCall> call =
        discnames::helperCallFrom(QCoreApplication::arguments().mid(1));
    if (!call) {
        std::fputs("vinora-names: this program is started by vinora, with the disc and the "
                   "settings it is to look up\n",
                   stderr);
        return 2;
    }
    QDir().mkpath(call->cacheFolder);
    nameshelper::confine(call->cacheFolder);
    // The bound holds while the lock is waited for, too; the player also ends a helper past it.
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>((call->bound.count() + 999) / 1000));
    nameshelper::UserLock lock(call->cacheFolder);

    discnames::WebLookup lookup(call->toc, call->settings, call->cacheFolder);
    // The user's last request, in whatever process it went, spaces this one's first; each of
    // this one's is kept for the next, also when this one is ended mid-request.
    if (const auto last = lock.lastPaced())
        lookup.client().spaceFrom(*last);
    lookup.client().onPaced(
        [&lock](std::chrono::steady_clock::time_point at) { lock.keepPaced(at); });
    QObject::connect(&lookup, &discnames::WebLookup::namesStored, [] { say("names\n"); });
    QObject::connect(&lookup, &discnames::WebLookup::coverStored, [] { say("cover\n"); });
    // A cache that cannot keep the answer: the player takes it from here instead.
    QObject::connect(&lookup, &discnames::WebLookup::namesNotKept, [](const QByteArray &answer) {
        say(("answer " + QByteArray::number(answer.size()) + '\n').constData());
        std::fwrite(answer.constData(), 1, static_cast<std::size_t>(answer.size()), stdout);
        std::fflush(stdout);
    });
    QObject::connect(&lookup, &discnames::WebLookup::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    lookup.run();
    return app.exec();
}

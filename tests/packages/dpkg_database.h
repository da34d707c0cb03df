#pragma once
// What the Debian package database says: the installed packages and what they depend on
// (dpkg-query), and which package owns a file (dpkg -S).

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace packagetest
{

struct CommandResult {
    int exitCode = -1; // -1: did not start or did not finish
    QString output;    // standard output
    QString errors;    // standard error, or why it did not run
};

// Runs `program` (looked up on PATH) with `arguments`, without a shell, and waits for it.
CommandResult runCommand(const QString &program, const QStringList &arguments);

class InstalledPackages
{
public:
    // Reads the database with dpkg-query; empty when that fails.
    static InstalledPackages read();

    bool isEmpty() const { return m_packages.isEmpty(); }
    bool isInstalled(const QString &name) const { return m_packages.contains(name); }

    // What installing `roots` on a Debian 12 base system leaves installed: the roots, the base
    // system itself (Essential or Priority required), and recursively their Depends and
    // Pre-Depends. Of alternatives the first counts, as apt picks it when none is installed yet;
    // a virtual package counts as its installed providers. Only installed packages' dependencies
    // are known here, so a root that is not installed adds only its own name.
    QSet<QString> closure(const QStringList &roots) const;

private:
    struct Package {
        // Each group lists its alternatives in order.
        QList<QStringList> depends;
    };
    QHash<QString, Package> m_packages;
    QHash<QString, QStringList> m_providers;
    QStringList m_base;
};

// The package owning each of `paths`, as dpkg -S tells. A path the database knows only under
// its twin on the other side of the /usr merge (/lib and /usr/lib) or under its real path is
// found too. Paths no package owns are left out.
QMap<QString, QString> owningPackages(const QStringList &paths);

} // namespace packagetest

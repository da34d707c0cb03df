/*
 * Runs the dpkg tools as child processes and parses the text they print. read() fills three
 * containers from one dpkg-query listing: dependency groups by package, providers by provided
 * name, and the names of the base system. closure() then walks them without running anything more.
 * owningPackages() uses none of this state and asks dpkg -S at most twice, the second time for
 * other names of the paths left without an owner.
 */
#include "packages/dpkg_database.h"

#include <QFileInfo>
#include <QProcess>

namespace packagetest
{

namespace
{

// "libfoo1 (>= 1.2)", "python3:any" -> the bare package name.
QString packageName(const QString &relation)
{
    // The trim comes first because a relation cut out at a comma can start with a space, which
    // would make the first section empty.
    QString name = relation.trimmed().section(QLatin1Char(' '), 0, 0);
    name = name.section(QLatin1Char('('), 0, 0);
    return name.section(QLatin1Char(':'), 0, 0).trimmed();
}

// "a | b (>= 1), c" becomes [[a, b], [c]]. Empty groups are dropped, so callers may take first()
// of a group unchecked.
QList<QStringList> relationGroups(const QString &field)
{
    QList<QStringList> groups;
    for (const QString &group : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QStringList alternatives;
        for (const QString &alternative : group.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (const QString name = packageName(alternative); !name.isEmpty())
                alternatives << name;
        if (!alternatives.isEmpty())
            groups << alternatives;
    }
    return groups;
}

// Where a merged-/usr system has the same file under another name.
QStringList twins(const QString &path)
{
    QStringList names;
    for (const char *top : {"/lib", "/lib64", "/bin", "/sbin"}) {
        // The closing slash keeps "/lib" from matching a path below /lib64.
        const QString plain = QLatin1String(top) + QLatin1Char('/');
        const QString usr = QStringLiteral("/usr") + plain;
        if (path.startsWith(plain))
            names << QStringLiteral("/usr") + path;
        else if (path.startsWith(usr))
            names << path.mid(4);
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    // The real path is empty when the file does not exist. A canonical path is its own canonical
    // path, so the recursion ends after one level.
    if (!real.isEmpty() && real != path)
        names << real << twins(real);
    return names;
}

// Parses dpkg -S lines: "pkg[:arch][, pkg2...]: /path".
void readOwners(const QString &output, QMap<QString, QString> &owners)
{
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line such as "diversion by x from: /path" also holds ": /" and would be stored as
        // owned by a package named diversion.
        if (line.startsWith(QLatin1String("diversion ")))
            continue;
        // Searching for the slash too passes over the colon of an architecture: "libc6:amd64:
        // /lib/x" is cut after amd64.
        const qsizetype colon = line.indexOf(QLatin1String(": /"));
        if (colon < 0)
            continue;
        const QString package = packageName(line.left(colon).section(QLatin1Char(','), 0, 0));
        owners.insert(line.mid(colon + 2).trimmed(), package);
    }
}

} // namespace

CommandResult runCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10'000))
        return {-1, {}, QStringLiteral("%1 did not start").arg(program)};
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("%1 did not finish").arg(program)};
    }
    // A crashed program has no meaningful exit code, so it gives -1 as well, but with its output
    // kept.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

InstalledPackages InstalledPackages::read()
{
    InstalledPackages installed;
    const CommandResult query = runCommand(
        QStringLiteral("dpkg-query"),
        {QStringLiteral("-W"),
         QStringLiteral("-f=${Package}\\t${db:Status-Abbrev}\\t${Essential}\\t${Priority}\\t"
                        "${Provides}\\t${Pre-Depends}\\t${Depends}\\n")});
    if (query.exitCode != 0)
        return installed;
    for (const QString &line : query.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here: a package without Provides must still have its Depends in
        // fields[6].
        const QStringList fields = line.split(QLatin1Char('\t'));
        // The status's second letter: installed, or installed with triggers still to run.
        if (fields.size() < 7 || fields[1].size() < 2 ||
            !QStringLiteral("itW").contains(fields[1][1]))
            continue;
        const QString &name = fields[0];
        // A name listed twice, as for two architectures, adds its groups to the same entry.
        Package &package = installed.m_packages[name];
        package.depends += relationGroups(fields[5]);
        package.depends += relationGroups(fields[6]);
        for (const QStringList &provided : relationGroups(fields[4]))
            installed.m_providers[provided.first()] << name;
        if (fields[2] == QLatin1String("yes") || fields[3] == QLatin1String("required"))
            installed.m_base << name;
    }
    return installed;
}

QSet<QString> InstalledPackages::closure(const QStringList &roots) const
{
    QSet<QString> reached;
    QStringList pending = roots + m_base;
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        // Dependencies may form cycles; without this check the walk would not end.
        if (reached.contains(name))
            continue;
        reached.insert(name);
        const auto package = m_packages.constFind(name);
        if (package == m_packages.cend()) {
            // The virtual name itself stays in the result beside its providers.
            pending += m_providers.value(name);
            continue;
        }
        for (const QStringList &group : package->depends)
            pending << group.first();
    }
    return reached;
}

QMap<QString, QString> owningPackages(const QStringList &paths)
{
    QMap<QString, QString> owners;
    if (paths.isEmpty())
        return owners;
    // dpkg -S exits 1 when some path has no owner and still names the others' owners.
    readOwners(runCommand(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + paths).output,
               owners);
    // Leads from the name dpkg answers with back to the path the caller gave: for an unowned
    // /usr/lib/x the key is /lib/x.
    QHash<QString, QString> twinOf;
    for (const QString &path : paths)
        if (!owners.contains(path))
            for (const QString &twin : twins(path))
                twinOf.insert(twin, path);
    if (twinOf.isEmpty())
        return owners;
    QMap<QString, QString> twinOwners;
    readOwners(runCommand(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + twinOf.keys())
                   .output,
               twinOwners);
    // When several twins of a path have owners, the first in path order wins.
    for (auto it = twinOwners.cbegin(); it != twinOwners.cend(); ++it)
        if (const QString original = twinOf.value(it.key()); !owners.contains(original))
            owners.insert(original, it.value());
    return owners;
}

} // namespace packagetest

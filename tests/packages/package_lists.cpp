/*
 * Reads the arrays out of the shell script as text, without running it: comments are cut first,
 * then one pattern finds the arrays in what is left.
 */
#include "packages/package_lists.h"

#include <QFile>
#include <QRegularExpression>

namespace packagetest
{

QMap<QString, QStringList> readPackageLists(const QString &devShPath)
{
    QMap<QString, QStringList> lists;
    QFile file(devShPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lists;
    QString text;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // A ")" inside a comment would otherwise end the array early.
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        text += line + QLatin1Char('\n');
    }
    // The body may span lines, since [^)] also matches a newline.
    static const QRegularExpression array(
        QStringLiteral(R"(^[ \t]*([A-Za-z0-9]+)_deps=\(([^)]*)\))"),
        QRegularExpression::MultilineOption);
    for (auto match = array.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        // Appends, so an array assigned twice gives the names of both.
        lists[m.captured(1)] +=
            m.captured(2).split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    }
    return lists;
}

} // namespace packagetest

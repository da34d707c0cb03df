#pragma once
// The fake drive's command log as one line, for comparing with a table's expected text.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

inline QString textOf(const std::vector<std::string> &log)
{
    QStringList parts;
    for (const std::string &s : log)
        parts.push_back(QString::fromStdString(s));
    return parts.join(QStringLiteral(", "));
}

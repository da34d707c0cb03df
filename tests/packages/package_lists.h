#pragma once
// The package lists of dev.sh: each `name_deps=(...)` array, by its name without `_deps`.

#include <QMap>
#include <QString>
#include <QStringList>

namespace packagetest
{

// Empty when the file cannot be read. Comments (`#` to the end of a line) are left out.
QMap<QString, QStringList> readPackageLists(const QString &devShPath);

} // namespace packagetest

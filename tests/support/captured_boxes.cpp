/*
 * Records each box or beep in its own list or counter before take() adds the kind to `order` and
 * calls `onBox`, so the callback already finds the new entry; clear() leaves `onBox` set.
 */
#include "support/captured_boxes.h"

namespace testkit
{

void CapturedBoxes::errorBox(const QString &text)
{
    errors << text;
    take(QStringLiteral("error"), text);
}

void CapturedBoxes::warningBox(const QString &text, const QString &details)
{
    warnings << text;
    warningDetails << details;
    take(QStringLiteral("warning"), text);
}

void CapturedBoxes::beep()
{
    ++beeps;
    take(QStringLiteral("beep"), {});
}

void CapturedBoxes::clear()
{
    errors.clear();
    warnings.clear();
    warningDetails.clear();
    beeps = 0;
    order.clear();
}

void CapturedBoxes::take(const QString &kind, const QString &text)
{
    order << kind;
    if (onBox)
        onBox(kind, text);
}

} // namespace testkit

#pragma once
// Whether bytes are an image a desktop can show as a cover: JPEG, PNG, GIF or WebP, told by
// their first bytes (what a server says of them is not trusted).
// Threads: any; a pure function. Failures: none; anything else gives an empty suffix.

#include <QByteArray>
#include <QString>

namespace discnames
{

inline constexpr qint64 kMaxCoverBytes = 4 << 20;

// "jpg", "png", "gif" or "webp"; empty when `bytes` are none of these.
QString coverSuffix(const QByteArray &bytes);

} // namespace discnames

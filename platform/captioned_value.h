#pragma once
// A label that shows a value, such as a time, whose caption is drawn elsewhere (in another
// label, perhaps with other captions): assistive technology hears it as the caption followed by
// the value ("Length 3:20"), and sees the caption's label as its label.
//
// Units: none. Threads: user-interface thread only.
// Lifecycle: once per label, after both labels exist; the name follows the value's text as it
// changes. Failures: none.

class QLabel;
class QString;

namespace platform
{

void setCaption(QLabel *value, const QString &caption, QLabel *captionLabel);

} // namespace platform

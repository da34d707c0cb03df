#include "dialogs/volhlp.h"

#include "dialogs/ok_button.h"
#include "platform/design_look.h"

#include <QPlainTextEdit>
#include <QSize>
#include <QStringList>

namespace dialogs
{

using platform::DesignFace;
using platform::designFont;
using platform::setTextColour;

namespace
{

// Some lines end in spaces; they are part of the text.
QString instructions()
{
    const QStringList lines{
        QStringLiteral("This application has been designed to take up a minimum "),
        QStringLiteral("amount of space on the desktop, yet give full control over"),
        QStringLiteral("the CD functions."),
        QString(),
        QStringLiteral("There are up to 40 numbered buttons which show as "),
        QStringLiteral("required for the number of tracks on the CD."),
        QString(),
        QStringLiteral("To play any track use either the standard"),
        QStringLiteral("coloured  control buttons, the control menu, or click on the"),
        QStringLiteral("appropriate numbered button.  The horizontal slider allows"),
        QStringLiteral("you to move within the track currently playing."),
        QString(),
        QStringLiteral("Check the 'Always on Top' item in the File menu if you wish"),
        QStringLiteral("player to remain visible at all times."),
        QString(),
        QStringLiteral(" "),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Tvolhelp::Tvolhelp(QWidget *parent) : ModalWindow(QSize(353, 286), parent)
{
    setObjectName(QStringLiteral("volhelp"));
    setWindowTitle(QStringLiteral("Vinora Help"));
    setFont(designFont(DesignFace::System, 13, false));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(4, 24, 345, 217);
    Memo1->setFont(designFont(DesignFace::Arial, 12, false));
    setTextColour(Memo1, Qt::black);
    Memo1->setPlainText(instructions());
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a tab stop, but a click still puts the caret in it.
    Memo1->setFocusPolicy(Qt::ClickFocus);

    BitBtn1 = new OkButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(134, 248, 69, 29);
    setOkButton(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &Tvolhelp::BitBtn1Click);
}

void Tvolhelp::BitBtn1Click()
{
    accept();
}

} // namespace dialogs

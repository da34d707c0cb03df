#include "dialogs/abtplay.h"

#include "dialogs/ok_button.h"
#include "platform/design_look.h"
#include "resources/icon.h"

#include <QFrame>
#include <QLabel>
#include <QSize>

namespace dialogs
{

using platform::DesignFace;
using platform::designFont;
using platform::setTextColour;

namespace
{

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QPoint place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(place);
    label->adjustSize();
    return label;
}

// A label that sizes itself to its text in the given look.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QPoint place,
                  const QFont &font, const QColor &colour)
{
    QLabel *label = makeLabel(parent, name, text, place);
    label->setFont(font);
    setTextColour(label, colour);
    label->adjustSize();
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : ModalWindow(QSize(278, 192), parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Vinora"));
    setWindowIcon(vinoraIcon());
    setFont(designFont(DesignFace::System, 13, false));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(33, 8, 213, 93);
    // A lowered outer and a raised inner bevel: the etched line of a sunken box.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);

    ProgramIcon = makeLabel(Panel1, "ProgramIcon", QString(), QPoint(8, 8));
    ProgramIcon->resize(37, 37);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(vinoraIcon().pixmap(QSize(32, 32)));

    const QFont bold11 = designFont(DesignFace::MsSansSerif, 11, true);
    ProductName = makeLabel(Panel1, "ProductName", QStringLiteral("Vinora"), QPoint(62, 8),
                            designFont(DesignFace::MsSansSerif, 16, true), Qt::black);
    Version = makeLabel(Panel1, "Version", QStringLiteral("Version 1.21 (32 bit)"), QPoint(49, 32),
                        bold11, Qt::black);
    makerLine = makeLabel(Panel1, "makerLine", QStringLiteral("Vinora developers"), QPoint(20, 60),
                          bold11, Qt::black);

    auto *ok = new OkButton(this, 2);
    OKButton = ok;
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(100, 110, 77, 27);
    OKButton->setFont(bold11);
    setTextColour(OKButton, Qt::black);
    setOkButton(OKButton);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    Label1 = makeLabel(this, "Label1", QString(), QPoint(3, 144));
    Label2 = makeLabel(this, "Label2", QString(), QPoint(54, 168),
                       designFont(DesignFace::System, 13, true), Qt::red);
}

} // namespace dialogs

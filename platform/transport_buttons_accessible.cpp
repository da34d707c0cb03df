#include "platform/transport_buttons_accessible.h"

#include "platform/transport_buttons.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <array>

namespace platform
{

namespace
{

QString buttonName(TMPBtnType b)
{
    switch (b) {
    case btPlay:
        return QStringLiteral("Play");
    case btPause:
        return QStringLiteral("Pause");
    case btStop:
        return QStringLiteral("Stop");
    case btNext:
        return QStringLiteral("Next");
    case btPrev:
        return QStringLiteral("Previous");
    case btEject:
        return QStringLiteral("Eject");
    default:
        return {};
    }
}

// One of the painted buttons. It has no QObject of its own: it lives in Qt's accessibility
// cache under an id that the control's interface hands out and deletes.
class MediaButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    MediaButtonAccessible(TransportButtons *buttons, TMPBtnType button)
        : m_buttons(buttons), m_button(button)
    {
    }

    bool isValid() const override { return !m_buttons.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        QAccessibleInterface *p = parent();
        return p ? p->window() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_buttons ? QAccessible::queryAccessibleInterface(m_buttons.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? buttonName(m_button) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_buttons)
            return {};
        const QRect r = m_buttons->buttonRect(m_button);
        return {m_buttons->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_buttons) {
            s.invalid = true;
            return s;
        }
        s.disabled = !(m_buttons->EnabledButtons() & buttonBit(m_button));
        s.invisible = !m_buttons->isVisible();
        s.focusable = true;
        s.focused = m_buttons->hasFocus() && m_buttons->markedButton() == m_button;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (m_buttons && actionName == pressAction())
            m_buttons->click(m_button);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TransportButtons> m_buttons;
    TMPBtnType m_button;
};

class TransportButtonsAccessible : public QAccessibleWidget
{
public:
    explicit TransportButtonsAccessible(TransportButtons *buttons)
        : QAccessibleWidget(buttons, QAccessible::ToolBar)
    {
    }
    ~TransportButtonsAccessible() override
    {
        for (QAccessible::Id id : m_children) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return static_cast<int>(kShownButtons.size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        QAccessible::Id &id = m_children[static_cast<size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new MediaButtonAccessible(buttons(), kShownButtons[static_cast<size_t>(index)]));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (m_children[static_cast<size_t>(i)] &&
                QAccessible::accessibleInterface(m_children[static_cast<size_t>(i)]) == iface)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = buttons()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (buttons()->buttonRect(kShownButtons[static_cast<size_t>(i)]).contains(local))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return buttons()->hasFocus() ? child(shownIndex(buttons()->markedButton())) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            s = QStringLiteral("Player controls");
        return s;
    }

private:
    TransportButtons *buttons() const { return static_cast<TransportButtons *>(widget()); }

    mutable std::array<QAccessible::Id, kShownButtons.size()> m_children{};
};

QAccessibleInterface *transportButtonsFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(TransportButtons::staticMetaObject.className()))
        return nullptr;
    auto *buttons = qobject_cast<TransportButtons *>(object);
    return buttons ? new TransportButtonsAccessible(buttons) : nullptr;
}

} // namespace

void installTransportButtonsAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(transportButtonsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace platform

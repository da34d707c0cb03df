#include "platform/captioned_value.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace platform
{

namespace
{

constexpr char kCaption[] = "vinoraCaption";
constexpr char kCaptionLabel[] = "vinoraCaptionLabel";

class CaptionedValueAccessible final : public QAccessibleWidget
{
public:
    explicit CaptionedValueAccessible(QLabel *value)
        : QAccessibleWidget(value, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString caption = widget()->property(kCaption).toString();
        const QString value = static_cast<const QLabel *>(widget())->text();
        return value.isEmpty() ? caption : caption + QLatin1Char(' ') + value;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        const auto *label = widget()->property(kCaptionLabel).value<QLabel *>();
        if (label != nullptr && (match & QAccessible::Label)) {
            if (QAccessibleInterface *caption =
                    QAccessible::queryAccessibleInterface(const_cast<QLabel *>(label)))
                found.append({caption, QAccessible::Label});
        }
        return found;
    }
};

QAccessibleInterface *captionedValueFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QLabel") || !object->property(kCaption).isValid())
        return nullptr;
    auto *label = qobject_cast<QLabel *>(object);
    return label ? new CaptionedValueAccessible(label) : nullptr;
}

} // namespace

void setCaption(QLabel *value, const QString &caption, QLabel *captionLabel)
{
    static const bool installed = [] {
        QAccessible::installFactory(captionedValueFactory);
        return true;
    }();
    Q_UNUSED(installed);
    value->setProperty(kCaption, caption);
    value->setProperty(kCaptionLabel, QVariant::fromValue(captionLabel));
}

} // namespace platform

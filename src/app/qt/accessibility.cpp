/*
 * Gives chosen widgets their own role or name in Qt's accessibility tree. The setters leave
 * dynamic properties on a widget, and Factory reads them when Qt asks for that widget's interface.
 * Qt caches the interface, so a property set after the first request does not change its kind.
 */
#include "app/qt/accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace fw {

namespace {

constexpr const char* kWindowRoleProperty = "framewellAccessibleRole";
constexpr const char* kValueLabelProperty = "framewellValueLabel";

class ValueLabelAccessible : public QAccessibleWidget {
 public:
  explicit ValueLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    const QString value = static_cast<const QLabel*>(widget())->text();
    switch (t) {
      case QAccessible::Name: {
        // Caption "Size" with text "120x80" reads "Size 120x80"; if either is empty, the other
        // stands alone without a stray space.
        const QString caption = widget()->accessibleName();
        if (caption.isEmpty()) return value;
        return value.isEmpty() ? caption : caption + QLatin1Char(' ') + value;
      }
      case QAccessible::Value: return value;
      default: return QAccessibleWidget::text(t);
    }
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  const QVariant role = object->property(kWindowRoleProperty);
  // An explicit role is checked first, so it wins over the value label mark.
  if (role.isValid()) return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
  if (object->property(kValueLabelProperty).toBool()) {
    if (auto* label = qobject_cast<QLabel*>(object)) return new ValueLabelAccessible(label);
  }
  // Null lets Qt go on to its other factories.
  return nullptr;
}

void InstallFactory() {
  // The static initialiser runs once, so repeated calls do not register the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace

void SetAccessibleWindowRole(QWidget* window, QAccessible::Role role) {
  InstallFactory();
  window->setProperty(kWindowRoleProperty, int(role));
}

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) { SetAccessibleWindowRole(widget, role); }

void MarkValueLabel(QLabel* label) {
  InstallFactory();
  label->setProperty(kValueLabelProperty, true);
}

void SetValueLabelText(QLabel* label, const QString& value) {
  // The text is set before the event, so a reader that asks in response gets the new value. The
  // event is NameChanged because the name includes the value.
  label->setText(value);
  QAccessibleEvent event(label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

QLabel* MakeBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  buddy->setAccessibleName(text);
  return label;
}

}  // namespace fw

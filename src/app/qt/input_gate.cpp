/*
 * Swallows user input for the whole application while the gate is closed. The filter is installed
 * on the application object, so it sees an event before its receiver does. The receiver is traced
 * to its window, and a modal window lets the event through. Anything else is counted and stopped
 * by returning true.
 */
#include "app/qt/input_gate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace fw {

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// The widget an event's receiver belongs to: itself, the parent widget of a
// shortcut or action, or none (a window of the platform, handled apart).
QWidget* WidgetOf(QObject* object) {
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    if (auto* widget = qobject_cast<QWidget*>(o)) return widget;
  }
  return nullptr;
}

}  // namespace

InputGate::InputGate(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

InputGate::~InputGate() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  if (closed_ == 0 || !IsUserInput(event->type())) return false;
  bool modal = false;
  // Native input arrives at a QWindow before Qt hands it to a widget, so both kinds of receiver
  // need the modality test; testing widgets alone would stop a dialog's input at its QWindow.
  if (auto* window = qobject_cast<QWindow*>(watched)) {
    modal = window->modality() != Qt::NonModal;
  } else if (QWidget* widget = WidgetOf(watched)) {
    modal = widget->window()->isModal();
  }
  if (modal) return false;
  ++dropped_;
  return true;
}

}  // namespace fw

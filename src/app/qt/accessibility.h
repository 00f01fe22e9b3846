// What the windows tell screen readers beyond the names of their controls.
//
// A top-level window is a frame (the main window) or a dialog (the secondary
// windows) named by its caption; without this every plain widget window
// reports itself as a nameless filler. A window class asks for its role once
// in its constructor, before anything else; ToolWindow does it for every
// secondary window, so windows built on it need nothing of their own.
//
// An edit, memo or combo box is named by the label beside it.
//
// A label that shows a value (a picture's size, its colour count) keeps the
// caption of the label beside it as its name and adds the value it shows:
// a screen reader says "Размеры: 120x80", and the value alone is its value.
#pragma once

#include <QAccessible>

class QLabel;
class QString;
class QWidget;

namespace fw {

// Gives `window` the role (QAccessible::Window or QAccessible::Dialog); its
// name is its window title (or its accessible name when one is set).
void SetAccessibleWindowRole(QWidget* window, QAccessible::Role role);
// Gives any other plain widget the role of what it is to the user (the
// status bar a status bar, not a frame); its name is its accessible name.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// Makes `label` a value label as described above; call it before the label
// gets its caption (a screen reader may ask for the label at once).
void MarkValueLabel(QLabel* label);
// Shows `value` in a value label and tells screen readers about it.
void SetValueLabelText(QLabel* label, const QString& value);

// A label for `buddy` (Alt and its underlined letter reach the buddy); the
// buddy takes the label's text as its accessible name.
QLabel* MakeBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy);

}  // namespace fw

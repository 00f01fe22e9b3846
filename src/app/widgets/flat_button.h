// The flat picture button every window is built with (a speed button): a
// glyph from the program's resources and an optional caption.
#pragma once

#include <QObject>
#include <QString>
#include <QToolButton>

class QWidget;

namespace fw {

// The hint goes to the status tip (the window shows it in its status bar),
// never to a tooltip; the accessible name is the caption, or the hint when
// there is none. `glyph` names a picture of glyphs.qrc (":/glyphs/<glyph>.png"),
// empty for none. Reached by Tab (and pressed with Space), never focused by a
// click.
QToolButton* MakeFlatButton(QWidget* parent, const QString& object_name, const QString& glyph,
                            const QString& caption, const QString& hint);

// A command button of a window as the window's tables list it: the member
// that keeps it, its object name, glyph, caption and hint (UTF-8; "" for
// none), and the handler a click runs.
template <typename Window>
struct FlatButton {
  QToolButton* Window::*member;
  const char* object_name;
  const char* glyph;
  const char* caption;
  const char* hint;
  void (Window::*handler)();
};

// Makes the button on `parent`, keeps it in window->*button.member and
// connects its click to the handler.
template <typename Window>
QToolButton* MakeFlatButton(Window* window, QWidget* parent, const FlatButton<Window>& button) {
  QToolButton* made = MakeFlatButton(parent, QString::fromUtf8(button.object_name), QString::fromUtf8(button.glyph),
                                     QString::fromUtf8(button.caption), QString::fromUtf8(button.hint));
  window->*button.member = made;
  QObject::connect(made, &QToolButton::clicked, window, button.handler);
  return made;
}

}  // namespace fw

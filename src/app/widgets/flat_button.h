// The flat picture button every window is built with (a speed button): a
// glyph from the program's resources and an optional caption.
#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace fw {

// The hint goes to the status tip (the window shows it in its status bar),
// never to a tooltip; the accessible name is the caption, or the hint when
// there is none. `glyph` names a picture of glyphs.qrc (":/glyphs/<glyph>.png"),
// empty for none. Reached by Tab (and pressed with Space), never focused by a
// click.
QToolButton* MakeFlatButton(QWidget* parent, const QString& object_name, const QString& glyph,
                            const QString& caption, const QString& hint);

}  // namespace fw

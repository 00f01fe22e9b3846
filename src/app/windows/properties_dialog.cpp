/*
 * Builds the GIF properties dialog and moves document-wide settings between its controls and a
 * TGIFImage. FillFrom keeps a pointer to the document and copies facts about it and its file into
 * the controls. The user then edits only the controls, and the document stays untouched until OK.
 * OK checks the typed repeat count first, then writes the settings back, through RunDocumentChange
 * when that is set. The free functions turn the version, file time and typed count into display
 * text or a value without touching the dialog.
 */
#include "app/windows/properties_dialog.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTime>
#include <QToolButton>

#include "app/editor/command_guard.h"
#include "app/editor/editor.h"
#include "app/qt/accessibility.h"
#include "app/qt/qt_bitmap.h"
#include "app/widgets/color_combo_box.h"
#include "app/widgets/flat_button.h"
#include "app/windows/help_window.h"

namespace fw {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The edits and the memo have the active-border colour as background.
void UseActiveBorderBackground(QWidget* widget) {
  // palette() gives a copy, so the changed copy must be set back. Only the Base role changes; the
  // text colours stay as they were.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, ToQColor(clActiveBorder));
  widget->setPalette(palette);
}

// A sunken strip at `rect` of `parent` holding `value`, which fills it.
void PutOnStrip(QWidget* parent, const QRect& rect, QWidget* value) {
  // The strip belongs to `parent` and takes over `value`, so Qt deletes both with the dialog. The
  // value is inset by 2 pixels at the sides and 1 at top and bottom to leave the sunken border
  // visible: a strip 20 high holds a value 18 high.
  auto* strip = new QFrame(parent);
  strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  strip->setLineWidth(1);
  strip->setGeometry(rect);
  value->setParent(strip);
  value->setGeometry(2, 1, rect.width() - 4, rect.height() - 2);
}

// A label that shows a value: a screen reader reads its caption and the
// value (MarkValueLabel).
QLabel* ValueLabel(const char* object_name) {
  // Created without a parent; the caller has to pass it to PutOnStrip, which gives it an owner and
  // a place.
  auto* label = new QLabel;
  MarkValueLabel(label);
  label->setObjectName(QString::fromUtf8(object_name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QLineEdit* BorderlessEdit(const char* object_name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromUtf8(object_name));
  // The strip around the edit draws the border, so a frame of its own would double it.
  edit->setFrame(false);
  UseActiveBorderBackground(edit);
  return edit;
}

// Width of the widest caption in `font`, with room for a small gap.
int CaptionColumn(const QFont& font, std::initializer_list<const char*> captions) {
  // Measuring the captions keeps them from being cut off when the font changes. With captions 60
  // and 92 pixels wide the column is 100.
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const char* caption : captions) widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(caption)));
  return widest + 8;
}

// The long time format without the time zone: a file stamp is local time,
// and the zone adds nothing but width.
QString TimeFormatWithoutZone(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  // Taking out the zone letter can leave a space at the end, which trimmed() drops: "HH:mm:ss t"
  // becomes "HH:mm:ss".
  format.remove(QLatin1Char('t'));
  return format.trimmed();
}

}  // namespace

QString GifVersionText(uint8_t version) {
  switch (version) {
    case kGif87a:
      return QStringLiteral("GIF 87");
    case kGif89a:
      return QStringLiteral("GIF 89a");
    default:
      return QStringLiteral("Неизвестный формат");
  }
}

QString FileStampText(const DateTime& stamp, const QLocale& locale) {
  const QDate date(stamp.year, stamp.month, stamp.day);
  QString text = locale.toString(date, QLocale::ShortFormat);
  // One part that is not zero is enough to show the time: 00:00:05 is shown, 00:00:00 leaves the
  // date alone.
  if (stamp.hour != 0 || stamp.minute != 0 || stamp.second != 0) {
    text += QLatin1Char(' ');
    text += locale.toString(QTime(stamp.hour, stamp.minute, stamp.second), TimeFormatWithoutZone(locale));
  }
  return text;
}

std::optional<uint16_t> RepeatCountOf(const std::string& text) {
  // Only spaces and tabs count as blanks, and only at the two ends; "1 2" is refused by the digit
  // test below.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
    negative = text[begin] == '-';
    ++begin;
  }
  // Empty text, blanks alone and a sign without digits all end here.
  if (begin == end) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    // isdigit is undefined for negative values, and bytes of UTF-8 text outside ASCII can be
    // negative as char, hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Limiting the value after each digit keeps the next multiplication by 10 within 32 bits
    // however long the number is. The loop still reads to the end, so a letter after a huge number
    // is refused as well.
    value = std::min<uint32_t>(value * 10 + uint32_t(text[i] - '0'), kMaxRepeatTimes);
  }
  // The sign is judged once the value is known: "-0" gives 0, "-5" gives nothing.
  if (negative && value != 0) return std::nullopt;
  return uint16_t(value);
}

PropertiesDialog::PropertiesDialog(QWidget* owner, UiServices& ui)
    : ToolWindow(owner, QStringLiteral("Свойства GIF"), 521, 347, false), ui_(ui) {
  // The layout is in fixed pixels inside 521 by 347, with a margin of 4 at the right and bottom
  // edges: the right column ends at 264 + 253 = 517, the button bar at 288 + 55 = 343. Changing
  // the size of one group means moving its neighbours by hand.
  setObjectName(QStringLiteral("propertiesDialog"));
  const int row_h = 20;

  // ---- Left: the file and the GIF -------------------------------------------
  auto* file_group = new QGroupBox(QStringLiteral("Файл:"), this);
  file_group->setGeometry(4, 2, 256, 88);
  {
    const int label_w = CaptionColumn(font(), {"Файл:", "Размер:", "Дата создания:"});
    // The strips end 8 pixels before the group's right edge, so a wider caption column makes them
    // narrower: a column of 100 gives x = 108 and a width of 140.
    const int strip_x = 8 + label_w, strip_w = 256 - 8 - strip_x;
    fileNameEdit = BorderlessEdit("fileNameEdit");
    fileNameEdit->setReadOnly(true);
    fileSizeLabel = ValueLabel("fileSizeLabel");
    fileDateLabel = ValueLabel("fileDateLabel");
    int y = 18;
    // The first pair spells out its type because the list's element type is deduced from it; the
    // bare braces after it could not supply one.
    for (auto [caption, value] : {std::pair<const char*, QWidget*>{"Файл:", fileNameEdit},
                                  {"Размер:", fileSizeLabel},
                                  {"Дата создания:", fileDateLabel}}) {
      MakeBuddyLabel(file_group, QString::fromUtf8(caption), value)->setGeometry(8, y, label_w, row_h);
      PutOnStrip(file_group, QRect(strip_x, y, strip_w, row_h), value);
      y += 22;
    }
  }

  auto* gif_group = new QGroupBox(QStringLiteral("GIF"), this);
  gif_group->setGeometry(4, 92, 256, 192);
  {
    const int label_w =
        CaptionColumn(font(), {"Версия:", "Количество кадров:", "Количество цветов:", "Количество повторов:"});
    const int strip_x = 8 + label_w, strip_w = 256 - 8 - strip_x;
    versionLabel = ValueLabel("versionLabel");
    frameCountLabel = ValueLabel("frameCountLabel");
    colorCountLabel = ValueLabel("colorCountLabel");
    repeatCountEdit = BorderlessEdit("repeatCountEdit");
    // The row takes its y from the caller because check boxes stand between the captioned rows, so
    // the spacing is uneven: 22 pixels between the labels, 24 around the check boxes.
    auto row = [&](int y, const char* caption, QWidget* value) {
      MakeBuddyLabel(gif_group, QString::fromUtf8(caption), value)->setGeometry(8, y, label_w, row_h);
      PutOnStrip(gif_group, QRect(strip_x, y, strip_w, row_h), value);
    };
    row(18, "Версия:", versionLabel);
    row(40, "Количество кадров:", frameCountLabel);
    row(62, "Количество цветов:", colorCountLabel);
    repeatingCheck = new QCheckBox(QStringLiteral("Повторный"), gif_group);
    repeatingCheck->setObjectName(QStringLiteral("repeatingCheck"));
    repeatingCheck->setGeometry(8, 86, 240, row_h);
    row(110, "Количество повторов:", repeatCountEdit);
    transparentCheck = new QCheckBox(QStringLiteral("Прозрачный"), gif_group);
    transparentCheck->setObjectName(QStringLiteral("transparentCheck"));
    transparentCheck->setGeometry(8, 134, 240, row_h);
    stateLabel = ValueLabel("stateLabel");
    // Stands only until FillFrom sets the text from the document's Damaged state.
    stateLabel->setText(QStringLiteral("Нормальный"));
    PutOnStrip(gif_group, QRect(8, 160, 240, row_h), stateLabel);
  }

  // ---- Right: dimensions, colours, comment ---------------------------------
  auto* size_group = new QGroupBox(QStringLiteral("Размеры"), this);
  size_group->setGeometry(264, 2, 253, 66);
  {
    const int label_w = CaptionColumn(font(), {"Ширина:", "Высота:"});
    widthLabel = ValueLabel("widthLabel");
    widthLabel->setToolTip(QStringLiteral("Ширина картинки (в пикселях)"));
    heightLabel = ValueLabel("heightLabel");
    heightLabel->setToolTip(QStringLiteral("Высота картинки (в пикселях)"));
    int y = 18;
    for (QLabel* value : {widthLabel, heightLabel}) {
      // The caption and the accessible description copy the value's tool tip, so the tips must be
      // set before this loop.
      QLabel* caption = MakeBuddyLabel(
          size_group, value == widthLabel ? QStringLiteral("Ширина:") : QStringLiteral("Высота:"), value);
      caption->setGeometry(8, y, label_w, row_h);
      caption->setToolTip(value->toolTip());
      value->setAccessibleDescription(value->toolTip());
      PutOnStrip(size_group, QRect(8 + label_w, y, 90, row_h), value);
      y += 22;
    }
  }

  auto* color_group = new QGroupBox(QStringLiteral("Цвет"), this);
  color_group->setGeometry(264, 70, 253, 70);
  {
    const int label_w = CaptionColumn(font(), {"Цвет фона:", "Прозрачный цвет:"});
    backgroundColorCombo = new TColorComboBox(color_group);
    backgroundColorCombo->setObjectName(QStringLiteral("backgroundColorCombo"));
    // FillFrom sets this colour, but OK does not read it back: a choice made here has no effect on
    // the document.
    keyColorCombo = new TColorComboBox(color_group);
    keyColorCombo->setObjectName(QStringLiteral("keyColorCombo"));
    int y = 18;
    for (auto [caption, combo] : {std::pair<const char*, TColorComboBox*>{"Цвет фона:", backgroundColorCombo},
                                  {"Прозрачный цвет:", keyColorCombo}}) {
      MakeBuddyLabel(color_group, QString::fromUtf8(caption), combo)->setGeometry(8, y, label_w, 22);
      combo->setGeometry(8 + label_w, y, 100, 22);
      y += 24;
    }
  }

  auto* comment_group = new QGroupBox(QStringLiteral("Комментарии"), this);
  comment_group->setGeometry(264, 142, 253, 142);
  commentEdit = new QPlainTextEdit(comment_group);
  commentEdit->setObjectName(QStringLiteral("commentEdit"));
  commentEdit->setFrameStyle(QFrame::NoFrame);
  // Tab moves on to the next control; otherwise it would be typed into the comment and keyboard
  // users could not leave the memo with it.
  commentEdit->setTabChangesFocus(true);
  // The memo has no caption label of its own, so the group's title serves as its name for screen
  // readers.
  commentEdit->setAccessibleName(comment_group->title());
  UseActiveBorderBackground(commentEdit);
  PutOnStrip(comment_group, QRect(8, 18, 237, 116), commentEdit);

  // ---- Button bar -------------------------------------------------------------
  auto* buttons_group = new QGroupBox(this);
  buttons_group->setGeometry(4, 288, 513, 55);
  using D = PropertiesDialog;
  // Cancel ends at x = 413 and OK starts at 419, so a longer caption has little room to grow.
  const std::pair<FlatButton<D>, QRect> kButtons[] = {
      {{&D::helpButton, "helpButton", "help", "Помощь", "", &D::onHelpClicked}, QRect(8, 15, 90, 26)},
      {{&D::cancelButton, "cancelButton", "", "Отмена", "", &D::onCancelClicked}, QRect(329, 15, 84, 26)},
      {{&D::okButton, "okButton", "", "OK", "", &D::onOkClicked}, QRect(419, 15, 84, 26)},
  };
  for (const auto& [button, place] : kButtons) MakeFlatButton(this, buttons_group, button)->setGeometry(place);
  // Enter is OK (the comment memo keeps it for its line breaks), Esc Cancel.
  SetDialogKeys([this] { onOkClicked(); }, [this] { onCancelClicked(); });
}

void PropertiesDialog::FillFrom(TGIFImage& document, const std::string& file_name) {
  // From here on OK writes into this document. Each call replaces the pointer and the controls'
  // contents, including edits that were never confirmed.
  document_ = &document;
  fileNameEdit->setText(Q(file_name));
  // setText leaves the cursor at the end, which would scroll a long path to its tail; position 0
  // shows its beginning.
  fileNameEdit->setCursorPosition(0);
  SetValueLabelText(versionLabel, GifVersionText(document.GifVersion()));
  // A document that is in no file (never saved, or its file gone) has no
  // size and no date to show.
  const int64_t size = file_name.empty() ? -1 : FileSizeOf(file_name);
  // Only a negative size means that there is no file; an empty file shows "0 b".
  SetValueLabelText(fileSizeLabel, size < 0 ? QString() : QString::number(size) + QStringLiteral(" b"));
  SetValueLabelText(fileDateLabel,
                    size < 0 ? QString() : FileStampText(FileStampOf(file_name), QLocale::system()));
  SetValueLabelText(widthLabel, QString::number(document.LogicalWidth()));
  SetValueLabelText(heightLabel, QString::number(document.LogicalHeight()));
  QString comment = Q(MemoTextOf(document.CommentLines()));
  // The memo gets plain "\n" breaks, the same kind that toPlainText hands back to onOkClicked.
  comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  commentEdit->setPlainText(comment);
  SetValueLabelText(frameCountLabel, QString::number(document.FrameCount()));
  SetValueLabelText(colorCountLabel, QString::number(document.GlobalPaletteSize()));
  repeatingCheck->setChecked(document.Repeating());
  repeatCountEdit->setText(QString::number(document.RepeatTimes()));
  transparentCheck->setChecked(document.GetTransparent());
  backgroundColorCombo->SetColorValue(document.BackColor());
  keyColorCombo->SetColorValue(document.ActiveKeyColor());
  SetValueLabelText(stateLabel, document.Damaged() ? QStringLiteral("Испорчен") : QStringLiteral("Нормальный"));
}

void PropertiesDialog::onOkClicked() {
  RunCommand(ui_, [this] {
    // Without an earlier FillFrom there is nothing to write to, so OK just closes the dialog.
    if (document_ == nullptr) {
      hide();
      return;
    }
    // Everything is checked before anything is written: a refused count
    // leaves the document as it was and the dialog open for correction.
    const std::optional<uint16_t> repeat_times = RepeatCountOf(repeatCountEdit->text().toStdString());
    if (!repeat_times) {
      ui_.ShowMessage(kBadValuesMessage);
      return;
    }
    TGIFImage& document = *document_;
    // The lambda refers to locals of this handler, so RunDocumentChange must call it before
    // returning; a copy kept for later would hold dangling references.
    const auto change = [&] {
      document.CommentLines() = SplitMemoLines(commentEdit->toPlainText().toStdString());
      document.SetRepeating(repeatingCheck->isChecked());
      document.SetRepeatTimes(*repeat_times);
      document.SetBackColor(backgroundColorCombo->ColorValue());
      document.SetTransparent(transparentCheck->isChecked());
    };
    // The main window runs the change as one step that can be undone.
    if (RunDocumentChange) {
      RunDocumentChange(change);
    } else {
      change();
    }
    // Reached only after the change has run: an exception thrown by it skips this line and the
    // dialog stays open with the user's input.
    hide();
  });
}

// Nothing needs undoing, since edits live only in the controls; they stay there until the next
// FillFrom overwrites them.
void PropertiesDialog::onCancelClicked() { hide(); }

void PropertiesDialog::onHelpClicked() {
  // Does nothing until SetHelpWindow has supplied a window.
  if (help_) help_->ShowOnTop(kPropertiesHelpPage);
}

}  // namespace fw

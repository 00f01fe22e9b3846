#include "app/windows/properties_dialog.h"

#include <algorithm>
#include <cctype>

#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QPalette>
#include <QTime>

#include "app/editor/command_guard.h"
#include "app/editor/editor.h"
#include "app/windows/help_window.h"
#include "app/qt/qt_bitmap.h"

namespace fw {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The edits and the memo have the active-border colour as background.
void UseActiveBorderBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, ToQColor(clActiveBorder));
  widget->setPalette(palette);
}

// A sunken strip at `rect` of `parent` holding `value`, which fills it.
void PutOnStrip(QWidget* parent, const QRect& rect, QWidget* value) {
  auto* strip = new QFrame(parent);
  strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  strip->setLineWidth(1);
  strip->setGeometry(rect);
  value->setParent(strip);
  value->setGeometry(2, 1, rect.width() - 4, rect.height() - 2);
}

QLabel* ValueLabel(const char* object_name) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromUtf8(object_name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QLineEdit* BorderlessEdit(const char* object_name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromUtf8(object_name));
  edit->setFrame(false);
  UseActiveBorderBackground(edit);
  return edit;
}

// Width of the widest caption in `font`, with room for a small gap.
int CaptionColumn(const QFont& font, std::initializer_list<const char*> captions) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const char* caption : captions) widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(caption)));
  return widest + 8;
}

// The long time format without the time zone: a file stamp is local time,
// and the zone adds nothing but width.
QString TimeFormatWithoutZone(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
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
  if (stamp.hour != 0 || stamp.minute != 0 || stamp.second != 0) {
    text += QLatin1Char(' ');
    text += locale.toString(QTime(stamp.hour, stamp.minute, stamp.second), TimeFormatWithoutZone(locale));
  }
  return text;
}

std::optional<uint16_t> RepeatCountOf(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
    negative = text[begin] == '-';
    ++begin;
  }
  if (begin == end) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = std::min<uint32_t>(value * 10 + uint32_t(text[i] - '0'), kMaxRepeatTimes);
  }
  if (negative && value != 0) return std::nullopt;
  return uint16_t(value);
}

TForm4::TForm4(QWidget* owner, UiServices& ui)
    : TToolForm(owner, QStringLiteral("Свойства GIF"), 521, 347, false), ui_(ui) {
  setObjectName(QStringLiteral("Form4"));
  const int row_h = 20;

  // ---- Left: the file and the GIF -------------------------------------------
  auto* file_group = new QGroupBox(QStringLiteral("Файл:"), this);
  file_group->setGeometry(4, 2, 256, 88);
  {
    const int label_w = CaptionColumn(font(), {"Файл:", "Размер:", "Дата создания:"});
    const int strip_x = 8 + label_w, strip_w = 256 - 8 - strip_x;
    Edit1 = BorderlessEdit("Edit1");
    Edit1->setReadOnly(true);
    Label10 = ValueLabel("Label10");
    Label12 = ValueLabel("Label12");
    int y = 18;
    for (auto [caption, value] : {std::pair<const char*, QWidget*>{"Файл:", Edit1}, {"Размер:", Label10},
                                  {"Дата создания:", Label12}}) {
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
    version = ValueLabel("version");
    framecount = ValueLabel("framecount");
    colorcount = ValueLabel("colorcount");
    countrepeat = BorderlessEdit("countrepeat");
    auto row = [&](int y, const char* caption, QWidget* value) {
      MakeBuddyLabel(gif_group, QString::fromUtf8(caption), value)->setGeometry(8, y, label_w, row_h);
      PutOnStrip(gif_group, QRect(strip_x, y, strip_w, row_h), value);
    };
    row(18, "Версия:", version);
    row(40, "Количество кадров:", framecount);
    row(62, "Количество цветов:", colorcount);
    CheckBox1 = new QCheckBox(QStringLiteral("Повторный"), gif_group);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 86, 240, row_h);
    row(110, "Количество повторов:", countrepeat);
    CheckBox2 = new QCheckBox(QStringLiteral("Прозрачный"), gif_group);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(8, 134, 240, row_h);
    Label13 = ValueLabel("Label13");
    Label13->setText(QStringLiteral("Нормальный"));
    PutOnStrip(gif_group, QRect(8, 160, 240, row_h), Label13);
  }

  // ---- Right: dimensions, colours, comment ---------------------------------
  auto* size_group = new QGroupBox(QStringLiteral("Размеры"), this);
  size_group->setGeometry(264, 2, 253, 66);
  {
    const int label_w = CaptionColumn(font(), {"Ширина:", "Высота:"});
    Edit2 = ValueLabel("Edit2");
    Edit2->setToolTip(QStringLiteral("Ширина картинки (в пикселях)"));
    Edit3 = ValueLabel("Edit3");
    Edit3->setToolTip(QStringLiteral("Высота картинки (в пикселях)"));
    int y = 18;
    for (QLabel* value : {Edit2, Edit3}) {
      QLabel* caption = MakeBuddyLabel(size_group, value == Edit2 ? QStringLiteral("Ширина:") : QStringLiteral("Высота:"),
                                       value);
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
    ColorComboBox1 = new TColorComboBox(color_group);
    ColorComboBox1->setObjectName(QStringLiteral("ColorComboBox1"));
    ColorComboBox2 = new TColorComboBox(color_group);
    ColorComboBox2->setObjectName(QStringLiteral("ColorComboBox2"));
    int y = 18;
    for (auto [caption, combo] : {std::pair<const char*, TColorComboBox*>{"Цвет фона:", ColorComboBox1},
                                  {"Прозрачный цвет:", ColorComboBox2}}) {
      MakeBuddyLabel(color_group, QString::fromUtf8(caption), combo)->setGeometry(8, y, label_w, 22);
      combo->setGeometry(8 + label_w, y, 100, 22);
      y += 24;
    }
  }

  auto* comment_group = new QGroupBox(QStringLiteral("Комментарии"), this);
  comment_group->setGeometry(264, 142, 253, 142);
  Memo1 = new QPlainTextEdit(comment_group);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFrameStyle(QFrame::NoFrame);
  Memo1->setTabChangesFocus(true);
  Memo1->setAccessibleName(comment_group->title());
  UseActiveBorderBackground(Memo1);
  PutOnStrip(comment_group, QRect(8, 18, 237, 116), Memo1);

  // ---- Button bar -------------------------------------------------------------
  auto* buttons_group = new QGroupBox(this);
  buttons_group->setGeometry(4, 288, 513, 55);
  BitBtn3 = MakeSpeedButton(buttons_group, QStringLiteral("BitBtn3"), QStringLiteral("help"), QStringLiteral("Помощь"),
                            QString());
  BitBtn3->setGeometry(8, 15, 90, 26);
  BitBtn2 = MakeSpeedButton(buttons_group, QStringLiteral("BitBtn2"), QString(), QStringLiteral("Отмена"), QString());
  BitBtn2->setGeometry(329, 15, 84, 26);
  BitBtn1 = MakeSpeedButton(buttons_group, QStringLiteral("BitBtn1"), QString(), QStringLiteral("OK"), QString());
  BitBtn1->setGeometry(419, 15, 84, 26);

  connect(BitBtn1, &QToolButton::clicked, this, &TForm4::BitBtn1Click);
  connect(BitBtn2, &QToolButton::clicked, this, &TForm4::BitBtn2Click);
  connect(BitBtn3, &QToolButton::clicked, this, &TForm4::BitBtn3Click);
}

void TForm4::FillFrom(TGIFImage& document, const std::string& file_name) {
  document_ = &document;
  Edit1->setText(Q(file_name));
  Edit1->setCursorPosition(0);
  version->setText(GifVersionText(document.GifVersion()));
  Label10->setText(QString::number(FileSizeOf(file_name)) + QStringLiteral(" b"));
  Label12->setText(FileStampText(FileStampOf(file_name), QLocale::system()));
  Edit2->setText(QString::number(document.LogicalWidth()));
  Edit3->setText(QString::number(document.LogicalHeight()));
  QString comment = Q(MemoTextOf(document.CommentLines()));
  comment.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo1->setPlainText(comment);
  framecount->setText(QString::number(document.FrameCount()));
  colorcount->setText(QString::number(document.GlobalPaletteSize()));
  CheckBox1->setChecked(document.Repeating());
  countrepeat->setText(QString::number(document.RepeatTimes()));
  CheckBox2->setChecked(document.GetTransparent());
  ColorComboBox1->SetColorValue(document.BackColor());
  ColorComboBox2->SetColorValue(document.ActiveKeyColor());
  Label13->setText(document.Damaged() ? QStringLiteral("Испорчен") : QStringLiteral("Нормальный"));
}

void TForm4::BitBtn1Click() {
  RunCommand(ui_, [this] {
    if (document_ == nullptr) {
      hide();
      return;
    }
    // Everything is checked before anything is written: a refused count
    // leaves the document as it was and the dialog open for correction.
    const std::optional<uint16_t> repeat_times = RepeatCountOf(countrepeat->text().toStdString());
    if (!repeat_times) {
      ui_.ShowMessage(kBadValuesMessage);
      return;
    }
    TGIFImage& document = *document_;
    document.CommentLines() = SplitMemoLines(Memo1->toPlainText().toStdString());
    document.SetRepeating(CheckBox1->isChecked());
    document.SetRepeatTimes(*repeat_times);
    document.SetBackColor(ColorComboBox1->ColorValue());
    document.SetTransparent(CheckBox2->isChecked());
    hide();
  });
}

void TForm4::BitBtn2Click() { hide(); }

void TForm4::BitBtn3Click() {
  if (!help_) return;
  help_->show();
  help_->raise();
  help_->ShowPage(kPropertiesHelpPage);
}

}  // namespace fw

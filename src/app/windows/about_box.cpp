#include "app/windows/about_box.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include "app/qt/program_links.h"
#include "app/widgets.h"

namespace fw {

namespace {

QFrame* Rule(QWidget* parent, int y) {
  auto* rule = new QFrame(parent);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  rule->setGeometry(4, y, 271, 4);
  return rule;
}

}  // namespace

QPixmap ProgramIcon() { return QPixmap(QStringLiteral(":/glyphs/test@2x.png")); }

QPixmap ProgramBanner() {
  QPixmap banner(88, 31);
  QPainter p(&banner);
  QLinearGradient gradient(0, 0, 88, 0);
  gradient.setColorAt(0, QColor(0, 0, 128));
  gradient.setColorAt(1, QColor(30, 100, 200));
  p.fillRect(banner.rect(), gradient);
  // Sprocket holes along both edges, as on a film strip.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 230, 230));
  for (int x = 3; x + 4 <= 86; x += 8) {
    p.drawRect(x, 2, 4, 3);
    p.drawRect(x, 26, 4, 3);
  }
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setBold(true);
  font.setPixelSize(13);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 6, 88, 19), Qt::AlignCenter, QStringLiteral("Framewell"));
  p.setPen(QColor(0, 0, 64));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, 87, 30);
  return banner;
}

TLabel3D::TLabel3D(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TLabel3D::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QRect r = contentsRect();
  const Qt::Alignment align = alignment();
  p.setPen(Qt::white);
  p.drawText(r.translated(-1, -1), int(align), text());
  p.setPen(QColor(64, 64, 64));
  p.drawText(r.translated(2, 2), int(align), text());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(r, int(align), text());
}

TForm3::TForm3(QWidget* owner, UiServices& ui) : TToolForm(owner, QStringLiteral("О программе"), 279, 230, false), ui_(ui) {
  setObjectName(QStringLiteral("Form3"));
  const ProgramLinks links = Links();

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 8, 32, 32);
  Image1->setPixmap(ProgramIcon());

  Label3D1 = new TLabel3D(QStringLiteral("Orlith"), this);
  Label3D1->setObjectName(QStringLiteral("Label3D1"));
  {
    QFont heavy = font();
    heavy.setPointSize(14);
    heavy.setWeight(QFont::Black);
    Label3D1->setFont(heavy);
  }
  Label3D1->setGeometry(48, 2, 130, 26);

  Label1 = new QLabel(QStringLiteral("Framewell v1.1"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  {
    QFont arial;
    arial.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    arial.setPointSize(9);
    arial.setBold(true);
    Label1->setFont(arial);
  }
  Label1->setGeometry(48, 28, 130, 16);

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(183, 8, 88, 31);
  Image2->setPixmap(ProgramBanner());

  Rule(this, 46);

  // What the program is for; the download link sits in the gap at the start
  // of the fifth line, which is filled with as many blanks as it needs.
  ShellLink3 = new TShellLink(QStringLiteral("загрузить"), &ui_, links.download, this);
  ShellLink3->setObjectName(QStringLiteral("ShellLink3"));
  Label7 = new QLabel(this);
  Label7->setObjectName(QStringLiteral("Label7"));
  Label7->setTextFormat(Qt::PlainText);
  Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label7->setGeometry(8, 53, 263, 72);
  const QStringList lines = {
      QStringLiteral("Редактор анимированных GIF: кадры"),
      QStringLiteral("из картинок bmp, jpg, jpeg, gif и ico,"),
      QStringLiteral("задержка, метод, прозрачный цвет,"),
      QStringLiteral("просмотр анимации. Программа свободна:"),
      QStringLiteral("её можно с домашней странички."),
  };
  // The fifth line as shown in `f`: blanks as wide as the link, then the text.
  auto shown_lines = [&lines, this](const QFont& f) {
    const QFontMetricsF metrics(f);
    const qreal link_w = metrics.horizontalAdvance(ShellLink3->text());
    const qreal blank_w = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    QStringList shown = lines;
    shown[4] = QString(int(std::ceil(link_w / blank_w)) + 1, QLatin1Char(' ')) + shown[4];
    return shown;
  };
  auto fits = [&shown_lines, this](const QFont& f) {
    const QFontMetrics metrics(f);
    int widest = 0;
    for (const QString& line : shown_lines(f)) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest <= Label7->width() - 2 && 5 * metrics.lineSpacing() <= Label7->height();
  };
  QFont text_font = font();
  while (!fits(text_font) && text_font.pointSizeF() > 6.0) text_font.setPointSizeF(text_font.pointSizeF() - 0.25);
  Label7->setFont(text_font);
  Label7->setText(shown_lines(text_font).join(QLatin1Char('\n')));
  ShellLink3->setFont(text_font);
  ShellLink3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  {
    // Lines are laid out at the font's exact (fractional) line spacing.
    const QFontMetricsF metrics(text_font);
    ShellLink3->setGeometry(Label7->x(), Label7->y() + qRound(4 * metrics.lineSpacing()),
                            int(std::ceil(metrics.horizontalAdvance(ShellLink3->text()))) + 2,
                            ShellLink3->sizeHint().height());
    ShellLink3->raise();
  }

  Rule(this, 128);

  const int caption_w = 76, value_x = 8 + caption_w;
  Label3 = new QLabel(QStringLiteral("Автор:"), this);
  Label3->setGeometry(8, 136, caption_w, 16);
  Label6 = new QLabel(QString::fromUtf8(kAuthorText), this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label6->setGeometry(value_x, 136, 271 - value_x, 16);
  Label4 = new QLabel(QStringLiteral("E-Mail:"), this);
  Label4->setGeometry(8, 154, caption_w, 16);
  ShellLink1 = new QLabel(QString::fromUtf8(kNoEmailText), this);
  ShellLink1->setObjectName(QStringLiteral("ShellLink1"));
  ShellLink1->setGeometry(value_x, 154, 271 - value_x, 16);
  Label5 = new QLabel(QStringLiteral("Orlith page"), this);
  Label5->setGeometry(8, 172, caption_w, 16);
  ShellLink2 = new TShellLink(QString::fromStdString(links.home_page_caption), &ui_, links.home_page, this);
  ShellLink2->setObjectName(QStringLiteral("ShellLink2"));
  ShellLink2->setGeometry(value_x, 172, 271 - value_x, 16);
  ShellLink2->setToolTip(QString::fromStdString(links.home_page));
  for (TShellLink* link : {ShellLink2, ShellLink3}) {
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    link->setPalette(palette);
  }
  Label3->setBuddy(Label6);
  Label4->setBuddy(ShellLink1);
  Label5->setBuddy(ShellLink2);

  Rule(this, 192);

  BitBtn1 = MakeSpeedButton(this, QStringLiteral("BitBtn1"), QString(), QStringLiteral("OK"), QString());
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtn1->setIconSize(QSize(16, 16));
  BitBtn1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  BitBtn1->setGeometry(8, 200, 64, 25);
  Label8 = new QLabel(QString::fromUtf8(kRightsNotice), this);
  Label8->setObjectName(QStringLiteral("Label8"));
  Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label8->setGeometry(76, 204, 195, 18);

  connect(BitBtn1, &QToolButton::clicked, this, &TForm3::BitBtn1Click);
}

void TForm3::BitBtn1Click() { hide(); }

}  // namespace fw

/*
 * Builds the about window once, in its constructor, from fixed coordinates laid out for 279 by
 * 230, and also makes the program's icon and the banner that the help window shows. Texts come
 * from constants and from Links(); the description and the home page caption are measured, and the
 * font or the position next to them is adapted. The two links reach the desktop through the
 * UiServices reference, which must outlive the box. OK, Enter and Esc end in the same handler,
 * which hides the window and keeps it for the next showing.
 */
#include "app/windows/about_box.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "app/editor/texts.h"
#include "app/qt/program_links.h"
#include "app/widgets/flat_button.h"
#include "app/widgets/label_3d.h"
#include "app/widgets/shell_link.h"

namespace fw {

namespace {

// A sunken line at height y, from x 4 to 275, which leaves 4 pixels on both sides of a 279 wide
// window. The parent owns it.
QFrame* Rule(QWidget* parent, int y) {
  auto* rule = new QFrame(parent);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  rule->setGeometry(4, y, 271, 4);
  return rule;
}

}  // namespace

QPixmap ProgramIcon() { return QPixmap(QStringLiteral(":/icons/framewell-32.png")); }

QIcon ProgramWindowIcon() {
  QIcon icon;
  // One file for each size lets Qt pick a fitting one instead of scaling a single picture.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/framewell-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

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
  // Ten holes, at x 3, 11 and so on to 75; 83 fails the test because 83 + 4 is 87.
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
  // A pen outline reaches one pixel past the given width and height, so 87 by 30 frames the full
  // 88 by 31.
  p.drawRect(0, 0, 87, 30);
  return banner;
}

AboutBox::AboutBox(QWidget* owner, UiServices& ui)
    : ToolWindow(owner, QStringLiteral("О программе"), 279, 230, false), ui_(ui) {
  setObjectName(QStringLiteral("aboutBox"));
  const ProgramLinks links = Links();

  iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("iconLabel"));
  iconLabel->setGeometry(8, 8, 32, 32);
  iconLabel->setPixmap(ProgramIcon());

  makerLabel = new TLabel3D(QStringLiteral("Framewell"), this);
  makerLabel->setObjectName(QStringLiteral("makerLabel"));
  {
    QFont heavy = font();
    heavy.setPointSize(14);
    heavy.setWeight(QFont::Black);
    makerLabel->setFont(heavy);
  }
  makerLabel->setGeometry(48, 2, 130, 26);

  versionLabel = new QLabel(QString::fromUtf8(kApplicationTitle), this);
  versionLabel->setObjectName(QStringLiteral("versionLabel"));
  {
    QFont arial;
    // The first installed family of the list is used, so the line keeps a similar face where Arial
    // is absent.
    arial.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    arial.setPointSize(9);
    arial.setBold(true);
    versionLabel->setFont(arial);
  }
  versionLabel->setGeometry(48, 28, 130, 16);

  bannerLabel = new QLabel(this);
  bannerLabel->setObjectName(QStringLiteral("bannerLabel"));
  bannerLabel->setGeometry(183, 8, 88, 31);
  bannerLabel->setPixmap(ProgramBanner());

  Rule(this, 46);

  // What the program is for; the download link sits in the gap at the start
  // of the fifth line, which is filled with as many blanks as it needs.
  downloadLink = new TShellLink(QStringLiteral("загрузить"), &ui_, links.download, this);
  downloadLink->setObjectName(QStringLiteral("downloadLink"));
  descriptionLabel = new QLabel(this);
  descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
  descriptionLabel->setTextFormat(Qt::PlainText);
  descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  descriptionLabel->setGeometry(8, 53, 263, 72);
  const QStringList lines = {
      QStringLiteral("Редактор анимированных GIF: кадры"),
      QStringLiteral("из картинок bmp, jpg, jpeg, png, gif и ico,"),
      QStringLiteral("задержка, метод, прозрачный цвет,"),
      QStringLiteral("просмотр анимации. Программа свободна:"),
      QStringLiteral("её можно с домашней странички."),
  };
  // The fifth line as shown in `f`: blanks as wide as the link, then the text.
  auto shown_lines = [&lines, this](const QFont& f) {
    const QFontMetricsF metrics(f);
    const qreal link_w = metrics.horizontalAdvance(downloadLink->text());
    // At least 1, as the width is a divisor below.
    const qreal blank_w = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    QStringList shown = lines;
    // Rounded up, plus one blank as the space after the link: a link 50 wide and blanks 4 wide
    // give 13 + 1 = 14 blanks, 56 pixels.
    shown[4] = QString(int(std::ceil(link_w / blank_w)) + 1, QLatin1Char(' ')) + shown[4];
    return shown;
  };
  auto fits = [&shown_lines, this](const QFont& f) {
    const QFontMetrics metrics(f);
    int widest = 0;
    for (const QString& line : shown_lines(f)) widest = std::max(widest, metrics.horizontalAdvance(line));
    // Five lines in 72 pixels allow a line spacing of 14 (70) but not of 15 (75).
    return widest <= descriptionLabel->width() - 2 && 5 * metrics.lineSpacing() <= descriptionLabel->height();
  };
  QFont text_font = font();
  while (!fits(text_font) && text_font.pointSizeF() > 6.0) text_font.setPointSizeF(text_font.pointSizeF() - 0.25);
  descriptionLabel->setFont(text_font);
  // The blanks must be counted again in the final font, the one the link gets too, or the gap
  // would not match the link.
  descriptionLabel->setText(shown_lines(text_font).join(QLatin1Char('\n')));
  downloadLink->setFont(text_font);
  downloadLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  {
    // Lines are laid out at the font's exact (fractional) line spacing.
    const QFontMetricsF metrics(text_font);
    // The link goes to the top of the fifth line, four spacings down: at 13.6 each, 54.4 rounds to
    // 54 and y is 53 + 54 = 107.
    downloadLink->setGeometry(descriptionLabel->x(), descriptionLabel->y() + qRound(4 * metrics.lineSpacing()),
                            int(std::ceil(metrics.horizontalAdvance(downloadLink->text()))) + 2,
                            downloadLink->sizeHint().height());
    // The description was created after the link and so lies above it; unraised, the link would
    // get neither hover nor clicks.
    downloadLink->raise();
  }

  Rule(this, 128);

  const int caption_w = 76, value_x = 8 + caption_w;
  authorCaption = new QLabel(QStringLiteral("Автор:"), this);
  authorCaption->setGeometry(8, 136, caption_w, 16);
  authorLabel = new QLabel(QString::fromUtf8(kAuthorText), this);
  authorLabel->setObjectName(QStringLiteral("authorLabel"));
  authorLabel->setGeometry(value_x, 136, 271 - value_x, 16);
  emailCaption = new QLabel(QStringLiteral("E-Mail:"), this);
  emailCaption->setGeometry(8, 154, caption_w, 16);
  emailLabel = new QLabel(QString::fromUtf8(kNoEmailText), this);
  emailLabel->setObjectName(QStringLiteral("emailLabel"));
  emailLabel->setGeometry(value_x, 154, 271 - value_x, 16);
  homePageCaption = new QLabel(QStringLiteral("Домашняя страница:"), this);
  // The longer caption of the home page moves its link to the right.
  const int home_caption_w = QFontMetrics(font()).horizontalAdvance(homePageCaption->text()) + 6;
  // Its own measured width, not caption_w; the link after it takes what is left up to x 271.
  homePageCaption->setGeometry(8, 172, home_caption_w, 16);
  homePageLink = new TShellLink(QString::fromStdString(links.home_page_caption), &ui_, links.home_page, this);
  homePageLink->setObjectName(QStringLiteral("homePageLink"));
  homePageLink->setGeometry(8 + home_caption_w, 172, 271 - 8 - home_caption_w, 16);
  homePageLink->setToolTip(QString::fromStdString(links.home_page));
  // Set while the link is not hovered: TShellLink saves this dark blue at the next hover and
  // restores it afterwards.
  for (TShellLink* link : {homePageLink, downloadLink}) {
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    link->setPalette(palette);
  }
  // A buddy ties caption and value together for screen readers.
  authorCaption->setBuddy(authorLabel);
  emailCaption->setBuddy(emailLabel);
  homePageCaption->setBuddy(homePageLink);

  Rule(this, 192);

  okButton = MakeFlatButton(this, QStringLiteral("okButton"), QString(), QStringLiteral("OK"), QString());
  okButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  okButton->setIconSize(QSize(16, 16));
  okButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  okButton->setGeometry(8, 200, 64, 25);
  rightsLabel = new QLabel(QString::fromUtf8(kRightsNotice), this);
  rightsLabel->setObjectName(QStringLiteral("rightsLabel"));
  rightsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rightsLabel->setGeometry(76, 204, 195, 18);

  connect(okButton, &QToolButton::clicked, this, &AboutBox::onOkClicked);
  // Enter is OK (or the focused link's button), Esc closes as OK does.
  SetDialogKeys([this] { onOkClicked(); }, [this] { onOkClicked(); });
}

void AboutBox::onOkClicked() { hide(); }

}  // namespace fw

// Files from outside the program: dropped onto the main window or named on
// the editor's command line. One GIF is opened as Open opens it; pictures
// become frames in the order given with the default delay and method; other
// files are refused with a message and the document keeps what it had.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <png.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/editor/command_line.h"
#include "framewell_version.h"
#include "app/editor/file_drop.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "support/png_builder.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

class FileDrop : public WindowTest {
 protected:
  std::string Bmp(const std::string& name, int w, int h, TColor colour = clRed) {
    const std::string path = (TempDir() / name).string();
    Solid(w, h, colour)->SaveToFile(path);
    return path;
  }
  std::string Jpeg(const std::string& name, int w, int h) {
    const std::string path = (TempDir() / name).string();
    WriteJpegFile(path, *Solid(w, h, clBlue), 95);
    return path;
  }
  // A w x 2 RGBA PNG, red, whose bottom row is clear.
  std::string Png(const std::string& name, uint32_t w) {
    test::PngDesc d;
    d.width = w;
    d.height = 2;
    d.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t i = 0; i < w; ++i) d.samples.insert(d.samples.end(), {255, 0, 0, 255});
    for (uint32_t i = 0; i < w; ++i) d.samples.insert(d.samples.end(), {0, 0, 0, 0});
    const fs::path path = TempDir() / name;
    WriteFile(path, test::BuildPng(d));
    return path.string();
  }
  std::string Gif(const std::string& name, const std::vector<int>& delays_cs) {
    const fs::path path = TempDir() / name;
    WriteFile(path, TinyGif(delays_cs, std::vector<int>(delays_cs.size(), 1)));
    return path.string();
  }

  // Drags the files over the window and drops them, as a file manager does,
  // then lets the window take them in.
  bool Drop(const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Form(), &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }

  std::vector<std::string> Sizes() {
    std::vector<std::string> sizes;
    for (int i = 0; i < Doc().FrameCount(); ++i) {
      sizes.push_back(std::to_string(Doc().FrameAt(i)->FrameWidth()) + "x" +
                      std::to_string(Doc().FrameAt(i)->FrameHeight()));
    }
    return sizes;
  }
};

TEST_F(FileDrop, OneGifIsOpenedAsOpenOpensIt) {
  const std::string path = Gif("three.gif", {10, 20, 30});
  AddTaggedFrames({70});
  ASSERT_TRUE(Drop({path}));

  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.open_requests.empty());  // no dialog
  EXPECT_EQ(Title(), "Framewell v1.1 - " + path);
  EXPECT_EQ(Ed().CurrentFileName(), path);
  EXPECT_EQ(Delays(), (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(Status(1), "Кадр 1/3");
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);
  EXPECT_TRUE(FrameControlsEnabled(true));
  // A later Open starts in the dropped file's folder.
  Form().onOpenClicked();
  EXPECT_EQ(ui_.open_requests.back().initial_folder, TempDir().string() + "/");
}

TEST_F(FileDrop, BrokenGifIsReportedInTheErrorBox) {
  const fs::path path = TempDir() / "broken.gif";
  WriteFile(path, {'J', 'U', 'N', 'K', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  ASSERT_TRUE(Drop({path.string()}));
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(Title(), "Framewell v1.1 - " + path.string());
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);
}

TEST_F(FileDrop, PicturesBecomeFramesInTheOrderGivenWithTheDefaults) {
  SetDefaults("70", 2);
  const std::vector<std::string> files = {Bmp("b.bmp", 40, 30), Png("e.PNG", 9), Jpeg("a.JPG", 20, 10),
                                          Bmp("c.bmp", 400, 300), Gif("d.gif", {5, 6})};
  ASSERT_TRUE(Drop(files));

  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(Sizes(), (std::vector<std::string>{"40x30", "9x2", "20x10", "400x300", "1x1"}));
  // The PNG's clear pixels are keyed by a colour of their own; the others
  // have no transparent colour.
  const TColor key = Doc().FrameAt(1)->KeyColor();
  EXPECT_NE(key, clNone);
  EXPECT_EQ(Doc().FrameAt(1)->FrameBitmap()->PixelColor(0, 1), key);
  EXPECT_NE(Doc().FrameAt(1)->FrameBitmap()->PixelColor(0, 0), key);
  EXPECT_EQ(Doc().FrameAt(0)->KeyColor(), clNone);
  for (int i = 0; i < Doc().FrameCount(); ++i) {
    EXPECT_EQ(Doc().FrameAt(i)->Delay(), 70) << i;
    EXPECT_EQ(Doc().FrameAt(i)->Disposal(), 2) << i;
  }
  // The last picture is the current frame, shown as Load picture shows it.
  EXPECT_EQ(Ed().CurrentFrame(), 4);
  EXPECT_EQ(Status(1), "Кадр 5/5");
  EXPECT_EQ(Form().sizeLabel->text(), "1x1");
  EXPECT_EQ(Form().delayEdit->text(), "70");
  EXPECT_EQ(Form().methodCombo->currentIndex(), 2);
  EXPECT_EQ(Form().pictureView->Picture().size(), QSize(1, 1));
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(Title(), "*Framewell v1.1");  // a new document has no file yet; it has changes

  // The document saves as it stands.
  ui_.AnswerSave((TempDir() / "out").string());
  Form().onSaveClicked();
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  TGIFImage saved;
  saved.LoadFromFile((TempDir() / "out.gif").string());
  EXPECT_EQ(saved.FrameCount(), 5);
}

TEST_F(FileDrop, MixtureKeepsTheFramesThereAndNamesTheRefusedFiles) {
  SetDefaults("40", 1);
  AddTaggedFrames({110, 120});
  GivePicture(0, 5, 5);
  GivePicture(1, 6, 6);
  const std::string text = (TempDir() / "notes.txt").string();
  WriteFile(text, {'h', 'i'});
  const std::string bad = (TempDir() / "bad.bmp").string();
  WriteFile(bad, {'B', 'M', 0, 0});
  const std::vector<std::string> files = {Bmp("x.bmp", 7, 7), text, bad, Bmp("y.bmp", 8, 8)};
  ASSERT_TRUE(Drop(files));

  // The two frames that were there stay first, untouched; the readable
  // pictures follow in order; the unreadable one adds nothing.
  EXPECT_EQ(Sizes(), (std::vector<std::string>{"5x5", "6x6", "7x7", "8x8"}));
  EXPECT_EQ(Delays(), (std::vector<int>{110, 120, 40, 40}));
  // The refused file and the unreadable picture (with its reason) are
  // named in one box, the one that lists names.
  EXPECT_TRUE(ui_.errors.empty());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], std::string(kRefusedFilesText) + "\n" + kUnreadPicturesText + "\n" + text + "\n" + bad +
                                 ": Bitmap image is not valid");
  EXPECT_EQ(Status(1), "Кадр 4/4");
}

TEST_F(FileDrop, ManyUnreadablePicturesAreNamedInOneBox) {
  std::vector<std::string> files;
  std::string expected = kUnreadPicturesText;
  for (int i = 0; i < 30; ++i) {
    files.push_back((TempDir() / ("missing-" + std::to_string(i) + ".png")).string());
    expected += "\n" + files.back() + ": Cannot open file " + files.back() + ": No such file or directory";
  }
  files.insert(files.begin() + 10, Bmp("good.bmp", 4, 4));
  ASSERT_TRUE(Drop(files));
  EXPECT_EQ(Sizes(), (std::vector<std::string>{"4x4"}));
  EXPECT_TRUE(ui_.errors.empty()) << "no box for each picture";
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], expected);
}

TEST_F(FileDrop, UnknownFileIsRefusedAndChangesNothing) {
  AddTaggedFrames({110, 120, 130});
  GoTo(1);
  const std::string text = (TempDir() / "notes.txt").string();
  WriteFile(text, {'h', 'i'});
  ASSERT_TRUE(Drop({text}));

  EXPECT_EQ(Delays(), (std::vector<int>{110, 120, 130}));
  EXPECT_EQ(Ed().CurrentFrame(), 1);
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Title(), "*Framewell v1.1");  // the frames made before are the changes
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find("Эти файлы не добавлены"), std::string::npos);
  EXPECT_NE(ui_.messages[0].find(text), std::string::npos);
  EXPECT_TRUE(ui_.errors.empty());
}

// A save lets the window repaint while it codes; files dropped then wait
// until it has written the document.
TEST_F(FileDrop, FilesDroppedDuringASaveComeInAfterIt) {
  AddTaggedFrames({10, 20});
  GivePicture(0, 30, 30);
  GivePicture(1, 30, 30);
  const std::string picture = Bmp("late.bmp", 4, 4);
  int during = -1;
  bool dropped = false;
  ui_.on_paint_request = [&] {
    if (dropped) return;
    dropped = true;
    Drop({picture});  // and lets pending events run, as the repaint does
    during = Doc().FrameCount();
  };
  Ed().SetProgressClock([t = std::chrono::steady_clock::time_point{}]() mutable {
    t += std::chrono::milliseconds(200);
    return t;
  });
  ui_.AnswerSave((TempDir() / "during").string());
  Form().onSaveClicked();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(during, 2);
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  TGIFImage saved;
  saved.LoadFromFile((TempDir() / "during.gif").string());
  EXPECT_EQ(saved.FrameCount(), 2);

  // Once the save is over the waiting drop is taken in, from the event loop.
  EXPECT_EQ(Doc().FrameCount(), 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(Sizes(), (std::vector<std::string>{"30x30", "30x30", "4x4"}));
}

TEST_F(FileDrop, DragWithoutFilesIsNotAccepted) {
  QMimeData data;
  data.setText(QStringLiteral("just text"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Form(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

// ---- Command line ----------------------------------------------------------------

// The program itself: --help and --version print and end before any window
// (no display is needed); a wrong option ends with status 2.
TEST(EditorCommandLine, ProgramPrintsHelpAndVersionWithoutADisplay) {
  struct Case {
    QStringList args;
    int status;
    std::string out_start;
  } const kCases[] = {
      {{"--help"}, 0, "Использование: framewell [ФАЙЛ.gif | КАРТИНКА...]\n"},
      {{"--version"}, 0, "Framewell v" FRAMEWELL_VERSION "\n"},
  };
  for (const Case& c : kCases) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FRAMEWELL_EDITOR_PATH), c.args);
    ASSERT_TRUE(process.waitForFinished(20000)) << c.args.join(' ').toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.status);
    EXPECT_EQ(process.readAllStandardOutput().toStdString().rfind(c.out_start, 0), 0u);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
  }
  // A wrong option: reported with or without a display (without one, before
  // the toolkit would give up for want of it), also after a toolkit option.
  for (const bool display : {true, false}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
      env.remove(QStringLiteral("DISPLAY"));
      env.remove(QStringLiteral("WAYLAND_DISPLAY"));
      env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FRAMEWELL_EDITOR_PATH),
                  {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--bogus")});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << display;
    EXPECT_EQ(process.exitCode(), kExitCommandLineError) << display;
    // (Qt may put a note of its own before it.)
    const std::string err = process.readAllStandardError().toStdString();
    const std::string expected = "framewell: неизвестный параметр --bogus\nПодробнее: framewell --help\n";
    ASSERT_GE(err.size(), expected.size()) << err;
    EXPECT_EQ(err.substr(err.size() - expected.size()), expected);
  }
}

// What the command line hands over is taken in as a drop would be: a GIF
// opened, pictures as a new document of one frame each.
TEST_F(FileDrop, CommandLineFilesAreOpenedAtStart) {
  const std::string gif = Gif("start.gif", {10, 20});
  Form().OpenFiles({gif});
  EXPECT_EQ(Title(), "Framewell v1.1 - " + gif);
  EXPECT_EQ(Status(1), "Кадр 1/2");

  Form().onNewClicked();
  SetDefaults("90", 3);
  Form().OpenFiles({Bmp("1.bmp", 3, 4), Bmp("2.bmp", 5, 6)});
  EXPECT_EQ(Sizes(), (std::vector<std::string>{"3x4", "5x6"}));
  EXPECT_EQ(Delays(), (std::vector<int>{90, 90}));
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 3);
  EXPECT_EQ(Status(1), "Кадр 2/2");

  Form().onNewClicked();
  const std::string missing = (TempDir() / "missing.gif").string();
  Form().OpenFiles({missing});
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "Cannot open file " + missing + ": No such file or directory.");
}

}  // namespace
}  // namespace fw::testing

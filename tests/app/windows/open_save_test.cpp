// Open, Save and Save as of the main window: dialogs, file names, title,
// status texts and cursor, and what the window shows after a failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/gif_builder.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

// Drives the main window through scripted dialogs and checks what the user would see after Open,
// Save and Save as, on success, cancel and failure. A test first queues the dialog's answer in
// ui_, then calls the window's click handler, and afterwards reads the results from the recorded
// requests and errors, the document, the editor and the widgets. The recordings in ui_ pile up
// over a whole test, so loops clear the errors before each pass. Tests that need the GIF reader or
// writer skip themselves when the error shown is the placeholder for it.
class OpenSave : public WindowTest {
 protected:
  // Opens the file through the Open dialog.
  void OpenFile(const fs::path& path) {
    // The answer has to be queued before the click, because the handler asks for the file name
    // while it runs.
    ui_.AnswerOpen(path.string());
    Form().onOpenClicked();
  }
  // Skips the test when the error shown is the placeholder of a missing
  // reader or writer.
  bool NotBuiltYet() {
    for (const std::string& e : ui_.errors) {
      if (IsNotBuiltYet(e)) return true;
    }
    return false;
  }
};

// This is a macro because GTEST_SKIP returns from the function it stands in: inside a helper it
// would leave only the helper, and the test would run on. Calling front() is valid here, since
// NotBuiltYet is true only when there is at least one error. Use it straight after the command,
// before checks that a placeholder error would fail.
#define SKIP_UNTIL_BUILT(what)                                                                      \
  if (NotBuiltYet()) GTEST_SKIP() << what " raises its \"not built yet\" placeholder: " << ui_.errors.front()

TEST_F(OpenSave, OpenOfAThreeFrameFileShowsItsFirstFrame) {
  const fs::path path = TempDir() / "three.gif";
  WriteFile(path, TinyGif({10, 20, 30}, {0, 1, 0}));
  // Watching has to start before the command, since the busy text is gone again by the time the
  // handler returns.
  WatchBusyStatus();
  OpenFile(path);
  SKIP_UNTIL_BUILT("GIF reading");

  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(busy_status_, (std::vector<std::string>{"Загрузка..."}));
  ASSERT_EQ(ui_.open_requests.size(), 1u);
  EXPECT_EQ(ui_.open_requests[0].title, "Выберите GIF файл");
  EXPECT_EQ(ui_.open_requests[0].filter, "GIF Image (*.gif)|*.gif");
  EXPECT_EQ(ui_.open_requests[0].default_extension, "gif");
  EXPECT_EQ(Title(), "Framewell v1.1 - " + path.string());
  EXPECT_EQ(Form().CaptionText().toStdString(), Title());
  EXPECT_EQ(Ed().CurrentFileName(), path.string());
  EXPECT_EQ(Doc().FrameCount(), 3);
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/3");
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(Form().sizeLabel->text(), "1x1");
  // The file counts delays in hundredths of a second and the panel in milliseconds, so the first
  // frame's 10 shows as 100 and the second's 20 as 200.
  EXPECT_EQ(Form().delayEdit->text(), "100");
  EXPECT_EQ(Form().pictureView->Picture().size(), QSize(1, 1));
  // The picture stays 1x1 while the control that shows it keeps its own, much larger size.
  EXPECT_EQ(Form().pictureView->size(), QSize(333, 255));
  ExpectIdle();
  EXPECT_GE(ui_.busy_changes, 2);  // the busy cursor was shown and taken away

  Form().onNextClicked();
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Form().delayEdit->text(), "200");

  // The next Open starts in the folder of this file.
  ui_.CancelNextDialog();
  Form().onOpenClicked();
  // parent_path() drops the final separator, but the dialog is given the folder with one, so it is
  // added back for the comparison.
  EXPECT_EQ(ui_.open_requests.back().initial_folder, path.parent_path().string() + "/");
}

TEST_F(OpenSave, CancelledOpenChangesNothing) {
  AddTaggedFrames({1, 2});
  ui_.CancelNextDialog();
  Form().onOpenClicked();
  EXPECT_EQ(Doc().FrameCount(), 2);
  EXPECT_EQ(Title(), "*Framewell v1.1");  // still the unsaved new document
  EXPECT_EQ(Ed().CurrentFileName(), "");
  EXPECT_EQ(Status(1), "Кадр 2/2");
}

TEST_F(OpenSave, OpenStartsInTheWorkingFolderFromStartUp) {
  // The settings file must be in place before onFirstShown, which is the step that makes its
  // working folder take effect.
  const std::string ini = "[Windows]\nWork Dir=/srv/pictures/\n";
  WriteFile(Settings().FileName(), std::vector<uint8_t>(ini.begin(), ini.end()));
  Form().onFirstShown();
  ui_.CancelNextDialog();
  Form().onOpenClicked();
  EXPECT_EQ(ui_.open_requests.back().initial_folder, "/srv/pictures/");
}

TEST_F(OpenSave, FailedOpenOfAMissingFileLeavesTheEmptyState) {
  // With two frames present beforehand, the count of 0 below shows that a failed Open still
  // discards the old document.
  AddTaggedFrames({1, 2});
  const fs::path path = TempDir() / "missing.gif";
  WatchBusyStatus();
  OpenFile(path);
  EXPECT_EQ(busy_status_, (std::vector<std::string>{"Загрузка..."}));
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Cannot open file " + path.string() + ": No such file or directory."}));
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_TRUE(FrameControlsEnabled(false));
  EXPECT_TRUE(Form().pictureView->Picture().isNull());
  EXPECT_EQ(Title(), "Framewell v1.1 - " + path.string());  // set before the read
  ExpectIdle();
}

TEST_F(OpenSave, FailedOpenSaysWhyTheSystemRefusedTheFile) {
  // The name ends in .gif although it is a folder, so the refusal has to come from the system and
  // not from the extension.
  const fs::path folder = TempDir() / "folder.gif";
  fs::create_directories(folder);
  WriteFile(TempDir() / "plain.gif", TinyGif({10}, {0}));
  struct Case {
    fs::path path;
    const char* reason;
  } const kCases[] = {
      {folder, "Is a directory"},
      {TempDir() / "gone" / "a.gif", "No such file or directory"},
      {TempDir() / "plain.gif" / "a.gif", "Not a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path.string());
    // The check below compares the whole list, so an error left from the previous case would fail
    // it.
    ui_.errors.clear();
    OpenFile(c.path);
    EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Cannot open file " + c.path.string() + ": " + c.reason + "."}));
    EXPECT_EQ(Doc().FrameCount(), 0);
  }
}

TEST_F(OpenSave, FailedOpenShowsTheFramesReadBeforeTheFailure) {
  AddTaggedFrames({7});
  // Two good frames, then an extension block of a kind GIF does not know.
  std::vector<uint8_t> bytes = TinyGif({10, 20}, {0, 1});
  // The last byte comes off so that the new block follows the second image, and 0x3B, the GIF
  // trailer, goes back on at the end. In between, 0x21 introduces an extension, 0x55 is its label
  // and 0x00 ends its data. The message prints the label in hexadecimal, hence 55 and not 85.
  bytes.pop_back();
  bytes.insert(bytes.end(), {0x21, 0x55, 0x00, 0x3B});
  const fs::path path = TempDir() / "unknown_block.gif";
  WriteFile(path, bytes);
  OpenFile(path);
  SKIP_UNTIL_BUILT("GIF reading");

  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Unrecognized extension block: 55."}));
  // The old document had one frame, so exactly 2 means that the frames read replaced it and were
  // not added to it.
  ASSERT_EQ(Doc().FrameCount(), 2);
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/2");
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(Form().delayEdit->text(), "100");
  EXPECT_EQ(Form().sizeLabel->text(), "1x1");
  EXPECT_EQ(Title(), "Framewell v1.1 - " + path.string());
  ExpectIdle();
}

TEST_F(OpenSave, OpenThatFailsPartWayShowsExactlyWhatTheDocumentHolds) {
  // Frames without any colour table: the first cannot be decoded, so reading
  // fails and drops it; the frames after it stay, undecodable too.
  for (int frames_in_file : {1, 2}) {
    SCOPED_TRACE(frames_in_file);
    Form().onNewClicked();
    AddTaggedFrames({1, 2, 3});
    // Index 2 is the third frame, the current one, so a picture is on screen that the failed Open
    // must take away.
    GivePicture(2, 100, 50);
    ASSERT_EQ(Status(1), "Кадр 3/3");
    ui_.errors.clear();

    test::ScreenDesc bare = test::ScreenOf(1, 1);
    test::ImageDesc no_table = test::ImageOf(1, 1, {1});
    // There is no colour table to derive a code size from, so it is given here; 2 is the smallest
    // value GIF allows.
    no_table.min_code_size = 2;
    test::GifBuilder gif;
    gif.Header("GIF87a").Screen(bare);
    for (int i = 0; i < frames_in_file; ++i) gif.Image(no_table);
    const fs::path path = TempDir() / "no_palette.gif";
    WriteFile(path, gif.Trailer().Build());
    OpenFile(path);
    SKIP_UNTIL_BUILT("GIF reading");

    // This is an ASSERT because front() on an empty list is undefined. Only the first error is
    // compared, as the frame that stays cannot be decoded either and may add errors of its own.
    ASSERT_FALSE(ui_.errors.empty());
    EXPECT_EQ(ui_.errors.front(), "Wrong number of colors; must be a power of 2.");
    EXPECT_EQ(Title(), "Framewell v1.1 - " + path.string());
    // Nothing of the previous document stays on screen.
    EXPECT_TRUE(Form().pictureView->Picture().isNull());
    // Only the first frame is dropped: one frame in the file leaves 0, two leave 1.
    ASSERT_EQ(Doc().FrameCount(), frames_in_file - 1);
    if (frames_in_file == 1) {
      EXPECT_EQ(Ed().CurrentFrame(), -1);
      EXPECT_EQ(Status(1), "Пустой");
      EXPECT_TRUE(FrameControlsEnabled(false));
      EXPECT_EQ(Form().sizeLabel->text(), "");
    } else {
      EXPECT_EQ(Ed().CurrentFrame(), 0);
      EXPECT_EQ(Status(1), "Кадр 1/1");
      EXPECT_TRUE(FrameControlsEnabled(true));
      EXPECT_EQ(Form().sizeLabel->text(), "1x1");  // the size the file gives the frame
      // The file has no graphic control block, so the frame has no delay and the panel shows 0.
      EXPECT_EQ(Form().delayEdit->text(), "0");
    }
    ExpectIdle();
  }
}

TEST_F(OpenSave, FileWithoutImagesOpensAsAnEmptyDocument) {
  AddTaggedFrames({1});
  const fs::path path = TempDir() / "noimage.gif";
  WriteFile(path, GifWithoutImages());
  OpenFile(path);
  SKIP_UNTIL_BUILT("GIF reading");

  // No error from looking for a first frame that is not there.
  for (const std::string& e : ui_.errors) EXPECT_EQ(e.find("List index"), std::string::npos) << e;
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_TRUE(FrameControlsEnabled(false));
  ExpectIdle();
}

TEST_F(OpenSave, SaveOfANewDocumentAsksForANameAndAppendsGifOnlyWhenMissing) {
  const fs::path dir = TempDir();
  // The folder set here is the one the save dialog must start in, as checked after the loop.
  Settings().folderEdit->setText(QString::fromStdString(dir.string()));
  WatchBusyStatus();
  struct Case {
    const char* typed;
    const char* written;
  } const kCases[] = {{"anim", "anim.gif"}, {"other.gif", "other.gif"}, {"UP.GIF", "UP.GIF"}};
  for (const Case& c : kCases) {
    // Each pass needs a new document: once a document has a file name, Save writes there without
    // asking, and the next typed name would go unused.
    Form().onNewClicked();
    AddTaggedFrames({100, 200});
    // Both frames need a picture, because a frame without one makes the save fail.
    GivePicture(0, 3, 2, clRed);
    GivePicture(1, 3, 2, clBlue);
    ui_.errors.clear();
    ui_.AnswerSave((dir / c.typed).string());
    Form().onSaveClicked();
    SKIP_UNTIL_BUILT("GIF writing");

    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
    const fs::path written = dir / c.written;
    EXPECT_TRUE(fs::exists(written)) << written;
    // Catches a doubled suffix such as other.gif.gif; UP.GIF covers the suffix in capitals.
    EXPECT_FALSE(fs::exists(dir / (std::string(c.written) + ".gif")));
    EXPECT_EQ(Ed().CurrentFileName(), written.string());
    EXPECT_EQ(Title(), "Framewell v1.1 - " + written.string());
    const std::vector<uint8_t> bytes = ReadFile(written);
    // Guards the next line, which reads six bytes from the start of the file.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    ExpectIdle();
  }
  // The watch was set once, before the loop, so it holds one text for each of the three saves.
  EXPECT_EQ(busy_status_, std::vector<std::string>(3, "Сохранение..."));
  ASSERT_EQ(ui_.save_requests.size(), 3u);
  EXPECT_EQ(ui_.save_requests[0].title, "Сохранение GIF");
  EXPECT_EQ(ui_.save_requests[0].filter, "GIF Image (*.gif)|*.gif");
  EXPECT_EQ(ui_.save_requests[0].default_extension, "");
  EXPECT_EQ(ui_.save_requests[0].initial_folder, dir.string());
}

TEST_F(OpenSave, SaveAfterOpenWritesBackWithoutADialogAndSaveAsSwitchesTheName) {
  const fs::path path = TempDir() / "three.gif";
  WriteFile(path, TinyGif({10, 20, 30}, {0, 1, 0}));
  OpenFile(path);
  SKIP_UNTIL_BUILT("GIF reading");
  const std::string title = Title();

  // The new delay is only typed into the field; Save has to carry it into the frame by itself.
  Form().delayEdit->setText(QStringLiteral("500"));
  // Started after the Open, so that the loading text is not among those recorded.
  WatchBusyStatus();
  Form().onSaveClicked();
  SKIP_UNTIL_BUILT("GIF writing");
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.save_requests.empty());
  EXPECT_EQ(busy_status_, (std::vector<std::string>{"Сохранение..."}));
  EXPECT_EQ(Title(), title);
  ExpectIdle();

  // The file now holds the changed delay.
  OpenFile(path);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Doc().FrameCount(), 3);
  EXPECT_EQ(Form().delayEdit->text(), "500");

  const fs::path copy = TempDir() / "copy";
  ui_.AnswerSave(copy.string());
  Form().onSaveAsTriggered();
  // The one request comes from Save as, since the earlier Save asked for nothing.
  EXPECT_EQ(ui_.save_requests.size(), 1u);
  EXPECT_EQ(Ed().CurrentFileName(), copy.string() + ".gif");
  EXPECT_EQ(Title(), "Framewell v1.1 - " + copy.string() + ".gif");
  EXPECT_TRUE(fs::exists(copy.string() + ".gif"));
}

TEST_F(OpenSave, FailedSaveKeepsTheFileThatStoodAtThePath) {
  const fs::path target = TempDir() / "keep.gif";
  WriteFile(target, {'o', 'l', 'd'});
  AddTaggedFrames({100});  // a frame without picture cannot be written
  ui_.AnswerSave(target.string());
  Form().onSaveClicked();
  SKIP_UNTIL_BUILT("GIF writing");

  // Replacing the file was agreed to first.
  EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Файл «keep.gif» уже существует. Заменить его?"}));
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Кадр 1: нет картинки."}));
  // The old bytes must survive whole, so a save that fails may not have emptied or partly
  // overwritten the target.
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Ed().CurrentFileName(), target.string());  // the name chosen stays
  EXPECT_EQ(Title(), "*Framewell v1.1");               // the title is not updated; still unsaved
  ExpectIdle();
}

TEST_F(OpenSave, CancelledSaveChangesNothing) {
  AddTaggedFrames({100});
  ui_.CancelNextDialog();
  Form().onSaveClicked();
  EXPECT_EQ(Ed().CurrentFileName(), "");
  EXPECT_EQ(Title(), "*Framewell v1.1");
  EXPECT_TRUE(ui_.errors.empty());
  // No change at all means that the busy cursor is not touched until a file name has been chosen.
  EXPECT_EQ(ui_.busy_changes, 0);
}

}  // namespace
}  // namespace fw::testing

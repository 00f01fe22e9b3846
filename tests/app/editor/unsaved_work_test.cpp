// Work is never lost without a question: unsaved changes are offered for
// saving before New or Open throws them away, a file is replaced only when
// the user agrees, a long save can be cancelled without a trace, and a run
// that ends abnormally leaves a recovery file the next start offers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/editor/command_guard.h"
#include "app/editor/recovery_file.h"
#include "platform/bitmap.h"
#include "support/editor_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

class UnsavedWork : public EditorTest {
 protected:
  // `count` frames with pictures of many colours (each is reduced and coded
  // when saved, which is what makes a save long).
  void MakeFrames(int count, int size = 24) {
    for (int i = 0; i < count; ++i) {
      Run([this] { editor_.AddFrame(); });
      ui_.memory_clipboard.PutPicture(*ManyColours(size, i));
      Run([this] { editor_.PastePicture(); });
    }
  }
  std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }
};

// New and Open ask about unsaved changes: Отмена changes nothing, Не
// сохранять goes on, Сохранить saves first and goes on only after a save
// that happened.
TEST_F(UnsavedWork, NewAndOpenAskFirst) {
  const fs::path other = TempDir() / "other.gif";
  WriteFile(other, TinyGif({5}, {1}));
  struct Case {
    const char* name;
    std::function<void()> action;
    SaveChangesAnswer answer;
    bool save_dialog_cancelled;  // the Save answer's file dialog
    bool goes_on;
    bool file_written;
  };
  const auto new_document = [this] { editor_.NewDocument(); };
  const auto open = [this, &other] {
    ui_.open_answers.push_back(FileChoice{other.string(), 1});
    editor_.Open();
  };
  const auto open_file = [this, &other] { editor_.OpenFile(other.string()); };
  const Case kCases[] = {
      {"new, cancel", new_document, SaveChangesAnswer::Cancel, false, false, false},
      {"new, don't save", new_document, SaveChangesAnswer::DontSave, false, true, false},
      {"new, save", new_document, SaveChangesAnswer::Save, false, true, true},
      {"new, save cancelled", new_document, SaveChangesAnswer::Save, true, false, false},
      {"open, cancel", open, SaveChangesAnswer::Cancel, false, false, false},
      {"open, save", open, SaveChangesAnswer::Save, false, true, true},
      {"open a file, cancel", open_file, SaveChangesAnswer::Cancel, false, false, false},
      {"open a file, don't save", open_file, SaveChangesAnswer::DontSave, false, true, false},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Run([&] { editor_.NewDocument(); });
    MakeFrames(2);
    ui_.questions.clear();
    ui_.open_requests.clear();
    ui_.open_answers.clear();
    const fs::path target = TempDir() / ("saved" + std::to_string(n++) + ".gif");
    ui_.save_changes_answers = {c.answer};
    if (c.save_dialog_cancelled) {
      ui_.save_answers.push_back(std::nullopt);
    } else {
      ui_.AnswerSave(target.string());
    }
    Run(c.action);
    ASSERT_EQ(ui_.questions, (std::vector<std::string>{"Сохранить изменения в новом документе?"}));
    EXPECT_EQ(fs::exists(target), c.file_written);
    if (c.goes_on) {
      EXPECT_NE(Doc().FrameCount(), 2);
      EXPECT_FALSE(editor_.Modified());
    } else {
      EXPECT_EQ(Doc().FrameCount(), 2);
      EXPECT_TRUE(editor_.Modified());
      EXPECT_TRUE(ui_.open_requests.empty());  // no Open dialog after Отмена
    }
    ui_.save_answers.clear();
  }
  EXPECT_TRUE(ui_.errors.empty());
}

// The question names the document's file; a failed save stops the action
// with the save's error.
TEST_F(UnsavedWork, FailedSaveStopsTheAction) {
  MakeFrames(1);
  const fs::path path = TempDir() / "mine.gif";
  ui_.AnswerSave(path.string());
  Run([&] { editor_.SaveAs(); });
  Run([&] { editor_.AddFrame(); });  // a frame without a picture cannot be written
  ui_.save_changes_answers = {SaveChangesAnswer::Save};
  Run([&] { editor_.NewDocument(); });
  EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Сохранить изменения в «mine.gif»?"}));
  EXPECT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(Doc().FrameCount(), 2);
  EXPECT_TRUE(editor_.Modified());
}

// Nothing unsaved, nothing asked.
TEST_F(UnsavedWork, NoQuestionWithoutChanges) {
  MakeFrames(1);
  ui_.AnswerSave((TempDir() / "a.gif").string());
  Run([&] { editor_.Save(); });
  Run([&] { editor_.NewDocument(); });
  Run([&] { editor_.NewDocument(); });
  EXPECT_TRUE(ui_.questions.empty());
}

// Save as onto an existing file asks first; Нет leaves the file and the
// document's name as they were.
TEST_F(UnsavedWork, SaveAsOntoAFileAsksToReplaceIt) {
  MakeFrames(1);
  const fs::path existing = TempDir() / "three.gif";
  const std::vector<uint8_t> old_bytes = TinyGif({1, 2, 3}, {0, 1, 0});
  WriteFile(existing, old_bytes);

  ui_.yes_no_answers = {false};
  ui_.AnswerSave((TempDir() / "three").string());  // ".gif" is added before the question
  bool saved = true;
  Run([&] { saved = editor_.SaveAs(); });
  EXPECT_FALSE(saved);
  EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Файл «three.gif» уже существует. Заменить его?"}));
  EXPECT_EQ(ReadFile(existing), old_bytes);
  EXPECT_EQ(editor_.CurrentFileName(), "");
  EXPECT_TRUE(editor_.Modified());

  ui_.yes_no_answers = {true};
  ui_.AnswerSave(existing.string());
  Run([&] { saved = editor_.SaveAs(); });
  EXPECT_TRUE(saved);
  TGIFImage written;
  written.LoadFromFile(existing.string());
  EXPECT_EQ(written.FrameCount(), 1);
  EXPECT_FALSE(editor_.Modified());

  // The current picture saved onto a file asks the same.
  const fs::path bmp = TempDir() / "pic.bmp";
  WriteFile(bmp, {'o', 'l', 'd'});
  ui_.questions.clear();
  ui_.yes_no_answers = {false};
  ui_.AnswerSave(bmp.string(), 3);  // the BMP entry of the filter
  Run([&] { editor_.SaveCurrentPicture(); });
  EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Файл «pic.bmp» уже существует. Заменить его?"}));
  EXPECT_EQ(ReadFile(bmp), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// A save that runs past half a second shows the modal progress; Отмена
// there stops it: the old file stays byte for byte, no temporary file is
// left, the document and its name are as they were, and nothing is reported.
TEST_F(UnsavedWork, CancelledSaveLeavesNoTrace) {
  MakeFrames(12);
  for (int i = 0; i < 12; ++i) Run([&] { editor_.PreviousFrame(); });
  const fs::path existing = TempDir() / "old.gif";
  const std::vector<uint8_t> old_bytes = TinyGif({1, 2}, {0, 1});
  WriteFile(existing, old_bytes);
  std::vector<uint16_t> delays;
  std::vector<TColor> keys;
  for (int i = 0; i < 12; ++i) {
    delays.push_back(Doc().FrameAt(i)->Delay());
    keys.push_back(Doc().FrameAt(i)->KeyColor());
  }
  // The save's clock moves on 100 ms at each look.
  editor_.SetProgressClock([t = std::chrono::steady_clock::time_point{}]() mutable {
    t += std::chrono::milliseconds(100);
    return t;
  });
  ui_.cancel_progress_at = 0;  // Отмена as soon as the dialog shows
  ui_.AnswerSave(existing.string());
  bool saved = true;
  Run([&] { saved = editor_.SaveAs(); });

  EXPECT_FALSE(saved);
  ASSERT_FALSE(ui_.progress_shown.empty());
  EXPECT_FALSE(ui_.progress_open);
  EXPECT_EQ(ReadFile(existing), old_bytes);
  EXPECT_EQ(FilesIn(TempDir()), (std::vector<std::string>{"old.gif"}));
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_EQ(editor_.CurrentFileName(), "");
  EXPECT_TRUE(editor_.Modified());
  ASSERT_EQ(Doc().FrameCount(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Doc().FrameAt(i)->Delay(), delays[size_t(i)]);
    EXPECT_EQ(Doc().FrameAt(i)->KeyColor(), keys[size_t(i)]);
    EXPECT_EQ(Doc().FrameAt(i)->FrameWidth(), 24);
  }
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);

  // The same save let run: the dialog comes and goes, the file is written.
  ui_.cancel_progress_at = -1;
  ui_.progress_shown.clear();
  ui_.AnswerSave(existing.string());
  Run([&] { saved = editor_.SaveAs(); });
  EXPECT_TRUE(saved);
  EXPECT_FALSE(ui_.progress_shown.empty());
  EXPECT_FALSE(ui_.progress_open);
  TGIFImage written;
  written.LoadFromFile(existing.string());
  EXPECT_EQ(written.FrameCount(), 12);
}

// A short save shows no dialog.
TEST_F(UnsavedWork, ShortSaveShowsNoDialog) {
  MakeFrames(2);
  ui_.AnswerSave((TempDir() / "quick.gif").string());
  Run([&] { editor_.SaveAs(); });
  EXPECT_TRUE(ui_.progress_shown.empty());
}

// ---- Recovery ---------------------------------------------------------------

class Recovery : public UnsavedWork {
 protected:
  fs::path Folder() { return TempDir() / "state" / "framewell"; }
};

// The recovery file: written while there are unsaved changes, readable by
// its owner only, removed when there are none and at a normal end.
TEST_F(Recovery, KeptOnlyWhileThereIsUnsavedWork) {
  editor_.SetRecoveryFile(std::make_unique<RecoveryFile>(Folder().string(), 4242));
  const fs::path file = Folder() / "recovery-4242.gif";
  Run([&] { editor_.KeepRecoveryFile(); });
  EXPECT_FALSE(fs::exists(file));

  MakeFrames(2);
  Run([&] { editor_.KeepRecoveryFile(); });
  ASSERT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TGIFImage kept;
  kept.LoadFromFile(file.string());
  EXPECT_EQ(kept.FrameCount(), 2);

  ui_.AnswerSave((TempDir() / "done.gif").string());
  Run([&] { editor_.Save(); });
  Run([&] { editor_.KeepRecoveryFile(); });
  EXPECT_FALSE(fs::exists(file));

  Run([&] { editor_.DeleteFrame(); });
  Run([&] { editor_.KeepRecoveryFile(); });
  EXPECT_TRUE(fs::exists(file));
  editor_.EndRecovery();
  EXPECT_FALSE(fs::exists(file));
}

TEST(RecoveryFolder, FollowsTheStateFolderOfTheUser) {
  const char* old_state = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_state = old_state ? old_state : "", saved_home = old_home ? old_home : "";
  ::setenv("XDG_DATA_HOME", "/s", 1);
  ::setenv("HOME", "/h", 1);
  EXPECT_EQ(RecoveryFolder(), "/s/framewell");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(RecoveryFolder(), "/h/.local/share/framewell");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(RecoveryFolder(), "/h/.local/share/framewell");
  old_state ? ::setenv("XDG_DATA_HOME", saved_state.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  old_home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

// An editor process killed after a change leaves its recovery file; the
// next start offers it and, restored, the work is back (unsaved, without a
// file name) and the left-over file gone.
TEST_F(Recovery, KilledEditorsWorkIsRestored) {
  const std::string folder = Folder().string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child editor: a change, its recovery file written, then it waits
    // to be killed.
    ::close(ready[0]);
    FakeUiServices ui;
    RecordingView view(ui);
    Editor editor(view, ui);
    view.Attach(editor);
    editor.Start();
    editor.SetRecoveryFile(std::make_unique<RecoveryFile>(folder, long(::getpid())));
    RunCommand(ui, [&] {
      editor.AddFrame();
      GiveFramePicture(editor.Document(), 0, 5, 3, clBlue);
      editor.AddFrame();
      GiveFramePicture(editor.Document(), 1, 4, 4, clRed);
      editor.DelayChanged("330");
      editor.KeepRecoveryFile();
    });
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string left = folder + "/recovery-" + std::to_string(child) + ".gif";
  ASSERT_EQ(RecoveryFile::LeftOver(folder), std::vector<std::string>{left});

  // The next start: Нет would discard it; Да restores it.
  editor_.SetRecoveryFile(std::make_unique<RecoveryFile>(folder, long(::getpid())));
  ui_.yes_no_answers = {true};
  Run([&] { editor_.OfferRecovery(folder); });
  EXPECT_EQ(ui_.questions, std::vector<std::string>{"Восстановить несохранённый документ?"});
  ASSERT_EQ(Doc().FrameCount(), 2);
  EXPECT_EQ(Doc().FrameAt(0)->FrameWidth(), 5);
  EXPECT_EQ(Doc().FrameAt(1)->Delay(), 330);
  EXPECT_TRUE(editor_.Modified());
  EXPECT_EQ(editor_.CurrentFileName(), "");
  EXPECT_EQ(view_.title, "*Framewell v1.1");
  EXPECT_FALSE(fs::exists(left));
  // This run's own file holds the work now.
  EXPECT_TRUE(fs::exists(folder + "/recovery-" + std::to_string(::getpid()) + ".gif"));
  EXPECT_TRUE(RecoveryFile::LeftOver(folder).empty());
}

// A recovery file that cannot be read is reported and kept under another
// name; one declined is removed.
TEST_F(Recovery, UnreadableFileIsSetAsideAndReported) {
  fs::create_directories(Folder());
  // Process ids are below 2^22: these processes do not run.
  const fs::path broken = Folder() / "recovery-999999991.gif";
  WriteFile(broken, {'G', 'I', 'F', '8', '9', 'a', 1});
  Run([&] { editor_.OfferRecovery(Folder().string()); });
  EXPECT_FALSE(fs::exists(broken));
  EXPECT_TRUE(fs::exists(broken.string() + ".unreadable"));
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_NE(ui_.errors[0].find(broken.string() + ".unreadable"), std::string::npos) << ui_.errors[0];
  EXPECT_EQ(Doc().FrameCount(), 0);

  const fs::path declined = Folder() / "recovery-999999992.gif";
  WriteFile(declined, TinyGif({1}, {0}));
  ui_.yes_no_answers = {false};
  Run([&] { editor_.OfferRecovery(Folder().string()); });
  EXPECT_FALSE(fs::exists(declined));
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_FALSE(editor_.Modified());
}

}  // namespace
}  // namespace fw::testing

// Undo and redo: every command that changes the document leaves one step;
// undoing it gives the document as it was before (and shows the frame it
// changed), redoing it gives the document as the command left it. The
// modified mark follows the history back to the saved state, and the
// history keeps what it needs without copying the document.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/editor/undo_history.h"
#include "platform/bitmap.h"
#include "support/editor_fixture.h"

namespace fw::testing {
namespace {

// What a user can tell apart in a frame.
struct FramePrint {
  int width = 0;
  int height = 0;
  uint64_t pixels = 0;  // FNV-1a of the picture's rows
  FrameValues values;
  bool operator==(const FramePrint&) const = default;
};

struct DocumentPrint {
  std::vector<FramePrint> frames;
  DocumentValues values;
  TGIFImage::HeaderState header;
  bool operator==(const DocumentPrint&) const = default;
};

DocumentPrint PrintOf(TGIFImage& doc) {
  DocumentPrint print;
  for (int i = 0; i < doc.FrameCount(); ++i) {
    TGIFFrame& frame = *doc.FrameAt(i);
    FramePrint f;
    f.values = ValuesOf(frame);
    TBitmap& picture = *frame.FrameBitmap();
    f.width = picture.Width();
    f.height = picture.Height();
    uint64_t hash = 1469598103934665603ull;
    const uint8_t* bytes = picture.Bits();
    const size_t count = size_t(picture.Stride()) * size_t(std::max(picture.Height(), 0));
    for (size_t k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
    f.pixels = hash;
    print.frames.push_back(f);
  }
  print.values = ValuesOf(doc);
  print.header = doc.Header();
  return print;
}

class History : public EditorTest {
 protected:
  // Three frames told apart by picture, delay, method, key colour and
  // comment; the second is current.
  void MakeThreeFrames() {
    const TColor colours[] = {clRed, clLime, clBlue};
    for (int i = 0; i < 3; ++i) {
      Run([this] { editor_.AddFrame(); });
      const std::unique_ptr<TBitmap> picture = Solid(8 + i, 6, colours[i]);
      Run([&] {
        ui_.memory_clipboard.PutPicture(*picture);
        editor_.PastePicture();
        editor_.DelayChanged(std::to_string(100 * (i + 1)));
        editor_.MethodPicked(i);
        editor_.KeyColorPicked(colours[2 - i]);
        editor_.CommentChanged("frame " + std::to_string(i));
      });
    }
    GoTo(1);
  }

  std::string Bmp(const std::string& name, int w, int h, TColor colour) {
    const std::string path = (TempDir() / name).string();
    Solid(w, h, colour)->SaveToFile(path);
    return path;
  }

  // The panel and the status bar show frame `index`.
  void ExpectShown(int index) {
    ASSERT_EQ(editor_.CurrentFrame(), index);
    EXPECT_EQ(Status(1), FrameNumberText(index, Doc().FrameCount()));
    EXPECT_EQ(view_.delay_text, std::to_string(Doc().FrameAt(index)->Delay()));
    EXPECT_EQ(view_.picture_width, Doc().FrameAt(index)->FrameWidth());
  }
};

TEST_F(History, EachCommandIsUndoneAndRedoneWhole) {
  struct Case {
    const char* name;
    std::function<void()> command;
  };
  const Case kCases[] = {
      {"add", [this] { editor_.AddFrame(); }},
      {"insert", [this] { editor_.InsertFrame(); }},
      {"delete", [this] { editor_.DeleteFrame(); }},
      {"move left", [this] { editor_.MoveFrameLeft(); }},
      {"move right", [this] { editor_.MoveFrameRight(); }},
      {"load picture",
       [this] {
         ui_.AnswerOpen(Bmp("load.bmp", 5, 4, clYellow));
         editor_.LoadPicture();
       }},
      {"picture file appended", [this] { editor_.AppendPictureFrame(Bmp("a.bmp", 3, 3, clAqua)); }},
      {"paste",
       [this] {
         ui_.memory_clipboard.PutPicture(*Solid(7, 7, clFuchsia));
         editor_.PastePicture();
       }},
      {"delay", [this] { editor_.DelayChanged("750"); }},
      {"method", [this] { editor_.MethodPicked(3); }},
      {"transparent colour", [this] { editor_.KeyColorPicked(clWhite); }},
      {"comment", [this] { editor_.CommentChanged("new\r\nlines"); }},
      {"delay to all", [this] { editor_.ApplyDelayToAll(); }},
      {"method to all", [this] { editor_.ApplyMethodToAll(); }},
      {"transparent colour to all", [this] { editor_.ApplyKeyColorToAll(); }},
      {"GIF properties",
       [this] {
         editor_.ChangeDocumentValues([&] {
           Doc().SetRepeating(true);
           Doc().SetRepeatTimes(7);
           Doc().SetBackColor(clNavy);
           Doc().CommentLines() = {"about"};
         });
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    editor_.NewDocument();
    MakeThreeFrames();
    const DocumentPrint before = PrintOf(Doc());
    const size_t steps = editor_.History().StepCount();

    Run(c.command);
    ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
    const DocumentPrint after = PrintOf(Doc());
    const int frame_after = editor_.CurrentFrame();
    ASSERT_NE(after, before);
    EXPECT_EQ(editor_.History().StepCount(), steps + 1);

    Run([&] { editor_.Undo(); });
    EXPECT_EQ(PrintOf(Doc()), before);
    ExpectShown(1);
    EXPECT_TRUE(editor_.CanRedo());

    Run([&] { editor_.Redo(); });
    EXPECT_EQ(PrintOf(Doc()), after);
    ExpectShown(frame_after);
    EXPECT_FALSE(editor_.CanRedo());
    ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  }
}

// Typing in one field is one step; another field, or another frame, starts
// the next.
TEST_F(History, TypingInOneFieldIsOneStep) {
  MakeThreeFrames();
  const DocumentPrint start = PrintOf(Doc());
  for (const char* text : {"1", "12", "125"}) Run([&] { editor_.DelayChanged(text); });
  for (const char* text : {"h", "hi"}) Run([&] { editor_.CommentChanged(text); });
  Run([&] { editor_.NextFrame(); });
  for (const char* text : {"9", "90"}) Run([&] { editor_.DelayChanged(text); });

  Run([&] { editor_.Undo(); });
  EXPECT_EQ(Doc().FrameAt(2)->Delay(), 300);
  EXPECT_EQ(Doc().FrameAt(1)->CommentLines(), (std::vector<std::string>{"hi"}));
  Run([&] { editor_.Undo(); });
  EXPECT_EQ(Doc().FrameAt(1)->Delay(), 125);
  EXPECT_EQ(Doc().FrameAt(1)->CommentLines(), (std::vector<std::string>{"frame 1"}));
  Run([&] { editor_.Undo(); });
  EXPECT_EQ(PrintOf(Doc()), start);
}

// Showing a frame writes its values into the panel, which runs the panel's
// handlers: that is no change and leaves no step.
TEST_F(History, ShowingFramesLeavesNoStep) {
  MakeThreeFrames();
  const size_t steps = editor_.History().StepCount();
  for (int i = 0; i < 3; ++i) {
    Run([&] { editor_.PreviousFrame(); });
    Run([&] { editor_.NextFrame(); });
  }
  Run([&] { editor_.Undo(); });
  Run([&] { editor_.Redo(); });
  EXPECT_EQ(editor_.History().StepCount(), steps);
}

// The modified mark ("*" before the title) follows the history back to the
// state last saved; Open and New start a new history.
TEST_F(History, ModifiedMarkFollowsUndoToTheSavedState) {
  EXPECT_FALSE(editor_.Modified());
  EXPECT_FALSE(editor_.CanUndo());
  MakeThreeFrames();
  EXPECT_TRUE(editor_.Modified());
  EXPECT_EQ(view_.title.rfind("*", 0), 0u) << view_.title;

  const std::string path = (TempDir() / "saved.gif").string();
  ui_.AnswerSave(path);
  Run([&] { editor_.SaveAs(); });
  EXPECT_FALSE(editor_.Modified());
  EXPECT_EQ(view_.title, std::string("Framewell v1.1 - ") + path);

  Run([&] { editor_.DeleteFrame(); });
  EXPECT_TRUE(editor_.Modified());
  EXPECT_EQ(view_.title, "*Framewell v1.1 - " + path);
  Run([&] { editor_.Undo(); });
  EXPECT_FALSE(editor_.Modified());
  EXPECT_EQ(view_.title, "Framewell v1.1 - " + path);
  Run([&] { editor_.Undo(); });
  EXPECT_TRUE(editor_.Modified());
  Run([&] { editor_.Redo(); });
  EXPECT_FALSE(editor_.Modified());

  // A new change after an undo drops the steps that could be redone.
  Run([&] { editor_.Undo(); });
  Run([&] { editor_.MoveFrameLeft(); });
  EXPECT_FALSE(editor_.CanRedo());
  EXPECT_TRUE(editor_.Modified());

  Run([&] { editor_.OpenFile(path); });
  EXPECT_FALSE(editor_.Modified());
  EXPECT_FALSE(editor_.CanUndo());
  EXPECT_EQ(Doc().FrameCount(), 3);
  Run([&] { editor_.AddFrame(); });
  Run([&] { editor_.NewDocument(); });
  EXPECT_FALSE(editor_.CanUndo());
  EXPECT_FALSE(editor_.Modified());
}

// A long run of random commands, undone step by step, gives the document it
// started from; redone, the one it ended with.
TEST_F(History, RandomCommandsUndoneToTheStart) {
  MakeThreeFrames();
  const DocumentPrint start = PrintOf(Doc());
  const size_t start_steps = editor_.History().StepCount();
  std::mt19937 random(20261215);
  const std::string bmp = Bmp("r.bmp", 4, 5, clGreen);
  const std::function<void()> kCommands[] = {
      [&] { editor_.AddFrame(); },
      [&] { editor_.InsertFrame(); },
      [&] { editor_.DeleteFrame(); },
      [&] { editor_.MoveFrameLeft(); },
      [&] { editor_.MoveFrameRight(); },
      [&] { editor_.PreviousFrame(); },
      [&] { editor_.NextFrame(); },
      [&] { editor_.AppendPictureFrame(bmp); },
      [&] {
        ui_.memory_clipboard.PutPicture(*Solid(2 + int(random() % 5), 3, TColor(random() & 0xFFFFFF)));
        editor_.PastePicture();
      },
      [&] { editor_.DelayChanged(std::to_string(random() % 1000)); },
      [&] { editor_.MethodPicked(int(random() % 4)); },
      [&] { editor_.KeyColorPicked(TColor(random() & 0xFFFFFF)); },
      [&] { editor_.CommentChanged("c" + std::to_string(random() % 100)); },
      [&] { editor_.ApplyDelayToAll(); },
      [&] { editor_.ApplyMethodToAll(); },
      [&] { editor_.ApplyKeyColorToAll(); },
  };
  const size_t kCount = sizeof kCommands / sizeof kCommands[0];
  for (int i = 0; i < 90; ++i) {
    const auto& command = kCommands[random() % kCount];
    // The commands that need a frame are disabled without one.
    if (Doc().FrameCount() == 0) {
      Run([&] { editor_.AddFrame(); });
      continue;
    }
    Run(command);
  }
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  ASSERT_LE(editor_.History().StepCount(), UndoHistory::kMaxSteps);
  const DocumentPrint end = PrintOf(Doc());

  size_t undone = 0;
  while (editor_.CanUndo() && undone < editor_.History().StepCount() - start_steps) {
    Run([&] { editor_.Undo(); });
    ++undone;
  }
  EXPECT_EQ(PrintOf(Doc()), start);
  while (editor_.CanRedo()) Run([&] { editor_.Redo(); });
  EXPECT_EQ(PrintOf(Doc()), end);
  EXPECT_TRUE(ui_.errors.empty());
}

// At most 100 steps; the oldest go first, and the state they led from can
// no longer be reached (the document stays modified).
TEST_F(History, OldestStepsGoFirst) {
  Run([&] { editor_.AddFrame(); });
  for (int i = 0; i < 150; ++i) Run([&] { editor_.MethodPicked(i % 4 == 0 ? 1 : i % 4); });
  EXPECT_EQ(editor_.History().StepCount(), UndoHistory::kMaxSteps);
  while (editor_.CanUndo()) Run([&] { editor_.Undo(); });
  EXPECT_EQ(Doc().FrameCount(), 1);
  EXPECT_TRUE(editor_.Modified());
}

// 100 steps on a document of 300 frames read from a file: the history holds
// a few frames' pictures at most, measured on the heap as what clearing it
// gives back.
TEST_F(History, HundredStepsOnALongDocumentHoldAFewPictures) {
  // A sanitizer's allocator keeps its own books: the C library's are empty.
  if (mallinfo2().uordblks == 0) GTEST_SKIP() << "no heap figures from this allocator";
  constexpr int kFrames = 300, kSide = 64;
  const std::string path = (TempDir() / "long.gif").string();
  {
    TGIFImage doc;
    for (int i = 0; i < kFrames; ++i) {
      doc.AppendFrame(nullptr);
      GiveFramePicture(doc, i, kSide, kSide, TColor((i * 40503u) & 0xFFFFFF));
      doc.FrameAt(i)->SetDelay(10 * (i % 7));
    }
    doc.SaveToFile(path);
  }
  Run([&] { editor_.OpenFile(path); });
  ASSERT_EQ(Doc().FrameCount(), kFrames);
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();

  const std::function<void()> kCommands[] = {
      [&] { editor_.NextFrame(); editor_.DelayChanged("130"); },
      [&] { editor_.MethodPicked(2); },
      [&] { editor_.KeyColorPicked(clRed); },
      [&] { editor_.MoveFrameRight(); },
      [&] { editor_.DeleteFrame(); },
      [&] { editor_.ApplyDelayToAll(); },
      [&] { editor_.ApplyMethodToAll(); },
      [&] { editor_.InsertFrame(); },
      [&] { editor_.NextFrame(); editor_.CommentChanged("step"); },
      [&] { editor_.NextFrame(); editor_.DelayChanged("70"); },
  };
  for (int i = 0; editor_.History().StepCount() < 100 && i < 400; ++i) Run(kCommands[i % 10]);
  ASSERT_EQ(editor_.History().StepCount(), 100u);
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();

  // What the steps hold is what clearing the history gives back.
  const size_t with_history = mallinfo2().uordblks;
  editor_.History().Reset(false);
  const size_t without = mallinfo2().uordblks;
  const size_t history = with_history > without ? with_history - without : 0;
  const size_t picture = size_t(kSide) * kSide * 3;
  RecordProperty("history_bytes", std::to_string(history));
  std::printf("history of 100 steps on %d frames of %dx%d: %zu bytes (one picture: %zu)\n", kFrames, kSide, kSide,
              history, picture);
  EXPECT_LT(history, 4 * picture);
}

}  // namespace
}  // namespace fw::testing

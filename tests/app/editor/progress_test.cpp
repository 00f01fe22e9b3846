// Progress of a long read or write in status panel 0: "Сохранение... 45%",
// the share of the whole document done, at most every 100 ms, with the
// window repainted at each step; afterwards the panel is empty again, also
// when the write failed. The editor's progress clock is moved by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "support/editor_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class Progress : public EditorTest {
 protected:
  void SetUp() override {
    // A clock that moves on by `step_` each time it is read.
    editor_.SetProgressClock([this] {
      now_ += step_;
      return now_;
    });
    ui_.on_paint_request = [this] {
      shown_.push_back(Status(0));
      shown_at_.push_back(now_);
    };
  }

  // `count` frames with pictures of `size` x `size` pixels in many colours,
  // so that each is reduced and coded when saved.
  void MakeFrames(int count, int size) {
    for (int i = 0; i < count; ++i) {
      Run([this] { editor_.AddFrame(); });
      Doc().FrameAt(i)->ReplacePicture(*ManyColours(size, i));
    }
  }

  // The percentages of the texts shown, which must all read "<text> N%".
  std::vector<int> Percents(const std::string& text) {
    std::vector<int> percents;
    const std::string prefix = text + " ";
    for (const std::string& s : shown_) {
      const std::string digits =
          s.size() > prefix.size() + 1 && s.rfind(prefix, 0) == 0 && s.back() == '%'
              ? s.substr(prefix.size(), s.size() - prefix.size() - 1)
              : std::string();
      const bool matches = !digits.empty() && digits.size() <= 3 &&
                           digits.find_first_not_of("0123456789") == std::string::npos;
      EXPECT_TRUE(matches) << s;
      if (matches) percents.push_back(std::stoi(digits));
    }
    return percents;
  }

  void ExpectRising(const std::vector<int>& percents) {
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
    for (int p : percents) {
      EXPECT_GT(p, 0);
      EXPECT_LE(p, 100);
    }
  }

  Clock::time_point now_{};
  Clock::duration step_ = milliseconds(150);
  std::vector<std::string> shown_;
  std::vector<Clock::time_point> shown_at_;
};

TEST_F(Progress, SaveOfManyFramesShowsTheShareOfTheWholeDocument) {
  MakeFrames(12, 48);
  ui_.AnswerSave((TempDir() / "many").string());
  Run([this] { editor_.Save(); });
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();

  const std::vector<int> percents = Percents("Сохранение...");
  // Every frame's rows are reported; with the clock moving 150 ms a read,
  // every new share is shown, from early on to the end.
  ASSERT_GT(percents.size(), 12u);
  ExpectRising(percents);
  EXPECT_LE(percents.front(), 10);
  EXPECT_GE(percents.back(), 95);
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);
}

TEST_F(Progress, TextsAreSpacedAtLeastAHundredMillisecondsApart) {
  step_ = milliseconds(7);
  MakeFrames(6, 64);
  ui_.AnswerSave((TempDir() / "spaced").string());
  Run([this] { editor_.Save(); });
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();

  ASSERT_GE(shown_at_.size(), 2u);
  for (size_t i = 1; i < shown_at_.size(); ++i) EXPECT_GE(shown_at_[i] - shown_at_[i - 1], milliseconds(100));
  ExpectRising(Percents("Сохранение..."));
}

TEST_F(Progress, FailedSaveShowsTheProgressMadeThenClearsTheText) {
  MakeFrames(4, 48);
  Run([this] { editor_.AddFrame(); });  // a fifth frame without a picture: the writer stops there
  ui_.AnswerSave((TempDir() / "failed").string());
  Run([this] { editor_.Save(); });

  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "Кадр 5: нет картинки.");  // the frame is named
  const std::vector<int> percents = Percents("Сохранение...");
  ASSERT_FALSE(percents.empty());
  ExpectRising(percents);
  EXPECT_LE(percents.back(), 80);  // four of the five pictures
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);
  EXPECT_FALSE(fs::exists(TempDir() / "failed.gif"));
}

TEST_F(Progress, FailedCreateAfterCodingClearsTheText) {
  MakeFrames(3, 32);
  ui_.AnswerSave((TempDir() / "no such folder" / "x").string());
  Run([this] { editor_.Save(); });
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0].rfind("Cannot create file ", 0), 0u) << ui_.errors[0];
  ExpectRising(Percents("Сохранение..."));
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);
}

TEST_F(Progress, OpenShowsTheDecodingOfTheFirstPicture) {
  MakeFrames(1, 300);
  const fs::path path = TempDir() / "big.gif";
  Doc().SaveToFile(path.string());
  shown_.clear();

  ui_.AnswerOpen(path.string());
  Run([this] { editor_.Open(); });
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  const std::vector<int> percents = Percents("Загрузка...");
  ASSERT_GE(percents.size(), 2u);
  ExpectRising(percents);
  EXPECT_EQ(Status(0), "");
  EXPECT_EQ(Status(1), "Кадр 1/1");
}

TEST_F(Progress, NothingIsReportedOutsideAReadOrWrite) {
  MakeFrames(2, 48);
  // Stepping decodes nothing new here, but a coded picture shown later would
  // report through the document: the panel must keep the hint it shows.
  Doc().SaveToFile((TempDir() / "two.gif").string());
  shown_.clear();
  Run([this] { editor_.PreviousFrame(); });
  Run([this] { editor_.NextFrame(); });
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(static_cast<bool>(Doc().OnProgress));
}

}  // namespace
}  // namespace fw::testing

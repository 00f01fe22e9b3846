#include "app/editor/editor.h"

#include "gif/gif_save.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "app/editor/texts.h"
#include "app/editor/command_guard.h"
#include "app/editor/error_text.h"
#include "app/editor/picture_io.h"
#include "app/editor/text_codec.h"
#include "gif/gif_format.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

// ===========================================================================
// Pure helpers
// ===========================================================================

PictureBoxSize FitPictureBoxSize(int picture_width, int picture_height) {
  return {std::max(picture_width, kPictureBoxMinWidth), std::max(picture_height, kPictureBoxMinHeight)};
}

std::string FrameNumberText(int current_frame, int frame_count) {
  return "Кадр " + IntToStr(current_frame + 1) + "/" + IntToStr(frame_count);
}

std::string ProgressText(const std::string& text, int percent) {
  return text + " " + IntToStr(std::clamp(percent, 0, 100)) + "%";
}

std::string GifFileName(const std::string& chosen) { return PictureSaveName(chosen, PictureFileKind::Gif); }

std::string FolderOf(const std::string& path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::vector<std::string> SplitMemoLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    const size_t brk = text.find_first_of("\r\n", i);
    if (brk == std::string::npos) {
      lines.emplace_back(text, i);  // the last line, with no break after it
      break;
    }
    lines.emplace_back(text, i, brk - i);
    i = brk + ((text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::string MemoTextOf(const std::vector<std::string>& lines) {
  // One string of the text's size, without a copy of each line on the way
  // but for lines that are not UTF-8.
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    if (IsUtf8(line)) {
      text += line;
    } else {
      text += Cp1251ToUtf8(line);
    }
    text += "\r\n";
  }
  return text;
}

bool IsLongComment(std::string_view text) {
  if (text.size() > kMaxMemoBytes) return true;
  size_t lines = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t brk = text.find_first_of("\r\n", i);
    if (++lines > kMaxMemoLines) return true;
    if (brk == std::string_view::npos) break;
    i = brk + ((text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') ? 2 : 1);
  }
  return false;
}

// ===========================================================================
// Editor
// ===========================================================================

namespace {

// A file dialog that opens on the first entry of its filter.
FileDialogOptions FileDialog(const char* title, const char* filter, const std::string& initial_folder = "",
                             const char* default_extension = "") {
  FileDialogOptions options;
  options.title = title;
  options.filter = filter;
  options.default_extension = default_extension;
  options.initial_folder = initial_folder;
  return options;
}

// Status panel 0 and the cursor around a read or a write: they are put back
// when the scope ends, whether the read or write succeeded or failed.
class BusyScope {
 public:
  BusyScope(EditorView& view, UiServices& ui) : view_(view), ui_(ui) {}
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  ~BusyScope() {
    view_.SetStatusText(0, "");
    ui_.SetBusyCursor(false);
  }

 private:
  EditorView& view_;
  UiServices& ui_;
};

// Thrown out of the writer's progress report when the user cancels a save.
// Not an EAbort: the encoder answers that by resetting the frame it was
// coding, and a cancelled save must leave the document as it was.
struct SaveCancelled {};

// The last part of a path: the name the questions show.
std::string NameOf(const std::string& path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace

// While the editor writes the panel itself.
class Quiet {
 public:
  explicit Quiet(Editor& editor) : editor_(editor) { ++editor_.quiet_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  ~Quiet() { --editor_.quiet_; }

 private:
  Editor& editor_;
};

// One command's step in the history: the current frame and the header are
// taken when the command starts; the step is recorded as soon as the
// document has changed (so that an error in the command's later steps, on
// the screen, leaves history and document in agreement) and completed with
// the state at the command's end, whatever way it ends.
class StepRecorder {
 public:
  explicit StepRecorder(Editor& editor) : StepRecorder(editor, editor.document_->Header()) {}
  // For a change already made: the header as it was before it.
  StepRecorder(Editor& editor, const TGIFImage::HeaderState& header_before)
      : editor_(editor), frame_(editor.current_frame_), header_(header_before) {}
  StepRecorder(const StepRecorder&) = delete;
  StepRecorder& operator=(const StepRecorder&) = delete;
  ~StepRecorder() {
    if (step_ != nullptr) {
      step_->frame_after = editor_.current_frame_;
      step_->header_after = editor_.document_->Header();
    }
    try {
      editor_.ShowDocumentState();
    } catch (...) {
      // The title and two buttons; nothing that can fail in earnest.
    }
  }

  void Record(std::unique_ptr<UndoStep> step, bool merge = false) {
    step->frame_before = frame_;
    step->frame_after = editor_.current_frame_;
    step->header_before = header_;
    step->header_after = editor_.document_->Header();
    editor_.history_.Record(std::move(step), merge);
    // A step merged into the one before is gone; the end of the command
    // completes that one instead.
    step_ = editor_.history_.Last();
  }

 private:
  Editor& editor_;
  int frame_;
  TGIFImage::HeaderState header_;
  UndoStep* step_ = nullptr;
};

// The document's progress notification routed to status panel 0 for one read
// or write; outside of it the document reports nothing (the coders then skip
// their per-row reports).
class ProgressScope {
 public:
  ProgressScope(Editor& editor, const std::string& text, int parts) : editor_(editor) {
    Editor::Progress& p = editor_.progress_;
    p = Editor::Progress{};
    p.text = text;
    p.parts = std::max(parts, 1);
    p.shown_percent = 0;
    p.shown_at = editor_.progress_clock_();
    editor_.document_->OnProgress = [this](TPersistent*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                           const std::string&) { editor_.DocumentProgress(stage, percent); };
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  ~ProgressScope() { editor_.document_->OnProgress = nullptr; }

 private:
  Editor& editor_;
};

Editor::Editor(EditorView& view, UiServices& ui)
    : view_(view), ui_(ui), document_(std::make_unique<TGIFImage>()) {}

void Editor::Start() {
  current_frame_ = -1;
  view_.SetStatusText(1, kStatusEmpty);
  current_file_name_.clear();
  history_.Reset(true);
  ShowDocumentState();
  EnableCommands();
}

void Editor::ShowDocumentState() {
  std::string title = kMainWindowTitle;
  if (!current_file_name_.empty()) title += kTitleFileSeparator + current_file_name_;
  if (history_.Modified()) title = kModifiedMark + title;
  view_.SetTitle(title);
  view_.SetHistoryCommandsEnabled(history_.CanUndo(), history_.CanRedo());
}

TGIFFrame& Editor::Current() { return *document_->FrameAt(current_frame_); }

bool Editor::HaveFrames() {
  if (document_->FrameCount() > 0) return true;
  ui_.ShowMessage(kNoFrameMessage);
  return false;
}

// ---- Shared routines --------------------------------------------------------

void Editor::EnableCommands() { view_.SetFrameCommandsEnabled(document_->FrameCount() > 0); }

void Editor::ShowFrameProperties() {
  Quiet quiet(*this);
  TGIFFrame& frame = Current();
  std::exception_ptr failure;
  std::string size_text;
  try {
    size_text = IntToStr(frame.FrameWidth()) + "x" + IntToStr(frame.FrameHeight());
  } catch (...) {
    // A picture that cannot be decoded: the size the file gives it, and the
    // rest of the panel still shows this frame before the error is reported.
    failure = std::current_exception();
    const GifSize& stored = frame.Encoding()->ImageSize;
    size_text = IntToStr(stored.width) + "x" + IntToStr(stored.height);
  }
  view_.SetSizeText(size_text);
  view_.SetColorCountText(IntToStr(frame.PaletteSize()));
  view_.SetDelayText(IntToStr(frame.Delay()));
  view_.SetKeyColor(frame.KeyColor());
  dialog_color_ = frame.KeyColor();
  if (frame.Disposal() <= DisposeToPrevious) view_.SetMethodIndex(frame.Disposal());
  // Asking for the lines gives the frame an empty comment block when it had none.
  view_.SetCommentText(MemoTextOf(Current().CommentLines()));
  if (failure) std::rethrow_exception(failure);
}

void Editor::ClearFrameProperties() {
  Quiet quiet(*this);
  view_.SetPanelHandlersAttached(false);
  view_.SetSizeText("");
  view_.SetDelayText(Settings().default_delay);
  view_.SetKeyColor(clBlack);
  view_.SetMethodText(kMethodUndefined);
  view_.SetCommentText("");
  view_.SetPanelHandlersAttached(true);
}

void Editor::ShowFrameNumber() {
  view_.SetStatusText(1, FrameNumberText(current_frame_, document_->FrameCount()));
}

void Editor::ShowCurrentFrame() {
  KeepDecodedBitmapsInBudget();
  TBitmap* picture = nullptr;
  try {
    picture = Current().FrameBitmap();
  } catch (...) {
    // No picture of another frame may stay on screen.
    view_.ShowPicture(nullptr);
    throw;
  }
  view_.ShowPicture(picture);
}

void Editor::ShowWholeFrame(bool number_first) {
  // Every part is shown even when the picture cannot be decoded; the first
  // error is reported once the window shows this frame.
  std::exception_ptr failure;
  const auto step = [&failure](const std::function<void()>& part) {
    try {
      part();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  step([this] { ShowCurrentFrame(); });
  step([this] { view_.FitPictureBox(); });
  if (number_first) {
    step([this] { ShowFrameNumber(); });
    step([this] { ShowFrameProperties(); });
  } else {
    step([this] { ShowFrameProperties(); });
    step([this] { ShowFrameNumber(); });
  }
  if (failure) std::rethrow_exception(failure);
}

// Frames decoded for showing keep their pictures, so stepping back and forth
// decodes nothing again, but only while the document's pictures stay well
// inside its budget: once showing the current frame would take them past
// half of it, the decoded pictures of every other frame are freed (they are
// decoded again when shown). Half, so that the frame to show always fits
// beside the pictures that are kept. Pictures loaded into frames are their
// only copy and stay.
void Editor::KeepDecodedBitmapsInBudget() {
  const uint64_t needed = Current().PendingDecodeBytes();
  if (document_->DecodedBytes() + needed > document_->DecodedBytesLimit() / 2) {
    document_->ReleaseDecodedBitmaps(current_frame_);
  }
}

void Editor::ApplyFrameDefaults(TGIFFrame& frame) {
  Quiet quiet(*this);
  const std::string delay_text = Settings().default_delay;
  bool converted = true;
  try {
    frame.SetDelay(StrToInt(delay_text));
  } catch (...) {
    // A default delay that is not a number is reported once; the new frame
    // keeps delay 0 and the command goes on with its other steps.
    converted = false;
    ShowCommandError(ui_, std::current_exception());
  }
  // The edit shows the default as typed. When it did not convert, the edit's
  // handler would fail the same way a second time, so it stays detached.
  if (!converted) view_.SetPanelHandlersAttached(false);
  view_.SetDelayText(delay_text);
  if (!converted) view_.SetPanelHandlersAttached(true);
  const int method = Settings().default_method;
  if (method >= 0 && method <= DisposeToPrevious) frame.SetDisposal(uint8_t(method));
  view_.SetMethodIndex(method);
}

// ---- Frame list commands ----------------------------------------------------

void Editor::NewDocument() {
  if (!ConfirmDiscard()) return;
  ClearDocument();
}

void Editor::ClearDocument() {
  document_->Reset();
  current_frame_ = -1;
  view_.SetStatusText(1, kStatusEmpty);
  current_file_name_.clear();
  history_.Reset(true);
  ShowDocumentState();
  view_.ShowPicture(nullptr);
  ClearFrameProperties();
  EnableCommands();
}

void Editor::AddFrame() {
  {
    StepRecorder step(*this);
    document_->AppendFrame(nullptr);
    current_frame_ = document_->FrameCount() - 1;
    step.Record(std::make_unique<FrameListStep>(current_frame_, true));
    AddFrameShow();
  }
  if (Settings().offer_picture_on_add && LoadPictureCommand) LoadPictureCommand();
}

void Editor::AddFrameShow() {
  ShowCurrentFrame();
  // The panel shows the new frame (its size, colours, transparent colour and
  // comment), not the one before it; the defaults then fill delay and method.
  ShowFrameProperties();
  ApplyFrameDefaults(Current());
  ShowFrameNumber();
  EnableCommands();
}

void Editor::InsertFrame() {
  {
    StepRecorder step(*this);
    const int c = current_frame_;
    document_->AppendFrame(nullptr);
    const int last = document_->FrameCount() - 1;
    try {
      document_->RelocateFrame(last, c);
    } catch (...) {
      // The frame stays where it was appended, as a step of its own.
      step.Record(std::make_unique<FrameListStep>(last, true));
      throw;
    }
    step.Record(std::make_unique<FrameListStep>(c, true));
    ShowCurrentFrame();
    ShowFrameProperties();
    ApplyFrameDefaults(Current());
    ShowFrameNumber();
  }
  if (Settings().offer_picture_on_add && LoadPictureCommand) LoadPictureCommand();
}

void Editor::DeleteFrame() {
  const int c = current_frame_;
  const int n = document_->FrameCount();
  if (n <= 0 || c < 0 || c >= n) return;
  StepRecorder step(*this);
  step.Record(std::make_unique<FrameListStep>(c, false, document_->DetachFrame(c)));
  if (document_->FrameCount() == 0) {
    current_frame_ = -1;
    view_.ShowPicture(nullptr);
    ClearFrameProperties();
    view_.SetStatusText(1, kStatusEmpty);
    EnableCommands();
    return;
  }
  // The first frame gives way to its successor; any other to its predecessor.
  current_frame_ = c == 0 ? 0 : c - 1;
  ShowCurrentFrame();
  ShowFrameProperties();
  ShowFrameNumber();
}

void Editor::MoveFrameLeft() {
  const int c = current_frame_;
  if (c > 0 && c <= document_->FrameCount() - 1) {
    StepRecorder step(*this);
    document_->RelocateFrame(c, c - 1);
    current_frame_ = c - 1;
    step.Record(std::make_unique<FrameMoveStep>(c, c - 1));
    ShowFrameNumber();
  }
}

void Editor::MoveFrameRight() {
  const int c = current_frame_;
  if (c >= 0 && c < document_->FrameCount() - 1) {
    StepRecorder step(*this);
    document_->RelocateFrame(c, c + 1);
    current_frame_ = c + 1;
    step.Record(std::make_unique<FrameMoveStep>(c, c + 1));
    ShowFrameNumber();
  }
}

void Editor::PreviousFrame() {
  history_.EndTyping();
  if (current_frame_ <= 0) return;
  --current_frame_;
  ShowWholeFrame(false);
}

void Editor::NextFrame() {
  history_.EndTyping();
  if (current_frame_ >= document_->FrameCount() - 1) return;
  ++current_frame_;
  ShowWholeFrame(false);
}

void Editor::FirstFrame() {
  if (current_frame_ <= 0) return;
  current_frame_ = 0;
  ShowWholeFrame(false);
}

void Editor::LastFrame() {
  if (current_frame_ >= document_->FrameCount() - 1) return;
  current_frame_ = document_->FrameCount() - 1;
  ShowWholeFrame(false);
}

// ---- Properties panel -------------------------------------------------------

void Editor::RecordFrameValues(const char* field, int index, const FrameValues& before, bool merge,
                               const TGIFImage::HeaderState& header_before) {
  // Text the editor writes into the panel runs these handlers too; that is
  // showing, not editing.
  if (quiet_ > 0) return;
  FrameValues after = ValuesOf(*document_->FrameAt(index));
  if (after == before) return;
  StepRecorder step(*this, header_before);
  std::vector<FrameValuesStep::Change> changes;
  changes.push_back({index, before, std::move(after)});
  step.Record(std::make_unique<FrameValuesStep>(field, std::move(changes)), merge);
}

void Editor::DelayChanged(const std::string& text) {
  if (!HaveFrames()) return;
  TGIFFrame& frame = Current();
  const FrameValues before = ValuesOf(frame);
  const TGIFImage::HeaderState header = document_->Header();
  int32_t value = 0;
  try {
    if (TryStrToInt(text, value)) {
      frame.SetDelay(value);  // clamped into 0..65535 by the frame
    } else {
      // Any text that is not a number (the empty text too) gives the default;
      // a default that is no number either raises its conversion error.
      frame.SetDelay(StrToInt(Settings().default_delay));
    }
  } catch (...) {
    RecordFrameValues("delay", current_frame_, before, true, header);
    throw;
  }
  RecordFrameValues("delay", current_frame_, before, true, header);
}

void Editor::CommentChanged(const std::string& text) {
  if (!HaveFrames()) return;
  TGIFFrame& frame = Current();
  const FrameValues before = ValuesOf(frame);
  const TGIFImage::HeaderState header = document_->Header();
  try {
    frame.SetCommentLines(SplitMemoLines(text));
  } catch (...) {
    frame.CommentLines().clear();
  }
  RecordFrameValues("comment", current_frame_, before, true, header);
}

void Editor::MethodPicked(int index) {
  if (!HaveFrames()) return;
  const FrameValues before = ValuesOf(Current());
  const TGIFImage::HeaderState header = document_->Header();
  for (int k = 0; k <= DisposeToPrevious; ++k) {
    if (index == k) {
      try {
        Current().SetDisposal(uint8_t(k));
      } catch (...) {
        // A failing store of the method is not reported.
      }
    }
  }
  RecordFrameValues("method", current_frame_, before, false, header);
}

void Editor::KeyColorPicked(TColor color) {
  if (!HaveFrames()) return;
  const FrameValues before = ValuesOf(Current());
  const TGIFImage::HeaderState header = document_->Header();
  Current().SetKeyColor(color);
  RecordFrameValues("key", current_frame_, before, false, header);
  view_.ShowPicture(nullptr);
  ShowCurrentFrame();
}

void Editor::ChooseOtherKeyColor() {
  if (!HaveFrames()) return;
  // Only the combo's value changes: the frame's KeyColor follows when a
  // colour is picked from the combo's list.
  if (std::optional<TColor> chosen = ui_.ColorDialog(dialog_color_)) {
    dialog_color_ = *chosen;
    view_.SetKeyColor(*chosen);
  }
}

void Editor::ApplyToAll(FieldToAllStep::Field field) {
  StepRecorder step(*this);
  const int n = document_->FrameCount();
  if (n == 0) return;
  TGIFFrame& current = Current();
  const uint32_t value = FieldToAllStep::ValueOf(current, field);
  std::vector<FieldToAllStep::Old> old;
  const auto record = [&] {
    if (!old.empty()) step.Record(std::make_unique<FieldToAllStep>(field, value, std::move(old)));
  };
  try {
    for (int i = 0; i < n; ++i) {
      TGIFFrame& frame = *document_->FrameAt(i);
      const FieldToAllStep::Old before{i, FieldToAllStep::ValueOf(frame, field), frame.Key().index};
      FieldToAllStep::Set(frame, field, value);
      if (FieldToAllStep::ValueOf(frame, field) != before.value || frame.Key().index != before.key_index) {
        old.push_back(before);
      }
    }
  } catch (...) {
    record();
    throw;
  }
  record();
}

void Editor::ApplyDelayToAll() { ApplyToAll(FieldToAllStep::Field::Delay); }
void Editor::ApplyMethodToAll() { ApplyToAll(FieldToAllStep::Field::Disposal); }
void Editor::ApplyKeyColorToAll() { ApplyToAll(FieldToAllStep::Field::Key); }

// ---- Open and save ----------------------------------------------------------

void Editor::Open() {
  if (!ConfirmDiscard()) return;
  const std::optional<FileChoice> choice =
      ui_.OpenFileDialog(FileDialog(kOpenGifTitle, kGifFilter, open_folder_, "gif"));
  if (!choice) return;
  LoadFile(choice->file_name);
}

void Editor::OpenFile(const std::string& path) {
  if (!ConfirmDiscard()) return;
  LoadFile(path);
}

void Editor::LoadFile(const std::string& path) {
  current_file_name_ = path;
  open_folder_ = FolderOf(current_file_name_);
  document_->Reset();
  // What the file gives (all of it, or the frames read before a failure) is
  // the new starting point.
  history_.Reset(true);
  ShowDocumentState();
  ui_.ProcessMessages();

  std::exception_ptr failure;
  {
    view_.SetStatusText(0, kStatusLoading);
    ui_.SetBusyCursor(true);
    ui_.ProcessMessages();
    BusyScope busy(view_, ui_);
    // The reader keeps the pictures coded; the first one, which the window
    // shows next, is decoded here so that its progress shows with the text.
    ProgressScope progress(*this, kStatusLoading, 1);
    try {
      document_->LoadFromFile(current_file_name_);
      if (document_->FrameCount() > 0) document_->FrameAt(0)->FrameBitmap();
    } catch (...) {
      // The frames read before the failure stay in the Document; the window
      // shows them before the error is reported.
      failure = std::current_exception();
    }
  }
  ui_.ProcessMessages();

  try {
    ShowReadDocument();
  } catch (...) {
    if (!failure) failure = std::current_exception();
    EnableCommands();
  }
  if (failure) std::rethrow_exception(failure);
}

void Editor::ShowReadDocument() {
  if (document_->FrameCount() == 0) {
    // A file without images (or one that failed before its first image).
    current_frame_ = -1;
    view_.ShowPicture(nullptr);
    view_.FitPictureBox();
    ClearFrameProperties();
    view_.SetStatusText(1, kStatusEmpty);
    EnableCommands();
    return;
  }
  // The frames read before a failure are shown like any others, also when
  // the first of them cannot be decoded either.
  current_frame_ = 0;
  EnableCommands();
  ShowWholeFrame(true);
}

bool Editor::WriteDocument(const std::string& path) {
  BusyScope busy(view_, ui_);
  // Each picture that has no code yet is coded once; those are what a save
  // spends its time on.
  int parts = 0;
  for (int i = 0; i < document_->FrameCount(); ++i) {
    if (!document_->FrameAt(i)->HasCodeStream()) ++parts;
  }
  struct DialogScope {
    UiServices& ui;
    ~DialogScope() { ui.CloseProgress(); }
  } dialog{ui_};
  ProgressScope progress(*this, kStatusSaving, parts);
  progress_.modal = true;
  progress_.started_at = progress_.shown_at;
  // The settings' way of saving (reduction, dithering, optimisation).
  SetGifSaveOptions(SaveOptionsOf(Settings()));
  try {
    // The whole file is made in memory before anything is written, so a
    // cancelled save leaves no file and no temporary file behind.
    document_->SaveToFile(path);
  } catch (const SaveCancelled&) {
    return false;
  } catch (const EInvalidGraphicOperation& error) {
    // The writer stops at a frame that holds no picture without saying
    // which; the user is told the frame to give one.
    if (error.Message() != kNoGifData) throw;
    for (int i = 0; i < document_->FrameCount(); ++i) {
      TGIFFrame& frame = *document_->FrameAt(i);
      if (frame.HasCodeStream()) continue;
      TBitmap* picture = frame.FrameBitmap();
      if (picture == nullptr || picture->GetEmpty()) {
        throw EInvalidGraphicOperation(Format(kFrameWithoutPictureMessage, i + 1));
      }
    }
    throw;
  }
  return true;
}

void Editor::DocumentProgress(TProgressStage stage, int percent) {
  Progress& p = progress_;
  int part_percent = 0;
  switch (stage) {
    case TProgressStage::psStarting:
      p.parts_started = std::min(p.parts_started + 1, p.parts);
      break;
    case TProgressStage::psRunning: part_percent = percent; break;
    case TProgressStage::psEnding:
      // 100 when the part is done; a failing part ends with 0 and changes
      // nothing on the screen (the error follows).
      if (percent < 100) return;
      part_percent = 100;
      break;
  }
  const int done = std::max(p.parts_started - 1, 0) * 100 + std::clamp(part_percent, 0, 100);
  const int overall = done / p.parts;
  if (overall <= p.shown_percent) return;
  const auto now = progress_clock_();
  if (now - p.shown_at < kProgressInterval) return;
  p.shown_percent = overall;
  p.shown_at = now;
  view_.SetStatusText(0, ProgressText(p.text, overall));
  ui_.ProcessPaintMessages();
  if (p.modal && (p.dialog_shown || now - p.started_at >= kProgressDialogDelay)) {
    p.dialog_shown = true;
    if (!ui_.ShowProgress(p.text, overall)) throw SaveCancelled{};
  }
}

bool Editor::Save() {
  if (current_file_name_.empty()) return SaveWithDialog();
  ShowSaving();
  if (!WriteDocument(current_file_name_)) return false;
  history_.MarkSaved();
  ShowDocumentState();
  return true;
}

void Editor::ShowSaving() {
  ui_.ProcessMessages();
  view_.SetStatusText(0, kStatusSaving);
  ui_.SetBusyCursor(true);
}

bool Editor::SaveAs() { return SaveWithDialog(); }

bool Editor::SaveWithDialog() {
  const std::optional<FileChoice> choice =
      ui_.SaveFileDialog(FileDialog(kSaveGifTitle, kGifFilter, Settings().working_folder));
  if (!choice) return false;

  // The name is final only with its extension, so the question comes here
  // and not from the dialog.
  const std::string path = GifFileName(choice->file_name);
  if (FileSizeOf(path) >= 0 && !ui_.AskYesNo(Format(kReplaceFileQuestion, NameOf(path).c_str()))) return false;
  const std::string previous_name = current_file_name_;
  current_file_name_ = path;
  view_.SetStatusText(0, kStatusSaving);
  ui_.ProcessMessages();
  ui_.SetBusyCursor(true);
  if (!WriteDocument(current_file_name_)) {
    current_file_name_ = previous_name;
    return false;
  }
  history_.MarkSaved();
  ShowDocumentState();
  return true;
}

bool Editor::ConfirmDiscard() {
  if (!history_.Modified()) return true;
  const std::string question = current_file_name_.empty()
                                   ? std::string(kSaveNewDocumentQuestion)
                                   : Format(kSaveChangesQuestion, NameOf(current_file_name_).c_str());
  switch (ui_.AskSaveChanges(question)) {
    case SaveChangesAnswer::DontSave: return true;
    case SaveChangesAnswer::Cancel: return false;
    case SaveChangesAnswer::Save: break;
  }
  try {
    return Save();
  } catch (...) {
    // The save's own error; the action that asked does not go on.
    ShowCommandError(ui_, std::current_exception());
    return false;
  }
}

// ---- Undo and redo ----------------------------------------------------------

void Editor::Undo() {
  const UndoStep* step = nullptr;
  {
    Quiet quiet(*this);
    step = history_.Undo(*document_);
  }
  if (step == nullptr) return;
  ShowAfterHistory(step->frame_before);
}

void Editor::Redo() {
  const UndoStep* step = nullptr;
  {
    Quiet quiet(*this);
    step = history_.Redo(*document_);
  }
  if (step == nullptr) return;
  ShowAfterHistory(step->frame_after);
}

void Editor::ShowAfterHistory(int index) {
  Quiet quiet(*this);
  ShowDocumentState();
  const int n = document_->FrameCount();
  EnableCommands();
  if (n == 0) {
    current_frame_ = -1;
    view_.ShowPicture(nullptr);
    ClearFrameProperties();
    view_.SetStatusText(1, kStatusEmpty);
    return;
  }
  current_frame_ = std::clamp(index, 0, n - 1);
  ShowWholeFrame(true);
}

void Editor::ChangeDocumentValues(const std::function<void()>& change) {
  StepRecorder step(*this);
  const DocumentValues before = ValuesOf(*document_);
  const auto record = [&] {
    const DocumentValues after = ValuesOf(*document_);
    if (after != before) step.Record(std::make_unique<DocumentValuesStep>(before, after));
  };
  try {
    change();
  } catch (...) {
    record();
    throw;
  }
  record();
}

// ---- Recovery ---------------------------------------------------------------

void Editor::KeepRecoveryFile() {
  if (!recovery_) return;
  if (!history_.Modified()) {
    recovery_->Remove();
    return;
  }
  try {
    recovery_->Write(*document_);
  } catch (...) {
    // A document the writer refuses (a frame without a picture) or a full
    // disk: the next write tries again; the user is not interrupted.
  }
}

void Editor::EndRecovery() {
  if (recovery_) recovery_->Remove();
}

void Editor::OfferRecovery(const std::string& folder) {
  const std::vector<std::string> left = RecoveryFile::LeftOver(folder);
  if (left.empty()) return;
  const std::string& path = left.front();
  if (!ui_.AskYesNo(kRestoreQuestion)) {
    RecoveryFile::Discard(path);
    return;
  }
  bool read = false;
  try {
    LoadFile(path);
    // A file of no frames holds no work: it was cut short.
    read = document_->FrameCount() > 0;
  } catch (...) {
  }
  if (!read) {
    const std::string aside = RecoveryFile::SetAside(path);
    ClearDocument();
    ui_.ShowError(Format(kUnreadableRecoveryMessage, aside.c_str()));
    return;
  }
  // The restored work belongs to no file and is not saved anywhere yet; this
  // run's own recovery file takes it over before the old one goes.
  current_file_name_.clear();
  history_.Reset(false);
  ShowDocumentState();
  KeepRecoveryFile();
  RecoveryFile::Discard(path);
}

// ---- Test ----------------------------------------------------------------------

uint64_t PreviewCompositionBytes(TGIFImage& document) {
  const uint64_t width = uint64_t(std::max<int32_t>(document.LogicalWidth(), 0));
  const uint64_t height = uint64_t(std::max<int32_t>(document.LogicalHeight(), 0));
  return PictureBytes(width, height, 24) + width * height;
}

uint64_t Editor::MakeRoomForPreview() {
  TGIFImage& document = *document_;
  const unsigned long long width = static_cast<unsigned long long>(std::max<int32_t>(document.LogicalWidth(), 0));
  const unsigned long long height = static_cast<unsigned long long>(std::max<int32_t>(document.LogicalHeight(), 0));
  if (width * height > kMaxBitmapPixels) throw EInvalidGraphic(Format(kPictureTooLarge, width, height));
  const uint64_t screen = PreviewCompositionBytes(document);
  const uint64_t limit = document.DecodedBytesLimit();
  // The copy takes every picture the frames hold. Those they hold for good
  // stand in the way; decoded ones are freed (but the shown frame's) when
  // they would, and are decoded again when needed.
  if (screen <= PictureRoomIn(document, nullptr) && document.DecodedBytes() + screen > limit) {
    document.ReleaseDecodedBitmaps(document.FrameCount() > 0 ? current_frame_ : -1);
  }
  if (screen > PictureRoomIn(document, nullptr) || document.DecodedBytes() + screen > limit) {
    throw EInvalidGraphic(Format(kPictureOverBudget, width, height));
  }
  return limit - screen;
}

// ---- Pictures in and out of the current frame ----------------------------------

void Editor::LoadPicture() {
  const std::optional<FileChoice> choice = ui_.OpenFileDialog(FileDialog(kLoadPictureTitle, kLoadPictureFilter));
  if (!choice) return;

  // A name typed with any other extension is not read at all.
  if (!IsLoadablePictureExtension(LowerExtension(choice->file_name))) {
    ui_.ShowMessage(Format(kUnknownPictureFileMessage, choice->file_name.c_str()));
    return;
  }
  TBitmap work_bitmap;
  // A failure to read ends the command here: the frame keeps its picture.
  // The picture counts in the document's budget in place of the frame's.
  const TColor key = [&] {
    PictureBudget budget(PictureRoomIn(*document_, &Current()));
    return LoadPictureFile(choice->file_name, work_bitmap);
  }();
  TakeNewPicture(std::move(work_bitmap), key);
  ShowCurrentFrame();
  ShowPictureFacts();
}

void Editor::TakeNewPicture(TBitmap&& picture, TColor key) {
  StepRecorder step(*this);
  TGIFFrame& frame = Current();
  const FrameValues before = ValuesOf(frame);
  // The old picture is moved aside whole, for an undo to put back.
  TGIFFrame::PictureState old;
  frame.SwapPicture(old);
  frame.ReplacePicture(std::move(picture));
  TakePictureKeyColor(key);
  step.Record(std::make_unique<FramePictureStep>(current_frame_, std::move(old), before, ValuesOf(frame)));
}

void Editor::ShowPictureFacts() {
  TGIFFrame& frame = Current();
  view_.SetSizeText(IntToStr(frame.FrameWidth()) + "x" + IntToStr(frame.FrameHeight()));
  view_.SetColorCountText(IntToStr(frame.PaletteSize()));
  view_.FitPictureBox();
}

void Editor::AppendPictureFrame(const std::string& path) {
  // The picture is read before anything changes, so a file that does not
  // read leaves the document, the current frame and the screen as they were.
  TBitmap picture;
  // Read under what the document's budget has left (see PictureRoomIn).
  const TColor key = [&] {
    PictureBudget budget(PictureRoomIn(*document_, nullptr));
    return LoadPictureFile(path, picture);
  }();
  StepRecorder step(*this);
  document_->AppendFrame(nullptr);
  current_frame_ = document_->FrameCount() - 1;
  TGIFFrame& frame = Current();
  frame.ReplacePicture(std::move(picture));
  step.Record(std::make_unique<FrameListStep>(current_frame_, true));
  ShowCurrentFrame();
  // The panel shows the new frame, then the defaults fill delay and method.
  ShowFrameProperties();
  ApplyFrameDefaults(frame);
  TakePictureKeyColor(key);
  ShowPictureFacts();
  ShowFrameNumber();
  EnableCommands();
}

void Editor::TakePictureKeyColor(TColor key) {
  if (key == clNone) return;
  Current().SetKeyColor(key);
  view_.SetKeyColor(key);
  dialog_color_ = key;
}

void Editor::PastePicture() {
  try {
    TBitmap picture;
    // The clipboard's picture counts in the document's budget in place of
    // the frame's, as a loaded one does: the clipboard refuses one that does
    // not fit from its size, before its pixels are converted.
    const TColor key = [&] {
      PictureBudget budget(PictureRoomIn(*document_, &Current()));
      return ui_.Clipboard().GetPicture(picture);
    }();
    TakeNewPicture(std::move(picture), key);
    ShowCurrentFrame();
    // The new picture's size and colours, as after loading a picture.
    ShowPictureFacts();
  } catch (const Exception& e) {
    // A picture refused for its size is said; anything else that went wrong
    // (no picture on the clipboard, one that does not convert) Paste
    // reports not at all.
    if (IsPictureSizeRefusal(e.Message())) throw;
  } catch (...) {
  }
}

void Editor::CopyPicture() {
  TBitmap* picture = Current().FrameBitmap();
  // A frame without a picture leaves the clipboard as it is.
  if (picture->Empty()) return;
  ui_.Clipboard().PutPicture(*picture);
}

void Editor::SaveCurrentPicture() {
  const std::optional<FileChoice> choice = ui_.SaveFileDialog(FileDialog(kSavePictureTitle, kSavePictureFilter));
  if (!choice) return;

  const PictureFileKind kind = PictureKindOfFilterEntry(choice->filter_index);
  const std::string path = PictureSaveName(choice->file_name, kind);
  if (FileSizeOf(path) >= 0 && !ui_.AskYesNo(Format(kReplaceFileQuestion, NameOf(path).c_str()))) return;
  TBitmap& picture = *Current().FrameBitmap();
  // A GIF of no picture fails in the writer with its own message; JPEG and
  // BMP have none, so the editor says it before anything is written.
  if (kind != PictureFileKind::Gif && picture.Empty()) {
    ui_.ShowMessage(kNoPictureToSaveMessage);
    return;
  }
  ShowSaving();
  // Status panel 0 and the cursor come back also when the write fails; the
  // write replaces an existing file only once the new one is complete.
  BusyScope busy(view_, ui_);
  SavePictureFile(picture, path, kind, kPictureJpegQuality);
}

}  // namespace fw

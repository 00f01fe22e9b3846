#include "app/editor/editor.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "app/editor/texts.h"
#include "app/editor/command_guard.h"
#include "app/editor/picture_io.h"
#include "app/editor/text_codec.h"
#include "platform/convert.h"
#include "platform/errors.h"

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
  std::string line;
  size_t i = 0;
  bool pending = false;  // a line has started and not been stored yet
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      line += c;
      pending = true;
      ++i;
    }
  }
  if (pending) lines.push_back(line);
  return lines;
}

std::string MemoTextOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += CommentBytesToUtf8(line);
    text += "\r\n";
  }
  return text;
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

}  // namespace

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
  view_.SetTitle(kMainWindowTitle);
  EnableCommands();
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
  document_->Reset();
  current_frame_ = -1;
  view_.SetStatusText(1, kStatusEmpty);
  current_file_name_.clear();
  view_.SetTitle(kMainWindowTitle);
  view_.ShowPicture(nullptr);
  ClearFrameProperties();
  EnableCommands();
}

void Editor::AddFrame() {
  document_->AppendFrame(nullptr);
  current_frame_ = document_->FrameCount() - 1;
  ShowCurrentFrame();
  // The panel shows the new frame (its size, colours, transparent colour and
  // comment), not the one before it; the defaults then fill delay and method.
  ShowFrameProperties();
  ApplyFrameDefaults(Current());
  ShowFrameNumber();
  EnableCommands();
  if (Settings().offer_picture_on_add && LoadPictureCommand) LoadPictureCommand();
}

void Editor::InsertFrame() {
  const int c = current_frame_;
  document_->AppendFrame(nullptr);
  document_->RelocateFrame(document_->FrameCount() - 1, c);
  ShowCurrentFrame();
  ShowFrameProperties();
  ApplyFrameDefaults(Current());
  ShowFrameNumber();
  if (Settings().offer_picture_on_add && LoadPictureCommand) LoadPictureCommand();
}

void Editor::DeleteFrame() {
  const int c = current_frame_;
  const int n = document_->FrameCount();
  if (n <= 0 || c < 0 || c >= n) return;
  document_->RemoveFrame(c);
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
    document_->RelocateFrame(c, c - 1);
    current_frame_ = c - 1;
    ShowFrameNumber();
  }
}

void Editor::MoveFrameRight() {
  const int c = current_frame_;
  if (c >= 0 && c < document_->FrameCount() - 1) {
    document_->RelocateFrame(c, c + 1);
    current_frame_ = c + 1;
    ShowFrameNumber();
  }
}

void Editor::PreviousFrame() {
  if (current_frame_ <= 0) return;
  --current_frame_;
  ShowWholeFrame(false);
}

void Editor::NextFrame() {
  if (current_frame_ >= document_->FrameCount() - 1) return;
  ++current_frame_;
  ShowWholeFrame(false);
}

// ---- Properties panel -------------------------------------------------------

void Editor::DelayChanged(const std::string& text) {
  if (!HaveFrames()) return;
  TGIFFrame& frame = Current();
  int32_t value = 0;
  if (TryStrToInt(text, value)) {
    frame.SetDelay(value);  // clamped into 0..65535 by the frame
  } else {
    // Any text that is not a number (the empty text too) gives the default;
    // a default that is no number either raises its conversion error.
    frame.SetDelay(StrToInt(Settings().default_delay));
  }
}

void Editor::CommentChanged(const std::string& text) {
  if (!HaveFrames()) return;
  TGIFFrame& frame = Current();
  try {
    frame.SetCommentLines(SplitMemoLines(text));
  } catch (...) {
    frame.CommentLines().clear();
  }
}

void Editor::MethodPicked(int index) {
  if (!HaveFrames()) return;
  for (int k = 0; k <= DisposeToPrevious; ++k) {
    if (index == k) {
      try {
        Current().SetDisposal(uint8_t(k));
      } catch (...) {
        // A failing store of the method is not reported.
      }
    }
  }
}

void Editor::KeyColorPicked(TColor color) {
  if (!HaveFrames()) return;
  Current().SetKeyColor(color);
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

void Editor::ApplyDelayToAll() {
  const int n = document_->FrameCount();
  for (int i = 0; i < n; ++i) document_->FrameAt(i)->SetDelay(Current().Delay());
}

void Editor::ApplyMethodToAll() {
  const int n = document_->FrameCount();
  for (int i = 0; i < n; ++i) document_->FrameAt(i)->SetDisposal(Current().Disposal());
}

void Editor::ApplyKeyColorToAll() {
  const int n = document_->FrameCount();
  for (int i = 0; i < n; ++i) document_->FrameAt(i)->SetKeyColor(Current().KeyColor());
}

// ---- Open and save ----------------------------------------------------------

void Editor::Open() {
  const std::optional<FileChoice> choice =
      ui_.OpenFileDialog(FileDialog(kOpenGifTitle, kGifFilter, open_folder_, "gif"));
  if (!choice) return;
  OpenFile(choice->file_name);
}

void Editor::OpenFile(const std::string& path) {
  current_file_name_ = path;
  open_folder_ = FolderOf(current_file_name_);
  document_->Reset();
  view_.SetTitle(std::string(kMainWindowTitle) + kTitleFileSeparator + current_file_name_);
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

void Editor::WriteDocument(const std::string& path) {
  BusyScope busy(view_, ui_);
  // Each picture that has no code yet is coded once; those are what a save
  // spends its time on.
  int parts = 0;
  for (int i = 0; i < document_->FrameCount(); ++i) {
    if (!document_->FrameAt(i)->HasCodeStream()) ++parts;
  }
  ProgressScope progress(*this, kStatusSaving, parts);
  document_->SaveToFile(path);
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
}

void Editor::Save() {
  if (current_file_name_.empty()) {
    SaveWithDialog();
    return;
  }
  ShowSaving();
  WriteDocument(current_file_name_);
}

void Editor::ShowSaving() {
  ui_.ProcessMessages();
  view_.SetStatusText(0, kStatusSaving);
  ui_.SetBusyCursor(true);
}

void Editor::SaveAs() { SaveWithDialog(); }

void Editor::SaveWithDialog() {
  const std::optional<FileChoice> choice =
      ui_.SaveFileDialog(FileDialog(kSaveGifTitle, kGifFilter, Settings().working_folder));
  if (!choice) return;

  current_file_name_ = GifFileName(choice->file_name);
  view_.SetStatusText(0, kStatusSaving);
  ui_.ProcessMessages();
  ui_.SetBusyCursor(true);
  WriteDocument(current_file_name_);
  view_.SetTitle(std::string(kMainWindowTitle) + kTitleFileSeparator + current_file_name_);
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
  TGIFFrame& frame = Current();
  frame.ReplacePicture(std::move(work_bitmap));
  TakePictureKeyColor(key);
  ShowCurrentFrame();
  ShowPictureFacts();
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
  document_->AppendFrame(nullptr);
  current_frame_ = document_->FrameCount() - 1;
  TGIFFrame& frame = Current();
  frame.ReplacePicture(std::move(picture));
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
    const TColor key = ui_.Clipboard().GetPicture(picture);
    Current().ReplacePicture(std::move(picture));
    TakePictureKeyColor(key);
    ShowCurrentFrame();
    // The new picture's size and colours, as after loading a picture.
    ShowPictureFacts();
  } catch (...) {
    // Whatever went wrong (no picture on the clipboard, one that does not
    // convert), Paste reports nothing.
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

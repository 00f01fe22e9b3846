// The editor behind the main window: the one document edited during a run,
// the current frame, the file name, and every command of the main window as
// steps on them. It holds no widgets: what the user sees goes through
// EditorView (the main window implements it), the settings are read through
// EditorSettings (the settings dialog implements it) and dialogs and message
// boxes through UiServices. So the commands can be driven and checked without
// a window, and the window stays a thin layer of widgets and wiring.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/recovery_file.h"
#include "app/editor/settings_file.h"
#include "app/editor/ui_services.h"
#include "app/editor/undo_history.h"
#include "gif/gif_image.h"

namespace fw {

// The screen parts of the main window that the commands write.
class EditorView {
 public:
  virtual ~EditorView() = default;

  // The picture control (Image1) takes a copy of the picture; null shows
  // nothing.
  virtual void ShowPicture(TBitmap* picture) = 0;
  // Sizes the picture control to its picture, at least 333 x 255
  // (PictureBoxSize).
  virtual void FitPictureBox() = 0;
  // Status panel 0 (hints, progress texts) or 1 (frame number).
  virtual void SetStatusText(int panel, const std::string& text) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Enables or disables the 20 frame-dependent controls, in their order.
  virtual void SetFrameCommandsEnabled(bool enabled) = 0;

  // The properties panel. Setting the delay text or the comment text runs
  // the control's change handler (DelayChanged, CommentChanged) while the
  // panel handlers are attached, as typing would.
  virtual void SetSizeText(const std::string& text) = 0;
  virtual void SetColorCountText(const std::string& text) = 0;
  virtual void SetDelayText(const std::string& text) = 0;
  // The transparent colour combo's colour value (selected when it is one of
  // its 16 colours, no selection otherwise).
  virtual void SetKeyColor(TColor color) = 0;
  // Selects item 0..3 of the method combo; other values select nothing.
  virtual void SetMethodIndex(int index) = 0;
  // No item selected, the combo showing `text` instead.
  virtual void SetMethodText(const std::string& text) = 0;
  // Lines separated by "\r\n". A long comment (IsLongComment) is shown
  // read-only and runs no change handler: the frame keeps its comment lines
  // as they are.
  virtual void SetCommentText(const std::string& text) = 0;
  // Detaches (false) or attaches again (true) the change handlers of the
  // delay edit and the comment memo and the click handler of the method combo.
  virtual void SetPanelHandlersAttached(bool attached) = 0;
  // Enables the Undo and Redo commands.
  virtual void SetHistoryCommandsEnabled(bool can_undo, bool can_redo) {
    (void)can_undo;
    (void)can_redo;
  }
};

// Where the commands read the settings from, each time they need them (the
// settings dialog, whose controls hold them for the whole run).
class EditorSettings {
 public:
  virtual ~EditorSettings() = default;
  virtual SettingsValues Values() const = 0;
};

// Texts of the main window that commands write.
inline constexpr const char* kStatusEmpty = "Пустой";
inline constexpr const char* kStatusLoading = "Загрузка...";
inline constexpr const char* kStatusSaving = "Сохранение...";
inline constexpr const char* kNoFrameMessage = "Не создано ни одного кадра.";
// A save of a document with a frame that has no picture (a frame added
// without loading one); %d is the frame's number, from 1.
inline constexpr const char* kFrameWithoutPictureMessage = "Кадр %d: нет картинки";
inline constexpr const char* kMethodUndefined = "Не определен";
inline constexpr const char* kGifFilter = "GIF Image (*.gif)|*.gif";
inline constexpr const char* kOpenGifTitle = "Выберите GIF файл";
inline constexpr const char* kSaveGifTitle = "Сохранение GIF";
// The questions before unsaved work is lost or a file replaced; %s is the
// file's name.
inline constexpr const char* kSaveChangesQuestion = "Сохранить изменения в «%s»?";
inline constexpr const char* kSaveNewDocumentQuestion = "Сохранить изменения в новом документе?";
inline constexpr const char* kReplaceFileQuestion = "Файл «%s» уже существует. Заменить его?";
// The title's mark of a document with unsaved changes, put before it.
inline constexpr const char* kModifiedMark = "*";

// Status panel 0 during a long read or write: the text followed by the share
// done, "Сохранение... 45%", shown at most this often.
inline constexpr std::chrono::milliseconds kProgressInterval{100};
// A save that has run this long shows the modal progress dialog.
inline constexpr std::chrono::milliseconds kProgressDialogDelay{500};
std::string ProgressText(const std::string& text, int percent);

// The picture control's smallest size: the scroll box's client area.
inline constexpr int kPictureBoxMinWidth = 333;
inline constexpr int kPictureBoxMinHeight = 255;

struct PictureBoxSize {
  int width;
  int height;
  bool operator==(const PictureBoxSize&) const = default;
};
// The picture control's size for a picture: the picture's size, at least
// 333 x 255.
PictureBoxSize FitPictureBoxSize(int picture_width, int picture_height);

// "Кадр 2/5" for the second of five frames.
std::string FrameNumberText(int current_frame, int frame_count);

// The name a save writes to: the chosen name with ".gif" appended unless it
// already ends in ".gif" (in any case of letters); PictureSaveName's rule.
std::string GifFileName(const std::string& chosen);

// The folder part of a path, up to and including the last "/" (or "\"),
// empty when there is none.
std::string FolderOf(const std::string& path);

// Bytes the preview's composition of the document's logical screen takes:
// the composed screen (24 bits a pixel) and which of its pixels are covered
// (a byte each).
uint64_t PreviewCompositionBytes(TGIFImage& document);

// The most lines, and the most bytes, of a comment the memo shows for
// editing. A text memo takes some hundreds of bytes and some microseconds for
// each line it holds (a 10 MB comment of 3.3 million lines took 1.7 GB and
// minutes); a longer comment is shown read-only, line by line, in a view
// that holds it once.
inline constexpr size_t kMaxMemoLines = 10000;
inline constexpr size_t kMaxMemoBytes = size_t(1) << 20;
// True when the memo text (MemoTextOf) is longer than kMaxMemoLines lines or
// kMaxMemoBytes bytes.
bool IsLongComment(std::string_view text);

// The memo's text as comment lines: split at "\r\n", a lone "\r" or a lone
// "\n"; a line break at the very end adds no empty line.
std::vector<std::string> SplitMemoLines(const std::string& text);
// Comment lines as memo text: each line, shown as UTF-8 (Windows-1251 bytes
// converted), followed by "\r\n".
std::string MemoTextOf(const std::vector<std::string>& lines);

class Editor {
 public:
  // The view and the services must outlive the editor. Creates the empty
  // Document; FormCreate puts the window into its start-up state.
  Editor(EditorView& view, UiServices& ui);

  // Start-up of the main window (its FormCreate): no current frame, status
  // panel 1 "Пустой", no file name, the frame commands disabled, the title.
  void Start();

  // The settings dialog is created after the main window; until it is
  // connected the start-up values (DefaultSettingsValues) apply.
  void SetSettings(const EditorSettings* settings) { settings_ = settings; }
  SettingsValues Settings() const { return settings_ ? settings_->Values() : DefaultSettingsValues(); }

  TGIFImage& Document() { return *document_; }
  int CurrentFrame() const { return current_frame_; }
  const std::string& CurrentFileName() const { return current_file_name_; }
  // Initial folder of the Open dialog: the working folder at start-up, then
  // the folder of the file last opened.
  void SetOpenFolder(const std::string& folder) { open_folder_ = folder; }
  // The colour dialog's colour (the current frame's KeyColor when shown).
  TColor DialogColor() const { return dialog_color_; }

  // ---- Shared routines ----------------------------------------------------
  void EnableCommands();
  void ShowFrameProperties();
  void ClearFrameProperties();
  void ShowFrameNumber();
  // The picture control shows FrameAt(CurrentFrame)'s picture; nothing when
  // it cannot be decoded (the error passes on).
  void ShowCurrentFrame();
  // Frees the decoded pictures of the frames not shown when the document's
  // pictures near their budget.
  void KeepDecodedBitmapsInBudget();
  void ApplyFrameDefaults(TGIFFrame& frame);

  // ---- Frame list commands ------------------------------------------------
  void NewDocument();
  void AddFrame();
  void InsertFrame();
  void DeleteFrame();
  void MoveFrameLeft();
  void MoveFrameRight();
  void PreviousFrame();
  void NextFrame();
  // Home and End: straight to the first and the last frame (nothing when
  // already there), shown as a step is.
  void FirstFrame();
  void LastFrame();

  // ---- Properties panel ---------------------------------------------------
  void DelayChanged(const std::string& text);
  void CommentChanged(const std::string& text);
  void MethodPicked(int index);
  void KeyColorPicked(TColor color);
  void ChooseOtherKeyColor();
  void ApplyDelayToAll();
  void ApplyMethodToAll();
  void ApplyKeyColorToAll();

  // ---- Test ---------------------------------------------------------------
  // Before the preview plays a copy of the document: its composition of the
  // logical screen (PreviewCompositionBytes) counts in the copy's budget of
  // pictures, beside the copies of the pictures the frames hold. A screen
  // past the pixel limit is refused (kPictureTooLarge), and so is one that
  // does not fit beside the pictures the frames hold for good
  // (kPictureOverBudget, naming the screen's size; decoded pictures are
  // freed first, but the shown frame's); the preview is then not to be
  // shown. Returns the budget of decoded pictures the copy is to keep to:
  // the document's own less the composed screen.
  uint64_t MakeRoomForPreview();

  // ---- Open and save ------------------------------------------------------
  // New and Open first ask about unsaved changes (ConfirmDiscard).
  void Open();
  // True when the document was written; false when a dialog or a question
  // was cancelled or the user cancelled the save. A write that fails raises
  // its error. The file that stood at the path is replaced only by a
  // complete new one.
  bool Save();
  bool SaveAs();
  // Everything Open does once its dialog has given a name: a file named on
  // the command line or dropped onto the window (asking first, as Open).
  void OpenFile(const std::string& path);

  // ---- Unsaved work -------------------------------------------------------
  // True when the document differs from what was last opened or saved.
  bool Modified() const { return history_.Modified(); }
  // Before unsaved changes would be thrown away: true when the action may go
  // on (nothing unsaved, "Не сохранять", or "Сохранить" and the save
  // succeeded); false for "Отмена" and for a save that did not happen (its
  // error shown).
  bool ConfirmDiscard();

  // ---- Undo and redo -------------------------------------------------------
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // Undoes (redoes) the last change (the last undone) and shows the frame it
  // changed with its panel.
  void Undo();
  void Redo();
  // A change the editor's commands do not make themselves (the GIF
  // properties dialog's OK): run as one step that can be undone.
  void ChangeDocumentValues(const std::function<void()>& change);
  UndoHistory& History() { return history_; }

  // ---- Recovery -----------------------------------------------------------
  // Where this run keeps its recovery file; none until set.
  void SetRecoveryFile(std::unique_ptr<RecoveryFile> file) { recovery_ = std::move(file); }
  // Writes the recovery file while the document has unsaved changes, removes
  // it once it has none. A failing write is not reported (the next one tries
  // again).
  void KeepRecoveryFile();
  // The normal end of a run: the recovery file goes.
  void EndRecovery();
  // At start-up: offers the newest recovery file a crashed run left in
  // `folder`; restored, it becomes the document (no file name, unsaved). A
  // file that cannot be read is reported and set aside under a new name.
  void OfferRecovery(const std::string& folder);

  // The clock that spaces the progress texts (a test may drive its own).
  using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;
  void SetProgressClock(ProgressClock clock) { progress_clock_ = std::move(clock); }

  // ---- Pictures in and out of the current frame ---------------------------
  // Load picture (OpenPictureDialog1): the chosen file, read by its
  // extension, becomes the current frame's picture. A PNG with transparent
  // pixels also gives the frame its key colour (LoadPictureFile).
  void LoadPicture();
  // Appends the picture file as a new last frame, as Add followed by loading
  // that picture would (default delay and method, the picture shown with its
  // size and colour count, FitPictureBox, frame number, commands enabled),
  // without any dialog. The file is read first: a file that cannot be read
  // or decoded, or whose extension is not a picture's, raises the reader's
  // error and the document, the current frame and the screen stay as they
  // were.
  void AppendPictureFrame(const std::string& path);
  // Paste: the clipboard's picture becomes the current frame's picture (a
  // PNG picture with transparent pixels also its key colour). A picture
  // past the pixel limit or past what the document's budget has left is
  // refused with its size refusal (raised); any other failure is swallowed:
  // no message. Either way the frame keeps its picture.
  void PastePicture();
  // Copy: the current frame's picture onto the clipboard; nothing for a frame
  // without a picture.
  void CopyPicture();
  // Save current picture (SavePictureDialog2) as GIF, JPEG or BMP.
  void SaveCurrentPicture();

  // The load-picture command, which Add and Insert run when the settings
  // offer a picture for a new frame. Set by the main window.
  std::function<void()> LoadPictureCommand;

 private:
  // The handlers' guard: false (after the message) when there are no frames.
  bool HaveFrames();
  friend class StepRecorder;
  friend class Quiet;
  // OpenFile without the question.
  void LoadFile(const std::string& path);
  // "Framewell v1.1 - NAME", marked while modified; the Undo and Redo
  // buttons' state.
  void ShowDocumentState();
  // Shows frame `index` (clamped to the document) after an undo or redo.
  void ShowAfterHistory(int index);
  // Records the values of frame `index` changed from `before` as one step of
  // the field's typing.
  void RecordFrameValues(const char* field, int index, const FrameValues& before, bool merge,
                         const TGIFImage::HeaderState& header_before);
  // The rest of Add once the frame is in.
  void AddFrameShow();
  // New without the question.
  void ClearDocument();
  // The current frame's picture replaced (its key colour taken when not
  // clNone) as one step.
  void TakeNewPicture(TBitmap&& picture, TColor key);
  // One field of every frame set to the current frame's, as one step.
  void ApplyToAll(FieldToAllStep::Field field);
  TGIFFrame& Current();
  bool SaveWithDialog();
  // Lets the window repaint, then shows "Сохранение..." and the busy cursor.
  void ShowSaving();
  // Writes the document with its progress (the modal dialog once the save
  // has run a while); false when the user cancelled it, leaving the file
  // that stood at the path as it was.
  bool WriteDocument(const std::string& path);
  void ShowReadDocument();
  friend class ProgressScope;
  // The document's progress notification while a read or write runs.
  void DocumentProgress(TProgressStage stage, int percent);
  // A picture's key colour (not clNone) becomes the current frame's
  // KeyColor and is shown in the properties panel.
  void TakePictureKeyColor(TColor key);
  // Picture, picture box, properties panel and frame number of the current
  // frame (the number before the panel with `number_first`); every part is
  // shown even when the picture cannot be decoded, then the error passes on.
  void ShowWholeFrame(bool number_first);
  // The panel's size and colour count of the current frame's picture, and
  // the picture control fitted to it: after the picture changed.
  void ShowPictureFacts();

  EditorView& view_;
  UiServices& ui_;
  const EditorSettings* settings_ = nullptr;
  std::unique_ptr<TGIFImage> document_;
  int current_frame_ = -1;
  std::string current_file_name_;
  std::string open_folder_;
  TColor dialog_color_ = clBlack;
  UndoHistory history_;
  // Above 0 while the editor itself writes the panel: the change handlers
  // that this runs are no user's edits and leave no step.
  int quiet_ = 0;
  std::unique_ptr<RecoveryFile> recovery_;

  // Progress of the read or write under way: its status text, how many coded
  // pictures it works through (each reports 0..100 % on its own) and what
  // was shown last.
  struct Progress {
    std::string text;
    int parts = 0;
    int parts_started = 0;
    int shown_percent = -1;
    std::chrono::steady_clock::time_point shown_at;
    // A save shows the modal progress dialog once it has run a while.
    bool modal = false;
    bool dialog_shown = false;
    std::chrono::steady_clock::time_point started_at;
  };
  Progress progress_;
  ProgressClock progress_clock_ = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace fw

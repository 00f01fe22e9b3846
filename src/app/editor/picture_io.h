// What the editor's picture commands add to the shared picture readers and
// writers (gif/picture_files.h): their dialogs, the rule for the name a
// single picture is saved under, and the editor's own messages.
#pragma once

#include <string>

#include "gif/picture_files.h"

namespace fw {

// OpenPictureDialog1: loading a picture into the current frame.
inline constexpr const char* kLoadPictureTitle = "Вставить картинку";
inline constexpr const char* kLoadPictureFilter =
    "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.png)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.png|"
    "GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
    "Bitmaps (*.bmp)|*.bmp|Icons(*.ico)|*.ico|PNG Image (*.png)|*.png";
// SavePictureDialog2: saving the current picture; entries 1 GIF, 2 JPEG,
// 3 BMP, 4 PNG.
inline constexpr const char* kSavePictureTitle = "Сохранить картинку как...";
inline constexpr const char* kSavePictureFilter =
    "GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|"
    "PNG Image (*.png)|*.png";

// A chosen file whose extension is none of the six readable ones; %s is the
// file name as chosen. Nothing is read and the frame stays as it was.
inline constexpr const char* kUnknownPictureFileMessage =
    "Не удалось загрузить файл %s: можно загрузить только картинки BMP, JPEG, GIF, PNG "
    "и значки (*.bmp, *.jpg, *.jpeg, *.gif, *.png, *.ico).";
// Save current picture as JPEG or BMP for a frame that has no picture yet
// (a GIF reports the writer's own "No GIF Data to write").
inline constexpr const char* kNoPictureToSaveMessage =
    "В текущем кадре нет картинки: сохранять нечего.";

// True for the extensions (as LowerExtension gives them) that
// LoadPictureFile reads: ".bmp", ".jpg", ".jpeg", ".gif", ".ico" and ".png".
bool IsLoadablePictureExtension(const std::string& lower_extension);

// The kind SavePictureDialog2's filter entry (1-based) stands for: 2 JPEG,
// 3 BMP, 4 PNG, anything else GIF (the entry selected when the dialog opens).
PictureFileKind PictureKindOfFilterEntry(int filter_index);

// The file the current picture is saved to: the chosen name with the kind's
// suffix (".gif", ".jpg", ".bmp", ".png") appended, unless the name already ends in
// that suffix in any case of letters. "pic" -> "pic.jpg", "pic.JPG" stays,
// "pic.jpeg" -> "pic.jpeg.jpg".
std::string PictureSaveName(const std::string& chosen, PictureFileKind kind);

}  // namespace fw

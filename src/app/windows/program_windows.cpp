#include "app/windows/program_windows.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Resources of a static library must be registered by hand.
static void InitGlyphResources() { Q_INIT_RESOURCE(glyphs); }

namespace fw {

FramewellWindows::FramewellWindows(UiServices& ui) {
  InitGlyphResources();
  form1_ = std::make_unique<TForm1>(ui);
  form2_ = new TForm2(form1_.get(), ui);
  form3_ = new TForm3(form1_.get(), ui);
  form4_ = new TForm4(form1_.get(), ui);
  form5_ = new TForm5(form1_.get(), ui);
  form6_ = new TForm6(form1_.get(), ui);
  form2_->SetHelpWindow(form6_);
  form4_->SetHelpWindow(form6_);
  form5_->SetHelpWindow(form6_);
  form1_->ConnectForms(form2_, form3_, form4_, form5_, form6_);
}

FramewellWindows::~FramewellWindows() = default;

bool InstallQtRussianTranslations(const QString& folder) {
  const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // One translator for the whole run; it lives as long as the application.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        where)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace fw

// The window's candidate libraries: loaded through "Load Candidates...", marked in the list,
// remembered in the settings for the next start, and unloaded again.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "app/MainFormController.h"
#include "app/MainUnit.h"
#include "app/Settings.h"
#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"

namespace {

// The build supplies the library's path; kCopyEntry is the entry that appears once this library is
// loaded.
const QString kCopyLibrary = S32_COPY_LIBRARY;
const QString kCopyEntry = "StrToInt32_GAVCOPY_Pas_24_b";

// Call this before the click that opens the dialog. The click does not return while the dialog is
// open, and the zero timer fires in the dialog's own event loop. `inspect` must close the dialog,
// or the click never returns; it may capture the caller's locals by reference because the caller
// is still waiting.
void OnNextModal(std::function<void(QWidget*)> inspect) {
  QTimer::singleShot(0, [inspect = std::move(inspect)] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal != nullptr);
    inspect(modal);
  });
}

}  // namespace

// Each test gets its own settings directory and window, but the function registry belongs to the
// whole process. The tests therefore unload the library before they end.
class TestWindowCandidates : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void loadedThroughTheDialogMarkedRememberedAndUnloaded();
  void savedLibrariesLoadAtTheNextStart();

 private:
  // The window reads its settings as it starts, so a test that needs saved libraries must write
  // them first.
  void CreateForm() {
    form_ = std::make_unique<TMainForm>(std::vector<std::string>{});
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // Searches the window's present buttons on each call and returns null when none has the text.
  // Look a button up again after loading or unloading, as the list may have been rebuilt.
  QRadioButton* Button(const QString& text) const {
    for (QRadioButton* button : form_->findChildren<QRadioButton*>()) {
      if (button->text() == text) return button;
    }
    return nullptr;
  }
  std::string SettingsFile() const {
    return QDir(dir_->path()).filePath("Norvik.Ini").toStdString();
  }

  // Declared before form_, so the window is destroyed first even without cleanup().
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TMainForm> form_;
};

void TestWindowCandidates::initTestCase() {
  // A native file dialog would not be a QFileDialog widget that the test can find and operate.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  // Cleared before any window exists, so that a value from the caller's shell cannot influence the
  // tests.
  qunsetenv("STRTOINT32_CANDIDATES");
  InitialiseModules();
}

void TestWindowCandidates::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  qputenv("XDG_CONFIG_HOME", dir_->path().toLocal8Bit());
}

void TestWindowCandidates::cleanup() {
  // The window goes while its settings directory still exists.
  form_.reset();
  dir_.reset();
}

void TestWindowCandidates::loadedThroughTheDialogMarkedRememberedAndUnloaded() {
  CreateForm();
  QCOMPARE(Button(kCopyEntry), nullptr);
  const QString builtIn = "StrToInt32_GAV_Pas_24_b";
  Button(builtIn)->click();

  QStringList filters;
  OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    filters = dialog->nameFilters();
    dialog->selectFile(kCopyLibrary);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  form_->findChild<QPushButton*>("LoadCandidatesButton")->click();

  // value(0) gives an empty string if the dialog never appeared, so the comparison fails instead
  // of reading past the end.
  QCOMPARE(filters.value(0), QString("Candidate libraries (*.so)"));
  QRadioButton* loaded = Button(kCopyEntry);
  QVERIFY(loaded != nullptr);
  QVERIFY(loaded->font().italic());
  QVERIFY2(loaded->toolTip().contains(QFileInfo(kCopyLibrary).fileName()),
           qPrintable(loaded->toolTip()));
  QVERIFY(!Button(builtIn)->font().italic());
  // The selection stays on the entry that was selected, wherever the list put it.
  QVERIFY(Button(builtIn)->isChecked());
  QCOMPARE(form_->Controller().FunctionSelection().SelectedText(), builtIn.toStdString());
  QVERIFY(ReadProfileString(SettingsFile(), SettingsSection, CandidateLibrariesKey, "")
              .ends_with(QFileInfo(kCopyLibrary).fileName().toStdString()));

  // Unloading has to reach three places: the list, the registry and the saved setting.
  form_->findChild<QPushButton*>("UnloadCandidatesButton")->click();
  QCOMPARE(Button(kCopyEntry), nullptr);
  QCOMPARE(FindFunction(kCopyEntry.toStdString()), nullptr);
  QCOMPARE(ReadProfileString(SettingsFile(), SettingsSection, CandidateLibrariesKey, "-"),
           std::string());
}

void TestWindowCandidates::savedLibrariesLoadAtTheNextStart() {
  WriteCandidateLibraries(SettingsFile(), {kCopyLibrary.toStdString()});
  CreateForm();
  QVERIFY(Button(kCopyEntry) != nullptr);
  QCOMPARE(form_->Controller().SettingsMessage(), std::string());
  form_->findChild<QPushButton*>("UnloadCandidatesButton")->click();
  QCOMPARE(Button(kCopyEntry), nullptr);
}

QTEST_MAIN(TestWindowCandidates)
#include "test_window_candidates.moc"

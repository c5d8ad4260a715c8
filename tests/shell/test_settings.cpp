#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/MainFormController.h"
#include "app/Settings.h"
#include "candidates/SysUtils.h"
#include "tests/shell/FakeMainFormView.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

int32_t First(const char*, std::size_t) {
  return 1;
}
int32_t Second(const char*, std::size_t) {
  return 2;
}
int32_t Third(const char*, std::size_t) {
  return 3;
}
int32_t Fourth(const char*, std::size_t) {
  return 4;
}
int32_t Fifth(const char*, std::size_t) {
  return 5;
}

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    const TStrToInt32Function functions[] = {First, Second, Third, Fourth, Fifth};
    for (int i = 0; i < 5; ++i)
      RegisterFunction("StrToInt32_TST_Pas_" + std::to_string(i + 1) + "_a", functions[i]);
    form.SetSettingsFileName(fileName);
  }

  // Start-up with `content` as the settings file, or without a file.
  void Start(const std::optional<std::string>& content) {
    if (content) WriteFile(fileName, *content);
    view.FasterValidation = true;
    view.ShowErrorDialog = true;
    form.FormCreate();
    ASSERT_TRUE(view.ErrorBoxes.empty());
  }

  std::string Saved(const char* key) {
    return ReadProfileString(fileName, "Settings", key, "missing");
  }

  std::string CloseError() {
    try {
      form.FormClose();
    } catch (const Exception& error) {
      return error.Message();
    }
    return "no error";
  }

  TTemporaryDirectory directory;
  TRegistryScope registry;
  const std::string fileName = directory.File("Norvik.Ini");
  TFakeMainFormView view;
  TMainFormController form{view, {}};
};

TEST_F(SettingsTest, NoFileSelectsEntryZeroAndUnchecksBoth) {
  Start(std::nullopt);
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 0);
  EXPECT_EQ(StrToInt32Function, First);
  EXPECT_FALSE(view.FasterValidation);
  EXPECT_FALSE(view.ShowErrorDialog);
}

TEST_F(SettingsTest, IndexBeyondTheLastSelectsTheLastAndClosingWritesItsIndex) {
  Start("[Settings]\r\nSelectedFunction=500\r\n");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 4);
  EXPECT_EQ(StrToInt32Function, Fifth);
  form.FormClose();
  EXPECT_EQ(Saved("SelectedFunction"), "4");
}

TEST_F(SettingsTest, NegativeIndexSelectsNothingAndKeepsEntryZeroCurrent) {
  Start("[Settings]\r\nSelectedFunction=-3\r\n");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), -1);
  EXPECT_EQ(StrToInt32Function, First);
  form.FormClose();
  EXPECT_EQ(Saved("SelectedFunction"), "-1");
}

TEST_F(SettingsTest, BooleansReadThroughTheReferenceConversion) {
  struct Case {
    const char* value;
    bool checked;
    const char* writtenBack;
  };
  const Case cases[] = {{"yes", false, "0"},
                        {"2", true, "1"},
                        {" 1 ", true, "1"},
                        {"", false, "0"},
                        {"$0", false, "0"}};
  for (const Case& c : cases) {
    WriteFile(fileName, std::string("[Settings]\nFasterValidation=") + c.value +
                            "\nShowErrorDialog=" + c.value + "\n");
    ReadSettings(form);
    EXPECT_EQ(view.FasterValidation, c.checked) << c.value;
    EXPECT_EQ(view.ShowErrorDialog, c.checked) << c.value;
    WriteSettings(form);
    EXPECT_EQ(Saved("FasterValidation"), c.writtenBack) << c.value;
    EXPECT_EQ(Saved("ShowErrorDialog"), c.writtenBack) << c.value;
  }
}

TEST_F(SettingsTest, HandEditedFileIsReadLikeAProfileAndKeptOnWrite) {
  Start(
      "; kept comment\r\n"
      "[Other]\r\n"
      "SelectedFunction=3\r\n"
      "\r\n"
      "[ settings ]\n"
      "  selectedfunction =  2 \n"
      "fastervalidation=1\n"
      "Unknown=kept\n"
      "\n"
      "[Later]\r\n"
      "x = y");
  EXPECT_EQ(form.FunctionSelection().ItemIndex(), 2);
  EXPECT_TRUE(view.FasterValidation);
  EXPECT_FALSE(view.ShowErrorDialog);
  form.FormClose();
  EXPECT_EQ(FileContent(fileName),
            "; kept comment\r\n"
            "[Other]\r\n"
            "SelectedFunction=3\r\n"
            "\r\n"
            "[ settings ]\r\n"
            "SelectedFunction=2\r\n"
            "FasterValidation=1\r\n"
            "Unknown=kept\r\n"
            "ShowErrorDialog=0\r\n"
            "\r\n"
            "[Later]\r\n"
            "x = y\r\n");
}

TEST_F(SettingsTest, ClosingCreatesTheFileAndItsDirectoryForTheUserOnly) {
  const std::string nested = directory.File("config/sub/Norvik.Ini");
  form.SetSettingsFileName(nested);
  Start(std::nullopt);
  view.FasterValidation = true;
  form.FormClose();
  EXPECT_EQ(FileContent(nested),
            "[Settings]\r\nSelectedFunction=0\r\nFasterValidation=1\r\nShowErrorDialog=0\r\n");
  struct stat status {};
  ASSERT_EQ(stat(nested.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, AMissingSectionIsAddedAfterTheOthers) {
  Start("[Other]\r\nx=1");
  form.FormClose();
  EXPECT_EQ(FileContent(fileName),
            "[Other]\r\nx=1\r\n\r\n[Settings]\r\nSelectedFunction=0\r\nFasterValidation="
            "0\r\nShowErrorDialog=0\r\n");
}

TEST_F(SettingsTest, ReadOnlyFileCannotBeWritten) {
  Start("[Settings]\r\nSelectedFunction=1\r\n");
  chmod(fileName.c_str(), 0444);
  EXPECT_EQ(CloseError(), "Unable to write to " + fileName);
  EXPECT_EQ(FileContent(fileName), "[Settings]\r\nSelectedFunction=1\r\n");
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"Norvik.Ini"});
}

TEST_F(SettingsTest, UnwritableDirectory) {
  Start(std::nullopt);
  WriteFile(directory.File("plain"), "");
  form.SetSettingsFileName(directory.File("plain/Norvik.Ini"));
  EXPECT_EQ(CloseError(), "Unable to write to " + directory.File("plain/Norvik.Ini"));
  if (RunningAsSuperuser()) return;
  form.SetSettingsFileName(fileName);
  chmod(directory.Path().c_str(), 0555);
  EXPECT_EQ(CloseError(), "Unable to write to " + fileName);
}

// Sets an environment variable for its lifetime.
class TEnvironmentScope {
 public:
  TEnvironmentScope(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~TEnvironmentScope() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsLocation, ConfigHomeOrDotConfig) {
  TEnvironmentScope home("HOME", "/home/someone");
  {
    TEnvironmentScope config("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(UserSettingsFileName(), "/srv/config/Norvik.Ini");
  }
  {
    TEnvironmentScope config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserSettingsFileName(), "/home/someone/.config/Norvik.Ini");
  }
  TEnvironmentScope config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(UserSettingsFileName(), "/home/someone/.config/Norvik.Ini");
}

}  // namespace

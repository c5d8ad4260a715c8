// StrToInt32: the validation and benchmark window.
#include <QApplication>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/MainUnit.h"
#include "startup/ProgramStartup.h"

namespace {

bool EnvironmentHolds(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Picks the platform when the user has not: without a display the offscreen one, with a display
// that one and offscreen after it, so that a display that cannot be opened still lets an
// unattended run work.
void ChoosePlatform() {
  if (EnvironmentHolds("QT_QPA_PLATFORM")) return;
  if (EnvironmentHolds("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen");
  } else if (EnvironmentHolds("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
}

// No one can see a window on these platforms, whoever chose them.
bool WindowIsInvisible() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

}  // namespace

int main(int argc, char** argv) {
  // Isolated validation waits for its child processes, which an ignored SIGCHLD inherited from
  // the program's starter would reap before it could.
  std::signal(SIGCHLD, SIG_DFL);
  InitialiseModules();
  std::setlocale(LC_ALL, "");
  std::vector<std::string> arguments(argv + 1, argv + argc);

  ChoosePlatform();
  FilterPlatformNoise();
  QApplication application(argc, argv);
  const bool invisible = WindowIsInvisible();
  if (invisible && !RunsUnattended(arguments)) {
    std::fprintf(stderr,
                 "StrToInt32 needs a display for interactive use; with -B (Benchmark All) or -V "
                 "(Validate All) it runs unattended without one.\n");
    return ExitNoDisplay;
  }

  TMainForm mainForm(std::move(arguments),
                     invisible ? TMessageDisplay::StandardError : TMessageDisplay::Dialogs);
  mainForm.show();
  return application.exec();
}
